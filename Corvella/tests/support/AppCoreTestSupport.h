/*
 * Builds engine snapshots from one JSON fixture and runs an AppModel on fake platform layers, with
 * the engine's commands answered by a script. A test shapes a snapshot with the JSON helpers,
 * hands it to the harness as the answer to gmail_start, then starts the model and waits until it
 * leaves its Starting phase. The answers are to be scripted before that start, since the model may
 * ask for them as soon as it runs. Where a notification server binary is configured, a further
 * helper runs it as a child process and watches for its name on the session bus.
 */
#pragma once

#include "bindings/scripted/ScriptedEngine.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "tests/support/JsonLines.h"
#include "tests/support/QmlCompilations.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

// The application tests' own JSON fixtures (tests/support/fixtures/): a snapshot shaped like the
// engine's, with the accounts and messages these tests script. The shared examples of each shape
// are in the top-level tests/wire/, read by WireExamplesTest.cpp.
#ifndef CORVELLA_APP_FIXTURES
#error "CORVELLA_APP_FIXTURES names the folder of the application tests' JSON fixtures"
#endif

namespace corvella::app::test {

// A missing file leaves the stream unreadable, and parse then throws instead of returning an empty
// value.
inline nlohmann::json wireExample(const char* name) {
    std::ifstream in(std::string(CORVELLA_APP_FIXTURES) + "/" + name);
    return nlohmann::json::parse(in);
}

inline nlohmann::json account(const std::string& id) {
    auto a = wireExample("snapshot.json")["accounts"][0];
    a["id"] = id;
    return a;
}

// A plain inbox message of its own thread, without alerts, codes or invitations.
inline nlohmann::json message(const std::string& id, const std::string& thread, bool unread = true) {
    auto m = wireExample("snapshot.json")["messages"][0];
    // Erasing a key that is absent does nothing, so the fixture may drop one of these without
    // breaking the helper.
    for (const char* key : {"lookalike", "signIn", "alert", "invite", "deadline", "billPdfCandidate",
                            "aiFolder", "futureKey", "category"})
        m.erase(key);
    m["attachments"] = nlohmann::json::array();
    m["id"] = id;
    m["threadId"] = thread;
    m["unread"] = unread;
    return m;
}

// Both lists replace the fixture's own, and an empty vector becomes an empty array. The keys
// listed below stay present but empty; a key outside that list keeps the fixture's value.
inline nlohmann::json snapshotJson(std::vector<nlohmann::json> accounts,
                                   std::vector<nlohmann::json> messages) {
    auto s = wireExample("snapshot.json");
    s["accounts"] = accounts;
    s["messages"] = messages;
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "snoozes", "followups", "conversationTags", "ai", "coverage", "sync"})
        s[key] = nlohmann::json::array();
    return s;
}

inline Snapshot snapshotOf(const nlohmann::json& json) {
    auto decoded = decodeSnapshot(QByteArray::fromStdString(json.dump()));
    // qFatal ends the process, so the dereference below is reached only with a decoded snapshot.
    if (!decoded)
        qFatal("test snapshot does not decode: %s", qPrintable(decoded.error().describe()));
    return *decoded;
}

// The model is given plain pointers to the layers declared above it. Members are destroyed in
// reverse order, so it has to stay below them.
struct Harness {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<UserDefaults> defaults;
    FakeNotifications notifications;
    FakeBadge badge;
    FakeWorkspace workspace;
    UnavailableTextModel textModel;
    FakeWindowActivator windows;
    FakeClipboard clipboard;
    FakeAppActivity activity;
    std::unique_ptr<AppModel> model;
    QStringList steps;

    Harness() {
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        shareQmlCompilations();
        // The environment belongs to the whole process and EngineSession sets this variable; a
        // leftover value must not reach this harness.
        qunsetenv("CORVELLA_DATA_DIR");
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        // The layers go by position: each nullptr holds the place of one this harness does not
        // provide.
        model = std::make_unique<AppModel>(Platform{&clock, defaults.get(), &notifications, &badge,
                                                    &workspace, &textModel, &windows, nullptr, nullptr,
                                                    &clipboard, &activity});
        model->stepObserver = [this](const QString& s) {
            steps.append(s);
        };
    }

    void scriptStart(const nlohmann::json& snapshot = wireExample("snapshot.json")) {
        namespace s = corvella::scripted;
        s::always("app_set_ai_access", s::answer("null"));
        s::always("task_list", s::answer("[]"));
        // An answer is JSON text, so a string needs its own quotes inside the raw literal.
        s::always("mail_ai_text_status", s::answer(R"("unavailable")"));
        s::always("task_set_locale", s::answer("null"));
        s::always("gmail_start", s::answer(snapshot.dump()));
        s::always("mail_signatures", s::answer(R"([{"accountId":"acc1","text":"Abraço","inReplies":true}])"));
        s::always(
            "mail_aliases",
            s::answer(R"([{"accountId":"acc1","address":"a@b.c","name":"","replyTo":"","signature":""}])"));
        s::always("mail_templates", s::answer(R"([{"id":"1","name":"Obrigado","body":"Obrigado!"}])"));
        s::always("gmail_nudge", s::answer("null"));
    }

    // Any phase other than Starting ends the wait, so a test that needs Ready has to check the
    // phase itself.
    void startAndWait() {
        model->start();
        QTRY_VERIFY_WITH_TIMEOUT(model->phase() != AppModel::Phase::Starting, 10000);
    }

    void hostEvent(const std::string& name) {
        corvella::scripted::hostEmit(corvella::scripted::hostHandle(), name, "{}");
    }
};

// The stand-in notification server (fake_notification_server) on the private session bus; each
// Notify call is one JSON line of `log`.
#ifdef CORVELLA_FAKE_NOTIFICATION_SERVER
class FakeServer {
public:
    FakeServer(const QString& log, const QString& capabilities) {
        process_.start(QStringLiteral(CORVELLA_FAKE_NOTIFICATION_SERVER), {log, capabilities});
        // This only shows that the process runs; ready() waits for its name on the bus.
        process_.waitForStarted();
    }
    ~FakeServer() {
        process_.kill();
        process_.waitForFinished();
        // The name leaves the bus with the process.
        auto* bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY(!bus->isServiceRegistered("org.freedesktop.Notifications"));
    }
    bool ready() {
        auto* bus = QDBusConnection::sessionBus().interface();
        // Up to 200 waits of 10 ms, about two seconds, with the event loop running meanwhile.
        for (int i = 0; i < 200 && !bus->isServiceRegistered("org.freedesktop.Notifications"); ++i)
            QTest::qWait(10);
        return bus->isServiceRegistered("org.freedesktop.Notifications");
    }

private:
    QProcess process_;
};

#endif

} // namespace corvella::app::test
