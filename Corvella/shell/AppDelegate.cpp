/*
 * Turns desktop events (launch, last window closed, second start, notification clicks) into calls
 * on the model. Clicks come in through a signal connected in the constructor and end in respond(),
 * which works from the text values in the notification's user info. Reminding and copying wait in
 * afterStartup() until the model's phase leaves Starting, while showing the window goes ahead at
 * once. The start-hidden flag ties the rest together: launch() sets it, and reopen() and a close
 * that keeps the program running clear it.
 */
#include "shell/AppDelegate.h"

#include "model/AppModel.h"
#include "model/turns/MailNotifier.h"
#include "model/turns/TurnNotifications.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace corvella::app {

AppDelegate::AppDelegate(AppModel& model, Notifications* notifications, UserDefaults* defaults,
                         QObject* parent)
    : QObject(parent), model_(&model), notifications_(notifications), defaults_(defaults) {
    if (notifications_)
        connect(notifications_, &Notifications::actionInvoked, this,
                [this](const QString& identifier, const QString& action, const QVariantMap& userInfo) {
                    respond(identifier, action, userInfo);
                });
}

void AppDelegate::launch(bool asLoginItem) {
    registerNotificationCategories(notifications_, QStringLiteral("Copiar código"));
    // Desktop notification servers ask no permission: nothing to request.
    model_->setStartHidden(asLoginItem);
    // Started last, so the categories and the hidden flag are in place before the model begins.
    model_->start();
}

bool AppDelegate::lastWindowClosed() {
    const bool keep = keepRunningEnabled(defaults_);
    if (keep) {
        // The window that a login launch hides was not closed by hand: it brings no notice and
        // leaves told_ false for the first real close.
        if (!told_ && !model_->startHidden()) {
            told_ = true;
            if (notifications_) {
                NotificationRequest notice;
                notice.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
                notice.title = QStringLiteral("O Corvella continua aberto");
                notice.body =
                    QStringLiteral("Ele segue sincronizando e enviando suas rotinas. Para sair, use o ícone "
                                   "na bandeja do sistema.");
                notifications_->add(notice);
            }
        }
        // Cleared whether or not a notice went out: after a login launch the first close is silent
        // and the second one explains.
        model_->setStartHidden(false);
    }
    return !keep;
}

void AppDelegate::reopen() {
    // Asked for by hand: a login launch still starting keeps the window it is about to hide.
    model_->setStartHidden(false);
    model_->showMainWindow();
}

void AppDelegate::afterStartup(std::function<void()> then) {
    if (model_->phase() != AppModel::Phase::Starting) {
        then();
        return;
    }
    // The slot needs its own connection to end it, and that exists only after connect() returns,
    // so both share it through a pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(model_, &AppModel::phaseChanged, this, [this, connection, then = std::move(then)] {
        if (model_->phase() == AppModel::Phase::Starting)
            return;
        // Cut before the call, so a phase change caused by `then` cannot run it a second time.
        disconnect(*connection);
        then();
    });
}

void AppDelegate::respond(const QString& identifier, const QString& action, const QVariantMap& userInfo) {
    // A value of another type counts as absent: a number under "message" gives none.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant v = userInfo.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    const std::optional<QString> notice = text("notice");
    std::optional<QString> conversation = text("conversation");
    if (!conversation && notice)
        conversation = conversationID(*notice);

    if (action == u"remind-turn") {
        const std::optional<QString> message = text("message");
        if (!conversation || !message)
            return;
        // The content as delivered: title, body and subtitle are posted again unchanged.
        NotificationRequest content;
        // Read at the click, before the wait for start-up; with nothing delivered under this
        // identifier the request stays empty apart from the user info.
        if (notifications_)
            content = notifications_->delivered(identifier).value_or(NotificationRequest{});
        content.userInfo = userInfo;
        afterStartup([this, conversation = *conversation, message = *message, content] {
            if (!model_)
                return;
            const QDateTime now = model_->tasks().now();
            for (const auto& c : model_->conversationValues()) {
                if (c.id != conversation)
                    continue;
                // Asked after the wait, since the turn may have been settled meanwhile.
                if (!yourTurnStillPending(c, message, notifyPreference(defaults_), now))
                    return;
                if (scheduleTurnReminder(notifications_, content)) {
                    // The queued call runs on a later pass of the event loop, when the model may
                    // be gone.
                    QPointer<AppModel> model = model_;
                    QMetaObject::invokeMethod(
                        model,
                        [model] {
                            if (model)
                                model->pruneTurnReminders();
                        },
                        Qt::QueuedConnection);
                } else {
                    model_->setNotice(Notice{
                        QStringLiteral("Não foi possível marcar o lembrete. Tente pela conversa."), true});
                    model_->showMainWindow();
                    model_->setOpenRequest(conversation);
                }
                return;
            }
        });
        return;
    }
    if (action == u"copy") {
        // The copy needs the whole notice; a conversation id alone is not enough.
        if (!notice)
            return;
        afterStartup([this, notice = *notice] {
            if (model_ && model_->engine())
                model_->copyCode(model_->engine(), notice);
        });
        return;
    }
    if (action == u"default" || action == u"open-conversation") {
        // During start-up the open request stays on the model until a main window takes it.
        model_->showMainWindow();
        if (conversation)
            model_->setOpenRequest(*conversation);
    }
}

std::optional<QString> AppDelegate::conversationID(const QString& notice) {
    // A notice with "a" as "x" and "t" as "42" gives "x:42"; with 42 as a number it gives none.
    const QJsonDocument doc = QJsonDocument::fromJson(notice.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    if (!o.contains(QLatin1String("a")) || !o.contains(QLatin1String("t")))
        return std::nullopt;
    return o.value(QLatin1String("a")).toString() + QLatin1Char(':') + o.value(QLatin1String("t")).toString();
}

bool AppDelegate::launchedAsLoginItem(const QStringList& arguments) {
    // Must stay the same text as the argument setOpenAtLogin() writes into the autostart entry.
    return arguments.contains(QStringLiteral("--login-item"));
}

bool AppDelegate::keepRunningEnabled(const UserDefaults* defaults) {
    // Without a settings store the program keeps running.
    return !defaults || defaults->flag(QStringLiteral("keepRunning"), true);
}

} // namespace corvella::app
