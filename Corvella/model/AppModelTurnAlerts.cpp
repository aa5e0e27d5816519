// The floating alert panel as the model feeds it: turn alerts and sign-in codes become cards or
// notifications, a card's reminder, and which cards the model still backs.

#include "model/AppModel.h"
#include "model/TurnAlertBacking.h"
#include "model/turns/TurnNotifications.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QPointer>

namespace corvella::app {

namespace {

// presentTurn and remindTurn both build their request here, so a turn and its later reminder carry
// the same identifier, category and userInfo.
NotificationRequest turnNotification(const TurnAlert& alert) {
    NotificationRequest request;
    request.identifier = alert.id;
    request.title = QStringLiteral("Sua vez");
    request.subtitle = alert.sender;
    request.body = alert.body;
    request.category = QStringLiteral("your-turn");
    request.userInfo = {{QStringLiteral("conversation"), alert.conversation},
                        {QStringLiteral("message"), alert.message}};
    return request;
}

// A card with this id stands for no conversation. Opening it and asking for a reminder do nothing,
// and backedTurnAlerts keeps it for as long as turns are shown in the panel.
const QString previewId = QStringLiteral("preview");

} // namespace

// The controller is built on first use and the same one is returned afterwards. Its callbacks hold
// the model through a QPointer, so one that fires after the model is gone does nothing, or answers
// false in the case of copy.
TurnAlertController& AppModel::turnAlerts() {
    if (turnAlerts_)
        return *turnAlerts_;
    // Stored before the wiring below, so an onTurnAlertsMade hook that calls turnAlerts() again
    // gets this controller instead of building a second one.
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
        // The caller waits for an answer, so done is called on this path too: no model, no engine
        // or a card without a sign-in code all report false.
        if (!self || !self->engine_ || !card.signIn) {
            done(false);
            return;
        }
        self->copyCode(self->engine_, card.signIn->notice, std::move(done));
    };
    const UserDefaults* defaults = platform_.defaults;
    // A function rather than a value: the preference is read again each time the controller asks.
    // It captures the defaults pointer and not the model, so the defaults must outlive the
    // controller.
    c.duration = [defaults] {
        return currentTurnAlertDuration(defaults);
    };
    if (platform_.clock)
        c.sleep = clockSleep(platform_.clock, &SystemTimers::shared());
    // Runs last, so the hook sees every callback already set and can replace any of them.
    if (onTurnAlertsMade)
        onTurnAlertsMade(c);
    return c;
}

// Returns a copy, empty until the first snapshot has arrived.
std::vector<MailAccount> AppModel::accounts() const {
    return snapshot_ ? snapshot_->accounts : std::vector<MailAccount>{};
}

// The alert goes to the panel or to the system, never to both. With the system chosen and no
// notification service, nothing is shown.
void AppModel::presentTurn(const TurnAlert& alert) {
    if (!yourTurnIsSystem(platform_.defaults)) {
        turnAlerts().show(alert);
        return;
    }
    if (platform_.notifications)
        platform_.notifications->add(turnNotification(alert));
}

// A card needs two things: codes set to show in the panel and a notice that decodes. If either is
// missing, control falls through to the system notification, which uses the title and body as
// given.
void AppModel::handleSignInCode(const QString& locale, const QString& title, const QString& body,
                                const QString& notice) {
    if (!signInIsSystem(platform_.defaults))
        if (const auto decoded = SignInNotice::decode(notice)) {
            // Stays empty when the snapshot has no account with the notice's id; the card is shown
            // all the same.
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
    // Registered just before the notification is added, because the button text follows the locale
    // that came with this code: "en-GB" gives "Copy Code", "pt-BR" gives "Copiar código".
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

// The early exits call then before returning. Past them the work is queued, and then either goes
// to pruneTurnReminders or is called after the failure notice.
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
    // Stays false when the conversation is no longer in the list, so a turn that has gone or been
    // answered gets no reminder.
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
    // runOn drops the work if the model is destroyed first, which is why self is used here without
    // a check.
    runOn(this, [self, alert, finish] {
        if (scheduleTurnReminder(self->platform_.notifications, turnNotification(alert))) {
            self->pruneTurnReminders(finish);
            return;
        }
        // When scheduling fails, the notice is backed by opening the conversation itself, so the
        // user is already where the text sends them.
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

// Composer and card go first, then the conversation opens. With the open callback wired in
// turnAlerts(), a preview card is dismissed but opens nothing.
void AppModel::openTurnAlertConversation(const TurnAlert& alert) {
    TurnAlertController& c = turnAlerts();
    c.closeComposer();
    c.dismiss(alert.id);
    if (c.open)
        c.open(alert);
}

// Asks the list version about a single card, so both answers follow one rule.
bool AppModel::backsTurnAlert(const TurnAlert& alert) const {
    return !backedTurnAlerts(*this, {alert}).empty();
}

std::vector<TurnAlert> AppModel::backedAlerts(const std::vector<TurnAlert>& cards) const {
    return backedTurnAlerts(*this, cards);
}

// Returns the cards that still have something behind them, in the order given.
std::vector<TurnAlert> backedTurnAlerts(const AppModel& model, const std::vector<TurnAlert>& cards) {
    std::vector<TurnAlert> kept;
    if (cards.empty())
        return kept;
    const NotifyPreference preference = notifyPreference(model.platform().defaults);
    // Turning turns off or sending them to the system unbacks every turn card, the preview
    // included; sign-in cards depend on their own setting below.
    const bool turnsInPanel =
        preference != NotifyPreference::off && !yourTurnIsSystem(model.platform().defaults);
    const bool codesInPanel = !signInIsSystem(model.platform().defaults);
    const Clock* clock = model.platform().clock;
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    // Every apply asks this of each card: the cards' conversations are found in one pass over the
    // list rather than one pass per card (tens of thousands of conversations, a few cards).
    QHash<QString, const Conversation*> found;
    if (turnsInPanel) {
        // Each wanted conversation gets an empty slot first. Three cards of which two share a
        // conversation make two slots, so missing starts at 2 and the scan ends once both are
        // filled.
        for (const auto& card : cards)
            if (!card.signIn && card.id != previewId)
                found.insert(card.conversation, nullptr);
        qsizetype missing = found.size();
        const std::vector<Conversation>& conversations = model.conversationValues();
        for (auto c = conversations.begin(); missing > 0 && c != conversations.end(); ++c) {
            const auto slot = found.find(c->id);
            if (slot != found.end() && !*slot) { // the first with the id, as a search would find
                *slot = &*c;
                --missing;
            }
        }
    }
    for (const auto& card : cards) {
        bool backs = false;
        if (card.signIn) {
            // A code card lasts while its notice decodes and the account it names is in the
            // snapshot. Without a snapshot it is not backed.
            const auto notice = codesInPanel ? SignInNotice::decode(card.signIn->notice) : std::nullopt;
            if (notice && model.snapshotValue())
                for (const auto& account : model.snapshotValue()->accounts)
                    if (account.id == notice->a) {
                        backs = true;
                        break;
                    }
        } else if (turnsInPanel) {
            // Null when the conversation is not in the list, and for the preview, which was given
            // no slot and is therefore accepted by its id.
            const Conversation* c = found.value(card.conversation);
            backs = card.id == previewId || (c && yourTurnStillPending(*c, card.message, preference, now));
        }
        if (backs)
            kept.push_back(card);
    }
    return kept;
}

} // namespace corvella::app
