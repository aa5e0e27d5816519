/*
 * Replaces the platform layers with objects that record calls and return answers set by the test.
 * Most state is public, so a test sets the answers first, runs the code above, then reads the
 * lists and counters. Where calls may come from other threads, a mutex or an atomic guards the
 * records, and the accessors return copies. Notifications, uploads, contact access and the text
 * model also let the test decide when or how a later answer comes.
 */
#pragma once

#include "platform/AppActivity.h"
#include "platform/Badge.h"
#include "platform/Clipboard.h"
#include "platform/ContactPhotos.h"
#include "platform/Keychain.h"
#include "platform/Notifications.h"
#include "platform/TextModel.h"
#include "platform/Uploads.h"
#include "platform/WindowActivator.h"
#include "platform/Workspace.h"

#include <QMap>
#include <QSemaphore>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

// Stand-ins for the platform layers, for tests of what sits above them. Each records what it was
// asked to do.
namespace corvella::app {

// Has no clock: a request with a delay or a time stays in kept until it is removed, and never
// moves to shown by itself.
class FakeNotifications : public Notifications {
    Q_OBJECT
public:
    using Notifications::Notifications;
    void setCategories(const QList<NotificationCategory>& c) override { categories = c; }
    void add(const NotificationRequest& r) override {
        removePending({r.identifier});
        if (r.afterSeconds || r.at)
            kept.append(r);
        else
            shown.append(r);
    }
    QList<NotificationRequest> pending() const override { return kept; }
    void removePending(const QStringList& ids) override {
        kept.removeIf([&](const NotificationRequest& r) { return ids.contains(r.identifier); });
    }
    // Gives the first match, so the earliest request if an identifier was shown twice.
    std::optional<NotificationRequest> delivered(const QString& identifier) const override {
        for (const auto& r : shown)
            if (r.identifier == identifier)
                return r;
        return std::nullopt;
    }
    // Each post is stored as "title|body", even when answer is false.
    bool postNow(const QString& title, const QString& body) override {
        std::lock_guard lock(mutex);
        posted.append(title + QLatin1Char('|') + body);
        return answer;
    }
    // Emits just what it is given, without looking in shown, so the test supplies the userInfo
    // itself.
    void invoke(const QString& identifier, const QString& action, const QVariantMap& userInfo) {
        Q_EMIT actionInvoked(identifier, action, userInfo);
    }

    QList<NotificationCategory> categories;
    QList<NotificationRequest> kept;
    QList<NotificationRequest> shown;
    // Guards posted. A test that reads the list while other threads may still post has to take it
    // too.
    std::mutex mutex;
    QStringList posted;
    bool answer = true;
};

// Keeps every label in order, repeats included, so a test can count the updates as well as read
// the last one.
class FakeBadge : public Badge {
public:
    void setLabel(const QString& label) override { labels.append(label); }
    QStringList labels;
};

class FakeWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override { return record(QStringLiteral("url ") + url.toString()); }
    bool openFile(const QString& path) override { return record(QStringLiteral("file ") + path); }
    bool reveal(const QString& path) override { return record(QStringLiteral("reveal ") + path); }
    // Returns a copy, so the test can go through it while other threads add requests.
    QStringList requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    bool answer = true;

private:
    // Requests share one list in call order, told apart by their first word, as in "file
    // /tmp/a.pdf". A request is recorded even when the answer is false.
    bool record(QString line) {
        std::lock_guard lock(mutex_);
        requests_.append(std::move(line));
        return answer;
    }
    std::mutex mutex_;
    QStringList requests_;
};

// Records the text even when answer is false, so a test of a failed copy still sees what was
// tried.
class FakeClipboard : public Clipboard {
public:
    bool copyText(const QString& text) override {
        std::lock_guard lock(mutex_);
        copied_.append(text);
        return answer;
    }
    QStringList copied() {
        std::lock_guard lock(mutex_);
        return copied_;
    }
    bool answer = true;

private:
    std::mutex mutex_;
    QStringList copied_;
};

class FakeAppActivity : public AppActivity {
public:
    bool isActive() const override { return active; }
    bool active = false;
};

class FakeWindowActivator : public WindowActivator {
public:
    // Counts each attempt, also those that find no window.
    bool raiseMainWindow() override {
        ++raised;
        return hasWindow;
    }
    int raised = 0;
    bool hasWindow = false;
};

// Items lie in one map under "service/account", and a write to the same pair replaces the secret.
class FakeKeychain : public Keychain {
public:
    std::optional<QString> read(const QString& service, const QString& account) override {
        const auto found = items.find(service + QLatin1Char('/') + account);
        return found == items.end() ? std::nullopt : std::optional<QString>(*found);
    }
    bool write(const QString& service, const QString& account, const QString& secret) override {
        items.insert(service + QLatin1Char('/') + account, secret);
        return true;
    }
    // Counts the call and reports success even when there was no such item.
    bool remove(const QString& service, const QString& account) override {
        ++removals;
        items.remove(service + QLatin1Char('/') + account);
        return true;
    }
    QStringList accounts(const QString& service) override {
        QStringList out;
        // The slash belongs to the prefix: for "mail", the key "mail/ana" gives "ana" while
        // "mail2/ana" is passed over. The map's order makes the list sorted by account.
        const QString prefix = service + QLatin1Char('/');
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (it.key().startsWith(prefix))
                out.append(it.key().mid(prefix.size()));
        return out;
    }
    QMap<QString, QString> items;
    int removals = 0;
};

// Keeps each upload with its answer, which the test gives when it likes.
class FakeUploads : public Uploads {
public:
    void send(const Upload& upload, std::function<void(std::optional<int>)> done) override {
        sent.append(upload);
        answers.append(std::move(done));
    }
    void answer(qsizetype index, std::optional<int> status) {
        // Taken out of the list before it runs, so the callback may send another upload while the
        // list grows. The emptied slot stays, which keeps later indexes equal to those in sent.
        // Each index can be answered once: calling an empty std::function throws.
        auto done = std::exchange(answers[index], nullptr);
        done(status);
    }
    QList<Upload> sent;
    QList<std::function<void(std::optional<int>)>> answers;
};

// An address book with the desktop's permission rules: while the permission is undetermined a
// request asks the user (answered with `grants`) and the permission becomes the answer, as the
// desktop keeps it; otherwise nobody is asked. Thumbnails by address; the reads run on the contacts
// worker, so they are counted atomically.
class FakeContactPhotos : public ContactPhotos {
public:
    explicit FakeContactPhotos(Access initial = Access::notDetermined, bool answer = false)
        : access(initial), grants(answer) {}
    Access authorization() const override { return access; }
    void requestAccess(QObject* context, std::function<void(bool)> done) override {
        // Counted at the call, whereas access changes only when the context's event loop runs the
        // queued part. This object must still be alive then.
        ++prompts;
        QMetaObject::invokeMethod(
            context,
            [this, done] {
                // Set before done runs, so a callback that asks for authorization sees the new
                // answer.
                access = grants ? Access::authorized : Access::denied;
                done(grants);
            },
            Qt::QueuedConnection);
    }
    std::optional<QByteArray> thumbnail(const QString& address) override {
        // Look-ups that find nothing count too; those of the user's own card do not.
        ++reads;
        const auto found = thumbnails.constFind(address);
        return found == thumbnails.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
    }
    std::optional<QByteArray> ownCardThumbnail() override { return ownCard; }

    Access access;
    bool grants;
    // Set before the first look-up and left alone afterwards: the worker reads them.
    QMap<QString, QByteArray> thumbnails;
    std::optional<QByteArray> ownCard;
    int prompts = 0;
    std::atomic<int> reads{0};
};

// A text model answered by the test: an availability word and a reply per question, with every
// question recorded. Any thread. With `gate` set, each question waits for one release of it, so a
// test decides when an answer arrives.
class ScriptedTextModel : public TextModel {
public:
    // Fields that a kind does not use stay empty: "status" has only its kind, and "generate" has
    // no schema.
    struct Question {
        QString kind; // "status", "generate" or "plan"
        QString instructions;
        QString prompt;
        QByteArray schema;
    };

    // Passes the gate like a question, so a status check followed by generate uses up two
    // releases. The word is read after the wait, so a setWord made before the release takes
    // effect.
    QString availability() override {
        record({QStringLiteral("status"), {}, {}, {}});
        std::lock_guard lock(mutex_);
        return word;
    }
    ffi::TextReply generate(const QString& instructions, const QString& prompt) override {
        return answer({QStringLiteral("generate"), instructions, prompt, {}});
    }
    ffi::TextReply plan(const QString& instructions, const QString& prompt,
                        const QByteArray& schema) override {
        return answer({QStringLiteral("plan"), instructions, prompt, schema});
    }
    void setWord(const QString& w) {
        std::lock_guard lock(mutex_);
        word = w;
    }
    void setReply(std::function<ffi::TextReply(const Question&)> r) {
        std::lock_guard lock(mutex_);
        reply = std::move(r);
    }
    // A reply with this text, or a plan whose text is this, from an available model.
    void setText(const QString& text) {
        setReply([text](const Question&) {
            return ffi::TextReply{"available", text.toStdString(), std::nullopt};
        });
    }
    QList<Question> questions() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    qsizetype count(const QString& kind) {
        std::lock_guard lock(mutex_);
        return std::count_if(asked_.cbegin(), asked_.cend(),
                             [&](const Question& q) { return q.kind == kind; });
    }

    // Not owned and not guarded by the mutex: set it before other threads ask, and keep it alive
    // while they wait.
    QSemaphore* gate = nullptr;

private:
    void record(Question q) {
        {
            // The lock ends before the wait at the gate. Otherwise a held question would block
            // questions, setWord and setReply, which the test needs in order to look at it and
            // prepare the answer.
            std::lock_guard lock(mutex_);
            asked_.append(std::move(q));
        }
        if (gate)
            gate->acquire();
    }
    ffi::TextReply answer(Question q) {
        // Copied because record takes the question over, and the reply function still needs it
        // afterwards.
        const Question asked = q;
        record(std::move(q));
        std::lock_guard lock(mutex_);
        // With another word the reply function is not called: the answer carries that word, no
        // text and an error.
        if (word != QLatin1String("available"))
            return {word.toStdString(), std::nullopt, std::string("unavailable")};
        if (reply)
            return reply(asked);
        return {"available", std::string("Texto."), std::nullopt};
    }

    std::mutex mutex_;
    QString word = QStringLiteral("available");
    std::function<ffi::TextReply(const Question&)> reply;
    QList<Question> asked_;
};

} // namespace corvella::app
