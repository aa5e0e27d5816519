#pragma once

// The application model on the real engine (its test variant, for the probes) with an account
// connected to the loopback mail servers of MailPeers: the fixture of the end-to-end tests.

#include "model/AppModel.h"
#include "model/accounts/PasswordRequest.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "tests/support/MailPeers.h"
#include "tests/support/QmlCompilations.h"

#include <QTemporaryDir>
#include <QtTest>

namespace corvella::app::test {

// The layers the engine's host reaches live as long as the process: the engine library keeps the
// on-device text model of the first engine started in a process for every later one, and an
// engine's threads may still finish a command after its model is gone.
struct EngineHostLayers {
    FakeNotifications notifications;
    FakeWorkspace workspace;
    UnavailableTextModel textModel;
    // A test of a real text model sets it before its first session.
    TextModel* textModelOverride = nullptr;
    // Notifications through a real notification server; a test that has one sets it before its
    // first session. Without it, `notifications`.
    Notifications* notificationsOverride = nullptr;
    // The clipboard the engine copies sign-in codes to; a test that copies sets it before its first
    // session. Without it every copy answers false.
    Clipboard* clipboard = nullptr;
    static EngineHostLayers& get() {
        static auto* layers = new EngineHostLayers();
        return *layers;
    }
};

struct EngineSession {
    QTemporaryDir dir;
    // Starts at the real time (the engine keeps its own), moved by the tests that need it.
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<UserDefaults> defaults;
    FakeBadge badge;
    FakeWindowActivator windows;
    std::unique_ptr<AppModel> model;

    explicit EngineSession() {
        qputenv("CORVELLA_DATA_DIR", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        shareQmlCompilations();
        qputenv("XDG_DOWNLOAD_DIR", (dir.path() + "/downloads").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        model = newModel();
    }
    ~EngineSession() {
        model.reset();
        qunsetenv("CORVELLA_DATA_DIR");
    }

    // A model of the session's layers; its engine opens the session's data folder when started.
    std::unique_ptr<AppModel> newModel() {
        auto& host = EngineHostLayers::get();
        Notifications* notifications =
            host.notificationsOverride ? host.notificationsOverride : &host.notifications;
        Platform platform{&clock, defaults.get(), notifications, &badge, &host.workspace,
                          host.textModelOverride ? host.textModelOverride : &host.textModel, &windows};
        platform.clipboard = host.clipboard;
        return std::make_unique<AppModel>(platform);
    }

    // The model and its engine closed, and a new one made on the same data folder (not started).
    void reopen() {
        model.reset();
        qputenv("CORVELLA_DATA_DIR", (dir.path() + "/data").toUtf8());
        model = newModel();
    }

    // The engine's answer to a command, waited for; none when none came in time.
    std::optional<CallResult> call(const QString& command, const QJsonObject& arguments = {}) {
        auto reply = std::make_shared<std::optional<CallResult>>();
        model->client()->call(command, arguments, model.get(),
                              [reply](CallResult r) { *reply = std::move(r); });
        static_cast<void>(QTest::qWaitFor([&] { return reply->has_value(); }, 30000));
        return *reply;
    }

    // Starts the engine, trusts the CA file (the mail protocols read SSL_CERT_FILE through
    // OpenSSL's default paths; the HTTPS client is told by a probe) and shortens the worker's
    // delays. Answers an empty text or what went wrong.
    QString start(const QString& caFile, int moveDelaySeconds = 3, int starDelaySeconds = 1) {
        qputenv("SSL_CERT_FILE", caFile.toUtf8());
        model->start();
        if (!QTest::qWaitFor([&] { return model->phase() != AppModel::Phase::Starting; }, 30000) ||
            model->phase() != AppModel::Phase::Ready)
            return QStringLiteral("the model did not become ready");
        auto trusted = call(QStringLiteral("engine_probe_trust"), {{"caFile", caFile}});
        if (!trusted || !*trusted)
            return QStringLiteral("engine_probe_trust failed");
        auto timed =
            call(QStringLiteral("engine_probe_queue_timing"), {{"moveDelaySeconds", moveDelaySeconds},
                                                               {"starDelaySeconds", starDelaySeconds},
                                                               {"wakeMilliseconds", 100}});
        if (!timed || !*timed)
            return QStringLiteral("engine_probe_queue_timing failed");
        return {};
    }

    // Alice's account on the peers, as the password form sends it for "Outro e-mail".
    static PasswordRequest aliceRequest(const MailPeers& peers) {
        return userRequest(peers, MailPeers::user(), QStringLiteral("Alice"), QStringLiteral("anil"));
    }
    // Another user of the test server (bruno), at example.org with the same password.
    static PasswordRequest userRequest(const MailPeers& peers, const QString& user, const QString& label,
                                       const QString& color) {
        PasswordRequest request;
        request.provider = QStringLiteral("imap");
        request.label = label;
        request.color = color;
        request.address = user + QStringLiteral("@example.org");
        request.password = MailPeers::password();
        request.username = user;
        request.server = MailServer{QStringLiteral("127.0.0.1"), peers.imapPort(),
                                    QStringLiteral("127.0.0.1"), peers.smtpTlsPort(), QStringLiteral("tls")};
        return request;
    }

    // The model's password sign-in, waited for: nothing when it connected, else its sentence
    // (or a text saying it never ended).
    std::optional<QString> signIn(const PasswordRequest& request) {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        model->connect(request, [answer](std::optional<QString> failure) { *answer = failure; });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 60000))
            return QStringLiteral("the connection did not end");
        return **answer;
    }

    // start() and alice's account connected. Answers an empty text or what went wrong.
    QString connect(MailPeers& peers, int moveDelaySeconds = 3, int starDelaySeconds = 1) {
        if (QString failed = start(peers.caFile(), moveDelaySeconds, starDelaySeconds); !failed.isEmpty())
            return failed;
        return signIn(aliceRequest(peers)).value_or(QString());
    }

    QString accountId(const QString& user = MailPeers::user()) const {
        return QStringLiteral("imap:") + user + QStringLiteral("@example.org");
    }

    // The conversation whose subject is this, once the model holds it.
    std::optional<Conversation> waitForSubject(const QString& subject, int ms = 30000) {
        std::optional<Conversation> found;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (const auto& c : model->conversationValues())
                    if (c.subject == subject && !c.hidden) {
                        found = c;
                        return true;
                    }
                return false;
            },
            ms));
        return found;
    }
    std::optional<Conversation> bySubject(const QString& subject) const {
        for (const auto& c : model->conversationValues())
            if (c.subject == subject)
                return c;
        return std::nullopt;
    }
};

} // namespace corvella::app::test
