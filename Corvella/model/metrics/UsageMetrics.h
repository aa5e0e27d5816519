#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

// Opt-in usage metrics: that the user started participating, the days of use, how each attempt to
// connect an account went and when a new inbox first finished synchronising. No mail content,
// address or password. Events wait in a queue kept in the user defaults ("metrics.optional.v1", as
// JSON) and go out in batches of at most 20 by HTTPS POST to the maker's endpoint, authorised by a
// random token made at opt-in and kept in the keychain, never in the defaults.
//
// Nothing exists without an https base address (a setting of the deliverable): the token is the
// upload's only credential. Everything runs on the main thread; the upload loop's sleeps are
// deadlines on the clock that counts suspend. The loop is cancelled only by a change of
// participation, and an answer that arrives after one touches nothing.
namespace corvella::app {

class Clock;
class Keychain;
class Uploads;
class UserDefaults;

class UsageMetrics : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString privacyAddress READ privacyAddress CONSTANT)
public:
    enum class Event {
        participationStarted,
        appActive,
        connectionStarted,
        connectionSucceeded,
        connectionFailed,
        inboxReady
    };
    enum class Failure { none, credentials, network, permission, cancelled, configuration, other };

    struct Item {
        QString id;
        QString event;
        QString at;
        QString version;
        QString audience;
        QString provider;
        QString failure;
        std::optional<qint64> durationMs;
        std::optional<QString> attempt;
    };
    struct State {
        bool enabled = false;
        QString token; // in the keychain, never in the stored JSON
        QString audience = QStringLiteral("existing");
        std::optional<QString> activeDay;
        QList<Item> queue;
    };
    struct Attempt {
        QString id;
        QDateTime started;
        QString provider;
        QString token;
    };

    struct Options {
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        Keychain* keychain = nullptr;
        Uploads* uploads = nullptr;
        std::optional<QUrl> endpoint;
        QString version;
        QString keychainService;
        QString keychainAccount;
        QString siteAddress;
    };

    static constexpr const char* defaultsKey = "metrics.optional.v1";
    static constexpr int maxQueued = 100;
    static constexpr int batchSize = 20;
    static constexpr qint64 maxAgeSeconds = 604800;
    static constexpr qint64 maxDurationMs = 86400000;
    static constexpr qint64 cycleMs = 30000;
    static constexpr qint64 retryMs = 300000;

    explicit UsageMetrics(Options options, QObject* parent = nullptr);
    ~UsageMetrics() override;

    // The endpoint under a base address: "api/metrics" appended to its path; none unless the
    // address is https with a host.
    static std::optional<QUrl> endpointFor(const QString& baseAddress);
    static Failure failureClass(const QString& code);
    static QString text(Event event);
    static QString text(Failure failure);
    // The application's version and build: "0.1.0(1)".
    static QString versionText();

    bool enabled() const { return enabled_; }
    bool available() const { return endpoint_.has_value(); }
    QString privacyAddress() const;
    const State& state() const { return state_; }
    const std::optional<QUrl>& endpoint() const { return endpoint_; }
    bool sending() const { return sending_; }
    bool hasWorker() const { return worker_; }

    Q_INVOKABLE void setEnabled(bool on, bool existing);
    Q_INVOKABLE void appActive();
    std::optional<Attempt> connectionStarted(const QString& provider);
    void connectionSucceeded(const std::optional<Attempt>& attempt, const QStringList& newAccounts);
    void connectionFailed(const std::optional<Attempt>& attempt, const QString& code);
    void inboxReady(const QStringList& accounts);

    void pruneQueue();
    void save();
    void startWorker();
    // One upload of the oldest items; `report` hears whether it succeeded.
    void sendBatch(std::function<void(bool)> report);

signals:
    void enabledChanged();

private:
    void record(Event event, const std::optional<Attempt>& attempt, bool measured,
                Failure failure = Failure::none);
    void cancelWorker();
    void sleepFor(qint64 ms);
    void wake();
    bool participating() const { return enabled_ && state_.enabled; }

    Options options_;
    std::optional<QUrl> endpoint_;
    QString version_;
    State state_;
    bool enabled_ = false;
    bool sending_ = false;
    QHash<QString, Attempt> waiting_;
    // The upload loop: running, its generation (a cancelled loop's answers are recognised by an
    // older one), and the end of its current sleep on the clock's elapsed time.
    // Whether the keychain may hold a token of ours: a state was stored, or one was written here.
    // A start of someone who never took part then leaves the keychain (and its daemon) alone.
    bool tokenMayBeKept_ = false;
    bool worker_ = false;
    quint64 generation_ = 0;
    std::optional<qint64> wakeAt_;
    QTimer timer_;
};

} // namespace corvella::app
