/*
 * Starts a model on a snapshot, reads back its conversations, and looks up what it asked of the
 * scripted engine. A test builds a Harness, passes it to startWith, and then acts on the model.
 * The engine's call record is shared by the whole process, so callsOf and lastArgs also see
 * earlier calls unless the script was reset. ListSignals and Done watch the model's two outputs,
 * row changes and completion callbacks.
 */
#pragma once

#include "tests/support/AppCoreTestSupport.h"

#include <QAbstractItemModel>
#include <QSignalSpy>

// Shared pieces of the operations' tests: a started model, held replies and a record of what the
// conversation list told its views.
namespace corvella::app::test {

namespace scripted = corvella::scripted;

inline nlohmann::json twoConversations() {
    auto second = message("m2", "t2");
    second["subject"] = "Fatura";
    return snapshotJson({account("acc1")}, {message("m1", "t1"), second});
}

// The script must be in place before the start. A failed check here returns from this helper, not
// from the test that called it.
inline void startWith(Harness& h, const nlohmann::json& snapshot) {
    h.scriptStart(snapshot);
    h.startAndWait();
    QCOMPARE(h.model->phase(), AppModel::Phase::Ready);
}

// Gives null when no conversation has the id, so a test can also use it to check absence.
inline const Conversation* conversationById(AppModel& model, const QString& id) {
    for (const auto& c : model.conversationValues())
        if (c.id == id)
            return &c;
    return nullptr;
}

inline QStringList conversationIds(AppModel& model) {
    QStringList ids;
    for (const auto& c : model.conversationValues())
        ids.append(c.id);
    // Sorted, so comparisons do not depend on the list's order.
    ids.sort();
    return ids;
}

inline std::vector<scripted::Call> callsOf(const std::string& command) {
    std::vector<scripted::Call> out;
    for (auto& call : scripted::calls())
        if (call.command == command)
            out.push_back(call);
    return out;
}

inline QJsonObject argsOf(const scripted::Call& call) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.args)).object();
}

// Empty when the command was never called.
inline QJsonObject lastArgs(const std::string& command) {
    const auto calls = callsOf(command);
    return calls.empty() ? QJsonObject() : argsOf(calls.back());
}

// Counts every change the list model announces.
struct ListSignals {
    explicit ListSignals(QAbstractItemModel* list)
        : inserted(list, &QAbstractItemModel::rowsInserted), removed(list, &QAbstractItemModel::rowsRemoved),
          changed(list, &QAbstractItemModel::dataChanged), reset(list, &QAbstractItemModel::modelReset),
          moved(list, &QAbstractItemModel::rowsMoved) {}
    int total() const {
        return int(inserted.count() + removed.count() + changed.count() + reset.count() + moved.count());
    }
    void clear() {
        inserted.clear();
        removed.clear();
        changed.clear();
        reset.clear();
        moved.clear();
    }
    QSignalSpy inserted, removed, changed, reset, moved;
};

// Waits for an operation's completion callback.
struct Done {
    bool called = false;
    // The callback holds a pointer to this object, which must outlive the operation.
    std::function<void()> callback() {
        return [this] {
            called = true;
        };
    }
};

inline MailMessage mailMessage(const std::string& id, const std::string& thread,
                               const std::string& account = "acc1") {
    auto m = message(id, thread);
    m["accountId"] = account;
    // Built through the decoder, so the message has the form a real reply would give it.
    auto decoded = decodeThreadReply(QByteArray::fromStdString(nlohmann::json::array({m}).dump()));
    if (!decoded)
        qFatal("test message does not decode");
    return decoded->front();
}

} // namespace corvella::app::test
