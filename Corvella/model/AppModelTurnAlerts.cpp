// The floating alert panel as the model feeds it: turn alerts and sign-in codes become cards or
// notifications, a card's reminder, and which cards the model still backs.

#include "model/AppModel.h"
#include "model/TurnNotifications.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace corvella::app {

namespace {

NotificationRequest turnNotification(const TurnAlert& alert) {
    NotificationRequest request;
    request.identifier = alert.id;
    request.title = QStringLiteral("Sua vez");
    request.subtitle = alert.sender;
    request.body = alert.body;
    request.category = QStringLiteral("your-turn");
    request.threadIdentifier = alert.conversation;
    request.userInfo = {{QStringLiteral("conversation"), alert.conversation},
                        {QStringLiteral("message"), alert.message}};
    return request;
}

const QString previewId = QStringLiteral("preview");

} // namespace

TurnAlertController& AppModel::turnAlerts() {
    if (turnAlerts_)
        return *turnAlerts_;
    turnAlerts_ = std::make_unique<TurnAlertController>();
    TurnAlertController& c = *turnAlerts_;
    QPointer<AppModel> self(this);
    c.open = [self](const TurnAlert& card) {
        if (!self || card.id == previewId)
            return;
        self->showMainWindow();
        self->setOpenRequest(card.conversation);
    };
    c.remind = [self](const TurnAlert& card) {
        if (self)
            self->remindTurn(card);
    };
    c.copy = [self](const TurnAlert& card, std::function<void(bool)> done) {
        if (!self || !self->engine_ || !card.signIn) {
            done(false);
            return;
        }
        self->copyCode(self->engine_, card.signIn->notice, std::move(done));
    };
    const UserDefaults* defaults = platform_.defaults;
    c.duration = [defaults] {
        return currentTurnAlertDuration(defaults);
    };
    if (platform_.clock)
        c.sleep = clockSleep(platform_.clock, &SystemTimers::shared());
    if (onTurnAlertsMade)
        onTurnAlertsMade(c);
    return c;
}

std::vector<MailAccount> AppModel::accounts() const {
    return snapshot_ ? snapshot_->accounts : std::vector<MailAccount>{};
}

void AppModel::presentTurn(const TurnAlert& alert) {
    if (!yourTurnIsSystem(platform_.defaults)) {
        turnAlerts().show(alert);
        return;
    }
    if (platform_.notifications)
        platform_.notifications->add(turnNotification(alert));
}

void AppModel::handleSignInCode(const QString& locale, const QString& title, const QString& body,
                                const QString& notice) {
    if (!signInIsSystem(platform_.defaults))
        if (const auto decoded = SignInNotice::decode(notice)) {
            QString label;
            for (const auto& account : accounts())
                if (account.id == decoded->a) {
                    label = account.name;
                    break;
                }
            turnAlerts().show(decoded->alert(notice, body, label));
            return;
        }
    // An unreadable notice is never lost: the engine's own texts as a notification.
    if (!platform_.notifications)
        return;
    registerNotificationCategories(platform_.notifications, locale.startsWith(QLatin1String("en"))
                                                                ? QStringLiteral("Copy Code")
                                                                : QStringLiteral("Copiar código"));
    NotificationRequest request;
    request.identifier = notice;
    request.title = title;
    request.body = body;
    request.category = QStringLiteral("signin-code");
    request.userInfo = {{QStringLiteral("notice"), notice}};
    platform_.notifications->add(request);
}

void AppModel::remindTurn(const TurnAlert& alert, std::function<void()> then) {
    auto finish = [then] {
        if (then)
            then();
    };
    if (alert.id == previewId || !platform_.clock) {
        finish();
        return;
    }
    const NotifyPreference preference = notifyPreference(platform_.defaults);
    const QDateTime now = platform_.clock->now();
    bool pending = false;
    for (const auto& c : conversations_)
        if (c.id == alert.conversation) {
            pending = yourTurnStillPending(c, alert.message, preference, now);
            break;
        }
    if (!pending) {
        finish();
        return;
    }
    QPointer<AppModel> self(this);
    runOn(this, [self, alert, finish] {
        if (scheduleTurnReminder(self->platform_.notifications, turnNotification(alert))) {
            self->pruneTurnReminders(finish);
            return;
        }
        self->setNotice(
            Notice{QStringLiteral("Não foi possível marcar o lembrete. Tente pela conversa."), true});
        self->showMainWindow();
        self->setOpenRequest(alert.conversation);
        finish();
    });
}

void AppModel::closeTurnAlertComposer() {
    turnAlerts().closeComposer();
}

void AppModel::openTurnAlertConversation(const TurnAlert& alert) {
    TurnAlertController& c = turnAlerts();
    c.closeComposer();
    c.dismiss(alert.id);
    if (c.open)
        c.open(alert);
}

bool AppModel::backsTurnAlert(const TurnAlert& alert) const {
    if (alert.signIn) {
        if (signInIsSystem(platform_.defaults))
            return false;
        const auto notice = SignInNotice::decode(alert.signIn->notice);
        if (!notice || !snapshot_)
            return false;
        for (const auto& account : snapshot_->accounts)
            if (account.id == notice->a)
                return true;
        return false;
    }
    const NotifyPreference preference = notifyPreference(platform_.defaults);
    if (preference == NotifyPreference::off || yourTurnIsSystem(platform_.defaults))
        return false;
    if (alert.id == previewId)
        return true;
    const QDateTime now = platform_.clock ? platform_.clock->now() : QDateTime::currentDateTimeUtc();
    for (const auto& c : conversations_)
        if (c.id == alert.conversation)
            return yourTurnStillPending(c, alert.message, preference, now);
    return false;
}

} // namespace corvella::app
