#pragma once
// The model harness of the assistant's tests: the scripted engine, a scripted text model the test
// answers, and small builders of received mail and search hits.

#include "platform/Fakes.h"
#include "platform/WorkPool.h"
#include "tests/model/OperationsTestSupport.h"
#include "tests/support/QmlCompilations.h"

#include <QSemaphore>

namespace corvella::app::test {

// The operations harness with a text model the test answers.
struct SessionHarness {
    // Holds the text model's questions once hold() is called; it outlives the model, so a question
    // still held when a test ends is let go by the destructor, never left on a semaphore that is gone.
    QSemaphore gate;
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<UserDefaults> defaults;
    FakeNotifications notifications;
    FakeBadge badge;
    FakeWorkspace workspace;
    ScriptedTextModel textModel;
    FakeWindowActivator windows;
    FakeClipboard clipboard;
    FakeAppActivity activity;
    std::unique_ptr<AppModel> model;

    SessionHarness() {
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        shareQmlCompilations();
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        model = std::make_unique<AppModel>(Platform{&clock, defaults.get(), &notifications, &badge,
                                                    &workspace, &textModel, &windows, nullptr, nullptr,
                                                    &clipboard, &activity});
    }
    ~SessionHarness() {
        // A program still waiting at the gate must not outlive the model it answers.
        if (textModel.gate)
            textModel.gate->release(100);
        modelPool().waitForDone();
    }
    AssistantSession& session() { return model->assistant(); }
    // From now on each question to the text model waits for a release of `gate`.
    void hold() { textModel.gate = &gate; }
    void start(const nlohmann::json& snapshot) {
        namespace s = corvella::scripted;
        s::always("app_set_ai_access", s::answer("null"));
        s::always("task_list", s::answer("[]"));
        s::always("mail_ai_text_status", s::answer(R"("unavailable")"));
        s::always("task_set_locale", s::answer("null"));
        s::always("gmail_start", s::answer(snapshot.dump()));
        s::always("gmail_nudge", s::answer("null"));
        model->start();
        QTRY_VERIFY_WITH_TIMEOUT(model->phase() != AppModel::Phase::Starting, 10000);
    }
    void submit(const QString& text, std::optional<AssistantQuery> query = {}, bool literal = false,
                QSet<QString> visible = {}) {
        session().submit(text, query, *model, literal, visible);
    }
    bool settle() {
        return QTest::qWaitFor([&] { return !session().busy(); }, 5000);
    }
};

inline nlohmann::json received(const std::string& id, const std::string& thread, const std::string& subject,
                               const std::string& account = "acc1") {
    auto m = message(id, thread);
    m["accountId"] = account;
    m["subject"] = subject;
    m["sender"] = "Bia";
    m["senderAddress"] = "bia@cliente.com";
    return m;
}

inline nlohmann::json hit(const std::string& account, const std::string& thread, const std::string& message) {
    return {
        {"accountId", account}, {"threadId", thread}, {"messageId", message}, {"at", "2025-03-01T12:00:00Z"},
        {"subject", "Feira"},   {"sender", "Bia"},    {"snippet", ""},        {"inInbox", true}};
}

} // namespace corvella::app::test
