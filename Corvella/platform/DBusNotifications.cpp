/*
 * Sends notifications over the session bus and keeps those with a later due time until the clock
 * reaches it. A request goes through add, which shows it at once or keeps it; fireDue moves due
 * ones to show, and arm sets the one timer for the earliest left. When the server answers a show,
 * its id is recorded both ways, so that later action and close signals find their request. These
 * tables have no lock and belong to the object's own thread; postNow, called from engine threads,
 * shares only the cached markup answer, which has its mutex.
 */
#include "platform/DBusNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>

namespace corvella::app {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// A `replaces` of 0 asks the server for a new notification; another value names the one to
// overwrite. The closing -1 leaves the display time to the server.
QDBusMessage notifyMessage(uint replaces, const QString& title, const QString& body,
                           const QStringList& actions) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The order and C++ types of these arguments form the D-Bus signature of Notify, so the id
    // must stay a uint and the timeout an int.
    m << QStringLiteral("Corvella") << replaces << QStringLiteral("corvella") << title << body << actions
      << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("corvella")}} << int(-1);
    return m;
}

} // namespace

DBusNotifications::DBusNotifications(Clock* clock, QObject* parent) : Notifications(parent), clock_(clock) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &DBusNotifications::fireDue);
    connect(clock_, &Clock::jumped, this, &DBusNotifications::fireDue);
    // Any sender: the signals name our own notification ids, which nobody else knows.
    auto bus = QDBusConnection::sessionBus();
    bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

void DBusNotifications::setCategories(const QList<NotificationCategory>& categories) {
    categories_.clear();
    for (const auto& c : categories)
        categories_.insert(c.identifier, c);
}

void DBusNotifications::add(const NotificationRequest& request) {
    // Adding an identifier again drops its waiting request, so kept_ holds at most one entry for
    // an identifier.
    removePending({request.identifier});
    if (!request.afterSeconds && !request.at) {
        show(request);
        return;
    }
    const QDateTime now = clock_->now();
    // A fixed time wins over a delay when the request has both.
    const QDateTime due = request.at ? *request.at : now.addSecs(*request.afterSeconds);
    kept_.append({request, due});
    // fireDue rather than arm: a time already past is shown now, and the timer is set for the
    // rest.
    fireDue();
}

QList<NotificationRequest> DBusNotifications::pending() const {
    QList<NotificationRequest> out;
    for (const auto& k : kept_)
        out.append(k.request);
    return out;
}

void DBusNotifications::removePending(const QStringList& identifiers) {
    kept_.removeIf([&](const Kept& k) { return identifiers.contains(k.request.identifier); });
    arm();
}

void DBusNotifications::fireDue() {
    const QDateTime now = clock_->now();
    QList<NotificationRequest> due;
    // Due requests leave kept_ before they are shown, so a later pass cannot show them twice.
    kept_.removeIf([&](const Kept& k) {
        if (k.due > now)
            return false;
        due.append(k.request);
        return true;
    });
    for (const auto& r : due)
        show(r);
    arm();
}

void DBusNotifications::arm() {
    if (kept_.isEmpty()) {
        timer_.stop();
        return;
    }
    QDateTime earliest = kept_.first().due;
    for (const auto& k : kept_)
        earliest = std::min(earliest, k.due);
    // Waits are cut to one hour, and a wake-up with nothing due just arms again. A request due in
    // 150 minutes takes waits of 60, 60 and 30. An overdue one gives 0 instead of a negative wait.
    const qint64 wait = std::clamp<qint64>(clock_->now().msecsTo(earliest), 0, 60 * 60 * 1000);
    timer_.start(int(wait));
}

bool DBusNotifications::serverTakesMarkup() {
    // Held during the call too: threads that ask at the same time wait for one answer instead of
    // each asking the server.
    std::lock_guard lock(capabilityMutex_);
    if (markup_)
        return *markup_;
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    QDBusReply<QStringList> reply = QDBusConnection::sessionBus().call(m, QDBus::Block, callTimeoutMs);
    if (!reply.isValid())
        return true; // not known: escaping is the safe side and costs nothing
    // Only a valid answer is cached. After a failed call markup_ stays unset and the next body
    // asks again.
    markup_ = reply.value().contains(QStringLiteral("body-markup"));
    return *markup_;
}

QString DBusNotifications::bodyOf(const QString& subtitle, const QString& body) {
    QString text = subtitle.isEmpty() ? body : subtitle + QLatin1Char('\n') + body;
    // Escaped after joining, so the subtitle is covered as well as the body.
    if (serverTakesMarkup())
        text = text.toHtmlEscaped();
    return text;
}

void DBusNotifications::show(const NotificationRequest& request) {
    // The list alternates identifier and label. "default" is the action for a click on the
    // notification itself, so its label is empty.
    QStringList actions{QStringLiteral("default"), QString()};
    if (auto c = categories_.find(request.category); c != categories_.end())
        for (const auto& a : c->actions)
            actions << a.identifier << a.title;
    // An identifier still on screen is overwritten in place; 0 when it is not known.
    const uint replaces = shownIds_.value(request.identifier, 0);
    auto call = QDBusConnection::sessionBus().asyncCall(
        notifyMessage(replaces, request.title, bodyOf(request.subtitle, request.body), actions),
        callTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    // The server's id arrives only with the reply, so until then delivered does not find a new
    // request. After an error nothing is recorded and nothing is tried again.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;
        const uint id = reply.value();
        shown_.insert(id, request);
        shownIds_.insert(request.identifier, id);
    });
}

// The id in the reply is not recorded, so later signals about this notification match nothing in
// shown_ and are dropped.
bool DBusNotifications::postNow(const QString& title, const QString& body) {
    // Runs on an engine thread: a blocking call with a deadline, answered by the server or not.
    QDBusMessage reply = QDBusConnection::sessionBus().call(notifyMessage(0, title, bodyOf({}, body), {}),
                                                            QDBus::Block, callTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void DBusNotifications::onActionInvoked(uint id, const QString& action) {
    auto found = shown_.find(id);
    if (found == shown_.end())
        return;
    Q_EMIT actionInvoked(found->identifier, action, found->userInfo);
}

void DBusNotifications::onClosed(uint id, uint) {
    auto found = shown_.find(id);
    if (found == shown_.end())
        return;
    // The identifier may already point to a newer notification. If it moved from id 7 to id 9, the
    // closing of 7 must leave the entry for 9 alone.
    if (shownIds_.value(found->identifier) == id)
        shownIds_.remove(found->identifier);
    shown_.erase(found);
}

std::optional<NotificationRequest> DBusNotifications::delivered(const QString& identifier) const {
    const auto id = shownIds_.find(identifier);
    if (id == shownIds_.end())
        return std::nullopt;
    const auto found = shown_.find(*id);
    if (found == shown_.end())
        return std::nullopt;
    return *found;
}

} // namespace corvella::app
