/*
 * Records opted-in usage events in a persistent queue and uploads them in batches from a
 * timer-driven loop. connectionStarted hands out an Attempt that the caller gives back with the
 * result; after a success the new accounts wait in memory until inboxReady closes them. Events
 * pass through record, which prunes, appends, caps and saves the queue and makes sure the loop
 * runs. The loop goes from sleepFor to wake to sendBatch, whose report sets the next sleep. A
 * change of participation replaces the token and raises the generation, and both are compared
 * before a late answer may touch the queue.
 */
#include "model/metrics/UsageMetrics.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/Uploads.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace corvella::app {

namespace {

// Indexed by the integer value of Event, so the order here must follow the enum's; an event added
// in the middle of one has to be added at the same place in the other.
const QString eventTexts[] = {QStringLiteral("participation_started"), QStringLiteral("app_active"),
                              QStringLiteral("connection_started"),    QStringLiteral("connection_succeeded"),
                              QStringLiteral("connection_failed"),     QStringLiteral("inbox_ready")};
// Indexed by the integer value of Failure, under the same rule of equal order.
const QString failureTexts[] = {QStringLiteral("none"),      QStringLiteral("credentials"),
                                QStringLiteral("network"),   QStringLiteral("permission"),
                                QStringLiteral("cancelled"), QStringLiteral("configuration"),
                                QStringLiteral("other")};

QString uuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The format writes no zone, so the Z is added by hand after the conversion to UTC. Fractions of a
// second are dropped, and the first ten characters are the UTC day that appActive compares.
QString utcText(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// An internet date and time (RFC 3339 without fractions), as the queue writes it; anything else,
// a bare date included, is not one.
std::optional<QDateTime> readMoment(const QString& text) {
    // The pattern decides first because Qt::ISODate alone accepts more forms than this one. The
    // validity check after it is still needed: a month 13 fits the pattern but is no date.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:?\d\d)$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// Serves both the stored queue and the upload's body, so a changed key changes both, and
// decodeItem must follow. An unset optional is left out rather than written as null, which
// decodeItem would refuse.
QJsonObject encodeItem(const UsageMetrics::Item& item) {
    QJsonObject o{{QStringLiteral("id"), item.id},
                  {QStringLiteral("event"), item.event},
                  {QStringLiteral("at"), item.at},
                  {QStringLiteral("version"), item.version},
                  {QStringLiteral("audience"), item.audience},
                  {QStringLiteral("provider"), item.provider},
                  {QStringLiteral("failure"), item.failure}};
    // JSON numbers are doubles; a duration is at most maxDurationMs, far below 2^53, so it
    // survives the round trip exactly.
    if (item.durationMs)
        o.insert(QStringLiteral("durationMs"), double(*item.durationMs));
    if (item.attempt)
        o.insert(QStringLiteral("attempt"), *item.attempt);
    return o;
}

// A missing key and a value of another type give the same answer: no text.
std::optional<QString> textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<UsageMetrics::Item> decodeItem(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    UsageMetrics::Item item;
    // These seven are required: one that is missing or not a string fails the item, and with it
    // the whole state in decodeState.
    const std::pair<const char*, QString*> texts[] = {
        {"id", &item.id},           {"event", &item.event},       {"at", &item.at},
        {"version", &item.version}, {"audience", &item.audience}, {"provider", &item.provider},
        {"failure", &item.failure}};
    for (const auto& [key, field] : texts) {
        auto text = textOf(o, key);
        if (!text)
            return std::nullopt;
        *field = *text;
    }
    if (o.contains(QStringLiteral("durationMs"))) {
        const QJsonValue d = o.value(QStringLiteral("durationMs"));
        // Only whole numbers pass: 1500 equals its truncated self, while 1500.5 becomes 1500 and
        // is refused.
        if (!d.isDouble() || d.toDouble() != double(qint64(d.toDouble())))
            return std::nullopt;
        item.durationMs = qint64(d.toDouble());
    }
    if (o.contains(QStringLiteral("attempt"))) {
        auto attempt = textOf(o, "attempt");
        if (!attempt)
            return std::nullopt;
        item.attempt = attempt;
    }
    return item;
}

// The stored state and, from an earlier version, the token it may still carry. Anything that does
// not decode is no state at all.
std::optional<std::pair<UsageMetrics::State, QString>> decodeState(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    UsageMetrics::State state;
    if (!o.value(QStringLiteral("enabled")).isBool())
        return std::nullopt;
    state.enabled = o.value(QStringLiteral("enabled")).toBool();
    auto audience = textOf(o, "audience");
    if (!audience)
        return std::nullopt;
    state.audience = *audience;
    if (o.contains(QStringLiteral("activeDay"))) {
        auto day = textOf(o, "activeDay");
        if (!day)
            return std::nullopt;
        state.activeDay = day;
    }
    if (!o.value(QStringLiteral("queue")).isArray())
        return std::nullopt;
    // One item that does not decode discards the whole state, not just that item.
    for (const QJsonValue& v : o.value(QStringLiteral("queue")).toArray()) {
        auto item = decodeItem(v);
        if (!item)
            return std::nullopt;
        state.queue.append(*item);
    }
    // The token travels beside the state, whose own token stays empty here: the constructor
    // chooses between this one and the keychain's.
    return std::pair{state, textOf(o, "token").value_or(QString())};
}

// Leaves the token out, so any save also removes one that an older stored JSON carried. activeDay
// is omitted when unset because decodeState accepts its absence but not a null.
QByteArray encodeState(const UsageMetrics::State& state) {
    QJsonArray queue;
    for (const auto& item : state.queue)
        queue.append(encodeItem(item));
    QJsonObject o{{QStringLiteral("enabled"), state.enabled},
                  {QStringLiteral("audience"), state.audience},
                  {QStringLiteral("queue"), queue}};
    if (state.activeDay)
        o.insert(QStringLiteral("activeDay"), *state.activeDay);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// 64 lower-case hexadecimal digits from two random UUIDs.
QString newToken() {
    return (QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128))
        .toLower();
}

} // namespace

// Restores an earlier participation without recording an event or starting the loop: that takes a
// call to startWorker or the next recorded event. A state that is absent, unreadable or disabled
// leaves participation off, and the keychain is not read.
UsageMetrics::UsageMetrics(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // 2-3.
    endpoint_ = options_.endpoint;
    version_ = options_.version.isEmpty() ? versionText() : options_.version;
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UsageMetrics::wake);
    // A jump of the clock can bring the deadline nearer than the timer knows, so wake measures the
    // remaining time again.
    if (options_.clock)
        connect(options_.clock, &Clock::jumped, this, &UsageMetrics::wake);
    // 4.
    if (!options_.defaults)
        return;
    const QVariant stored = options_.defaults->value(QLatin1String(defaultsKey));
    // Taken before decoding: a stored value that cannot be read may still have a token beside it
    // in the keychain, which the next save without participation then removes.
    tokenMayBeKept_ = stored.isValid();
    auto decoded = stored.isValid() ? decodeState(stored.toByteArray()) : std::nullopt;
    if (!decoded || !decoded->first.enabled)
        return;
    state_ = decoded->first;
    const QString& legacyToken = decoded->second;
    std::optional<QString> kept;
    if (options_.keychain)
        kept = options_.keychain->read(options_.keychainService, options_.keychainAccount);
    // The keychain's token wins over one from the stored JSON. With neither, the token stays
    // empty, and then connectionStarted gives no attempt and sendBatch uploads nothing.
    if (kept && !kept->isEmpty()) {
        state_.token = *kept;
    } else if (!legacyToken.isEmpty()) {
        // An earlier version kept the token in the defaults: it moves to the keychain, and the next
        // save drops it from the stored JSON.
        state_.token = legacyToken;
        if (options_.keychain)
            options_.keychain->write(options_.keychainService, options_.keychainAccount, legacyToken);
    }
    enabled_ = state_.enabled;
}

UsageMetrics::~UsageMetrics() = default;

std::optional<QUrl> UsageMetrics::endpointFor(const QString& baseAddress) {
    QUrl base(baseAddress.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty())
        return std::nullopt;
    // The slash is added only where missing: an empty path becomes "/api/metrics", and both "/x"
    // and "/x/" become "/x/api/metrics".
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path + QStringLiteral("api/metrics"));
    return base;
}

// Reduces a connection error code to one of the few classes that are reported, so the code itself
// stays out of the queue. An unlisted code counts as other.
UsageMetrics::Failure UsageMetrics::failureClass(const QString& code) {
    static const QHash<QString, Failure> classes = {
        {QStringLiteral("password_rejected"), Failure::credentials},
        {QStringLiteral("gmail_app_password_invalid"), Failure::credentials},
        {QStringLiteral("smtp_rejected"), Failure::credentials},
        {QStringLiteral("session_expired"), Failure::credentials},
        {QStringLiteral("refresh_missing"), Failure::credentials},
        {QStringLiteral("network_failed"), Failure::network},
        {QStringLiteral("imap_unreachable"), Failure::network},
        {QStringLiteral("smtp_unreachable"), Failure::network},
        {QStringLiteral("authorization_timeout"), Failure::network},
        {QStringLiteral("authorization_denied"), Failure::permission},
        {QStringLiteral("scope_denied"), Failure::permission},
        {QStringLiteral("imap_disabled"), Failure::permission},
        {QStringLiteral("gmail_forbidden"), Failure::permission},
        {QStringLiteral("cancelled"), Failure::cancelled},
        {QStringLiteral("invalid_server"), Failure::configuration},
        {QStringLiteral("invalid_address"), Failure::configuration},
        {QStringLiteral("google_not_configured"), Failure::configuration},
        {QStringLiteral("microsoft_not_configured"), Failure::configuration},
        {QStringLiteral("unsupported_provider"), Failure::configuration},
        {QStringLiteral("gmail_api_disabled"), Failure::configuration},
    };
    return classes.value(code, Failure::other);
}

QString UsageMetrics::text(Event event) {
    return eventTexts[int(event)];
}

QString UsageMetrics::text(Failure failure) {
    return failureTexts[int(failure)];
}

QString UsageMetrics::versionText() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.1.0(1)") : version;
}

QString UsageMetrics::privacyAddress() const {
    if (options_.siteAddress.isEmpty())
        return {};
    QString site = options_.siteAddress;
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QStringLiteral("/pt-BR/privacy");
}

// Starts or ends a participation. A call that changes nothing returns at once, so repeating "on"
// keeps the token and queue. Switching on needs an endpoint, switching off does not. When switched
// off, save finds nobody participating and removes the stored state and the token.
void UsageMetrics::setEnabled(bool on, bool existing) {
    // 1.
    if (on == enabled_ || (on && !available()))
        return;
    // 2. The queue of the old participation is dropped unsent.
    cancelWorker();
    // These accounts belong to attempts of the old participation; left here, inboxReady would
    // record them under the new one.
    waiting_.clear();
    state_ = State{};
    enabled_ = on;
    // 3.
    if (on) {
        // participating() asks for this flag as well as enabled_, and the token must be in place
        // too, before the first event is recorded below.
        state_.enabled = true;
        state_.token = newToken();
        if (options_.keychain)
            options_.keychain->write(options_.keychainService, options_.keychainAccount, state_.token);
        tokenMayBeKept_ = true;
        state_.audience = existing ? QStringLiteral("existing") : QStringLiteral("new");
        record(Event::participationStarted, std::nullopt, false);
        appActive();
    }
    // 4.
    save();
    // Does nothing after switching off, or when recording the first events has already started the
    // loop.
    startWorker();
    Q_EMIT enabledChanged();
}

// Records at most one event per UTC day, not per local day: 22:30 at UTC-3 already belongs to the
// next day.
void UsageMetrics::appActive() {
    if (!participating() || !options_.clock)
        return;
    const QString day = utcText(options_.clock->now()).left(10);
    if (state_.activeDay == day)
        return;
    // Set before recording so that record's save stores the day along with its event. The day
    // outlives the event in the queue, so an upload does not make the same day count again.
    state_.activeDay = day;
    record(Event::appActive, std::nullopt, false);
}

namespace {
const QStringList knownProviders = {QStringLiteral("gmail_password"), QStringLiteral("gmail"),
                                    QStringLiteral("outlook"),        QStringLiteral("icloud"),
                                    QStringLiteral("yahoo"),          QStringLiteral("fastmail"),
                                    QStringLiteral("zoho"),           QStringLiteral("imap")};
}

// Opens an attempt and records its start. A provider outside the known list is recorded as "imap",
// so an arbitrary string does not reach the queue. The attempt carries the current token, which
// ties its result to this participation.
std::optional<UsageMetrics::Attempt> UsageMetrics::connectionStarted(const QString& provider) {
    if (!participating() || state_.token.isEmpty() || !options_.clock)
        return std::nullopt;
    Attempt attempt{uuidText(), options_.clock->now(),
                    knownProviders.contains(provider) ? provider : QStringLiteral("imap"), state_.token};
    record(Event::connectionStarted, attempt, false);
    return attempt;
}

void UsageMetrics::connectionSucceeded(const std::optional<Attempt>& attempt,
                                       const QStringList& newAccounts) {
    // An attempt begun before participation was switched off and on again carries the old token
    // and is dropped.
    if (!attempt || !participating() || attempt->token != state_.token)
        return;
    record(Event::connectionSucceeded, attempt, true);
    // A second attempt for the same account replaces the first. The list lives in memory only, so
    // an account still waiting at exit yields no inbox event later.
    for (const QString& account : newAccounts)
        waiting_.insert(account, *attempt);
}

void UsageMetrics::connectionFailed(const std::optional<Attempt>& attempt, const QString& code) {
    if (!attempt || !participating() || attempt->token != state_.token)
        return;
    record(Event::connectionFailed, attempt, true, failureClass(code));
}

// Can be called repeatedly with the same accounts: an entry is removed when found, so each wait is
// recorded at most once. The duration runs from the start of the connection attempt, not from its
// success.
void UsageMetrics::inboxReady(const QStringList& accounts) {
    for (const QString& account : accounts) {
        auto found = waiting_.find(account);
        if (found == waiting_.end())
            continue;
        // Copied first, because erasing the entry ends the life of what the iterator points to.
        const Attempt attempt = found.value();
        waiting_.erase(found);
        record(Event::inboxReady, attempt, true);
    }
}

// The one way into the queue. Beyond maxQueued the oldest items go first: with 101 queued, the
// first is dropped. Without participation, an endpoint or a clock the event is lost, not kept for
// later.
void UsageMetrics::record(Event event, const std::optional<Attempt>& attempt, bool measured,
                          Failure failure) {
    if (!participating() || !available() || !options_.clock)
        return;
    // 1.
    pruneQueue();
    // 2.
    const QDateTime now = options_.clock->now();
    std::optional<qint64> duration;
    // The wall clock can be set back or forward during an attempt, hence the clamp: -5000 ms
    // becomes 0, and two days become 86400000 ms.
    if (measured && attempt)
        duration = std::clamp<qint64>(attempt->started.msecsTo(now), 0, maxDurationMs);
    // 3.
    state_.queue.append(Item{uuidText(), text(event), utcText(now), version_, state_.audience,
                             attempt ? attempt->provider : QStringLiteral("none"), text(failure), duration,
                             attempt ? std::optional<QString>(attempt->id) : std::nullopt});
    // 4.
    if (state_.queue.size() > maxQueued)
        state_.queue.remove(0, state_.queue.size() - maxQueued);
    // 5.
    save();
    // A loop that already runs is left alone, so a stream of events does not postpone the next
    // upload.
    startWorker();
}

void UsageMetrics::pruneQueue() {
    if (!options_.clock)
        return;
    const QDateTime cutOff = options_.clock->now().addSecs(-maxAgeSeconds);
    // Age is judged by the stored text, so an item whose time cannot be read goes too. The limit
    // of 604800 seconds is seven days: an eight-day-old item goes, a six-day-old one stays.
    state_.queue.removeIf([&](const Item& item) {
        const auto at = readMoment(item.at);
        return !at || *at < cutOff;
    });
}

void UsageMetrics::save() {
    if (!options_.defaults)
        return;
    const QString key = QLatin1String(defaultsKey);
    if (participating()) {
        options_.defaults->setValue(key, encodeState(state_));
        return;
    }
    options_.defaults->remove(key);
    // The flag keeps later saves without participation away from the keychain once the token has
    // been removed.
    if (options_.keychain && tokenMayBeKept_) {
        options_.keychain->remove(options_.keychainService, options_.keychainAccount);
        tokenMayBeKept_ = false;
    }
}

// ---- the upload loop ----

void UsageMetrics::startWorker() {
    if (!participating() || !available() || worker_)
        return;
    // The first upload comes a full cycle later, so events recorded close together share a batch.
    worker_ = true;
    sleepFor(cycleMs);
}

// Raising the generation makes the answer of an upload still under way recognisable as old.
// sending_ is left as it is, since that upload is not stopped; its own answer clears it.
void UsageMetrics::cancelWorker() {
    worker_ = false;
    ++generation_;
    wakeAt_.reset();
    timer_.stop();
}

void UsageMetrics::sleepFor(qint64 ms) {
    const qint64 now = options_.clock ? options_.clock->elapsedMs() : 0;
    // The deadline is what counts; the timer is only a call to look at it again.
    wakeAt_ = now + ms;
    timer_.start(int(ms));
}

// Called by the timer and by a clock jump. While a batch is out wakeAt_ is empty, so a jump then
// does not start a second send.
void UsageMetrics::wake() {
    if (!worker_ || !wakeAt_ || !options_.clock)
        return;
    // With a deadline at 30000 and 12000 elapsed, the timer is set for the remaining 18000 ms;
    // once the deadline has passed, the batch goes out.
    const qint64 left = *wakeAt_ - options_.clock->elapsedMs();
    if (left > 0) {
        timer_.start(int(left));
        return;
    }
    // Cleared before sending, because sendBatch may report before it returns, and that report sets
    // the next deadline.
    wakeAt_.reset();
    timer_.stop();
    const quint64 generation = generation_;
    sendBatch([this, self = QPointer<UsageMetrics>(this), generation](bool succeeded) {
        if (!self || !worker_ || generation != generation_)
            return;
        // A failure waits a further 270 seconds before the next cycle's 30.
        sleepFor(succeeded ? cycleMs : retryMs);
    });
}

void UsageMetrics::sendBatch(std::function<void(bool)> report) {
    // 1.
    if (!participating() || !endpoint_ || state_.token.isEmpty() || sending_) {
        // Nothing to do counts as success, so the loop keeps its normal cycle instead of the
        // longer retry wait. sending_ also limits uploads to one at a time, whoever calls.
        report(true);
        return;
    }
    // 2.
    pruneQueue();
    save();
    // 3.
    const QList<Item> batch = state_.queue.mid(0, batchSize);
    if (batch.isEmpty()) {
        report(true);
        return;
    }
    // 4.
    sending_ = true;
    QJsonArray items;
    // Items are removed later by id, not by position, because new events, the cap and pruning can
    // all shift the queue while the upload is out.
    QSet<QString> ids;
    for (const Item& item : batch) {
        items.append(encodeItem(item));
        ids.insert(item.id);
    }
    Upload upload{
        *endpoint_,
        {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + state_.token.toUtf8()}},
        QJsonDocument(items).toJson(QJsonDocument::Compact),
        10000};
    const QString tokenUsed = state_.token;
    const quint64 generation = generation_;
    // Settles the upload, whether an answer came or not. On each path sending_ is cleared before
    // report runs, so that the report could start another send.
    auto finish = [this, self = QPointer<UsageMetrics>(this), tokenUsed, generation, ids,
                   report = std::move(report)](std::optional<int> status) {
        if (!self)
            return;
        // 6. A newer participation's queue is not this answer's business.
        if (!participating() || state_.token != tokenUsed || generation != generation_) {
            // The flag belongs to the upload rather than to the participation, so an outdated
            // answer clears it too.
            sending_ = false;
            report(false);
            return;
        }
        // 7.
        if (!status) {
            // Without a status the batch stays queued and is tried again after the longer wait.
            sending_ = false;
            report(false);
            return;
        }
        // 8. 400 and 413 say the batch will never be taken: it goes for good.
        if (*status == 200 || *status == 400 || *status == 413) {
            state_.queue.removeIf([&](const Item& item) { return ids.contains(item.id); });
            save();
        }
        // 9.
        sending_ = false;
        // Only 200 is a success: after 400 or 413 the items are gone, yet the loop still waits
        // retryMs. After a 500 they remain and go out again.
        report(*status == 200);
    };
    // 5.
    if (!options_.uploads) {
        // Queued so that the report comes after sendBatch has returned. With this object as
        // context, the call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [finish] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    options_.uploads->send(upload, std::move(finish));
}

} // namespace corvella::app
