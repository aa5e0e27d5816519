/*
 * Backs the settings panes: stored preferences live in the model's UserDefaults, while other
 * settings go through the model, its engine client or the desktop. A write to the store is not
 * echoed locally. The store's changed signal brings the key back, SettingValue passes it on if the
 * key is its own, and the mail and notification states turn it into side effects such as resetting
 * photos or pruning reminders. The tables in resetsFor() and reactionsTo() choose those effects,
 * and react() carries them out.
 */
#include "accounts/SettingsPanesState.h"

#include "model/metrics/Diagnostics.h"
#include "model/session/Commands.h"
#include "model/turns/TurnAlertController.h"
#include "platform/DeliverableSettings.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#ifndef CORVELLA_SHORT_VERSION
// The fallback has to be a string literal, because versionText() wraps it in QStringLiteral.
#define CORVELLA_SHORT_VERSION ""
#endif
#ifndef CORVELLA_BUILD_NUMBER
#define CORVELLA_BUILD_NUMBER ""
#endif

namespace corvella::app {

namespace {

// Accepts null, so callers can pass a guarded pointer that has emptied. The result can be null as
// well, and callers check it before use.
UserDefaults* defaultsOf(const AppModel* model) {
    return model ? model->platform().defaults : nullptr;
}

} // namespace

// ---- one stored preference ----

void SettingValue::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (UserDefaults* old = defaultsOf(model_))
        old->disconnect(this);
    model_ = model;
    if (UserDefaults* defaults = defaultsOf(model_))
        connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
            // The key is compared when the signal arrives, so setKey() needs no new connection.
            if (key == key_)
                Q_EMIT changed();
        });
    Q_EMIT changed();
}

void SettingValue::setKey(const QString& key) {
    if (key_ == key)
        return;
    key_ = key;
    Q_EMIT changed();
}

void SettingValue::setFallback(const QVariant& fallback) {
    if (fallback_ == fallback)
        return;
    fallback_ = fallback;
    Q_EMIT changed();
}

QVariant SettingValue::value() const {
    const UserDefaults* defaults = defaultsOf(model_);
    // The fallback is returned in its own type when there is no store, no key name yet, or nothing
    // stored under the key.
    if (!defaults || key_.isEmpty() || !defaults->contains(key_))
        return fallback_;
    // The fallback's type decides how a stored value is read: a bool fallback gives a bool, any
    // other type gives a string. A stored 20 under an integer fallback arrives as "20".
    if (fallback_.typeId() == QMetaType::Bool)
        return defaults->flag(key_, fallback_.toBool());
    return defaults->value(key_).toString();
}

void SettingValue::setValue(const QVariant& value) {
    // Emits nothing itself: the view updates when the store reports the key through the connection
    // made in setModel().
    if (UserDefaults* defaults = defaultsOf(model_); defaults && !key_.isEmpty())
        defaults->setValue(key_, value);
}

// ---- mail ----

void MailSettingsState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_) {
        // Two senders were connected, the model and its store, so both are released. The store is
        // reached through the model, which is why this comes before the pointer moves.
        model_->disconnect(this);
        if (UserDefaults* old = defaultsOf(model_))
            old->disconnect(this);
    }
    model_ = model;
    if (model_) {
        connect(model_, &AppModel::sendDelayChanged, this, &MailSettingsState::changed);
        connect(model_, &AppModel::snoozeSyncChanged, this, &MailSettingsState::changed);
        if (UserDefaults* defaults = defaultsOf(model_))
            connect(defaults, &UserDefaults::changed, this, &MailSettingsState::react);
    }
    Q_EMIT changed();
}

QVariantList MailSettingsState::delayOptions() {
    QVariantList out{
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Desligado")}, {QStringLiteral("seconds"), 0}}};
    // Adds "5 segundos" up to "30 segundos" after the off entry, whose value is 0.
    for (int seconds : {5, 10, 20, 30})
        out.append(
            QVariantMap{{QStringLiteral("label"), QString::number(seconds) + QStringLiteral(" segundos")},
                        {QStringLiteral("seconds"), seconds}});
    return out;
}

void MailSettingsState::chooseSendDelay(int seconds) {
    if (!model_)
        return;
    // A refusal leaves the model's value, which the picker then shows again.
    model_->setSendDelay(seconds, [self = QPointer<MailSettingsState>(this)] {
        if (self)
            Q_EMIT self->changed();
    });
}

void MailSettingsState::chooseSnoozeSync(bool on) {
    if (!model_)
        return;
    // The callback carries no result, so changed makes the switch read the model again whether or
    // not the value was taken.
    model_->setSnoozeSync(on, [self = QPointer<MailSettingsState>(this)] {
        if (self)
            Q_EMIT self->changed();
    });
}

// Names the caches a preference invalidates. "photos.brands" gives senders and then accounts, the
// avatar provider gives accounts alone, and an unrelated key gives an empty list, so react() does
// nothing for it.
QStringList MailSettingsState::resetsFor(const QString& key) {
    if (key == QLatin1String("accounts.avatars.provider"))
        return {QStringLiteral("accounts")};
    static const QStringList photoKeys{QStringLiteral("photos.accounts.automatic"),
                                       QStringLiteral("photos.accounts.gravatar"),
                                       QStringLiteral("photos.contacts"), QStringLiteral("photos.brands"),
                                       QStringLiteral("photos.senders.gravatar")};
    if (photoKeys.contains(key))
        return {QStringLiteral("senders"), QStringLiteral("accounts")};
    return {};
}

void MailSettingsState::react(const QString& key) {
    if (!model_)
        return;
    for (const QString& reset : resetsFor(key)) {
        // Names other than "senders" fall to the account photos, so a new name in resetsFor()
        // needs a branch of its own here.
        if (reset == QLatin1String("senders"))
            model_->photos().reset();
        else
            model_->accountPhotos().resetAutomatic();
        // Sent after the reset, so a listener that asks for its photos again does not get there
        // first.
        Q_EMIT cacheReset(reset);
    }
}

// ---- notifications ----

void NotifySettingsState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (UserDefaults* old = defaultsOf(model_))
        old->disconnect(this);
    model_ = model;
    if (UserDefaults* defaults = defaultsOf(model_))
        connect(defaults, &UserDefaults::changed, this, &NotifySettingsState::react);
    Q_EMIT changed();
}

// The order of the list is the order react() works in: a change to "notify" prunes the reminders
// before stale alerts are removed.
QStringList NotifySettingsState::reactionsTo(const QString& key) {
    if (key == QLatin1String("notify"))
        return {QStringLiteral("prune"), QStringLiteral("removeStale")};
    if (key == QLatin1String("yourTurn.presentation") || key == QLatin1String("signin.presentation"))
        return {QStringLiteral("removeStale")};
    if (key == QLatin1String("yourTurn.cardDuration"))
        return {QStringLiteral("restartExpiry")};
    if (key == QLatin1String("dock.badge"))
        return {QStringLiteral("dockBadge")};
    return {};
}

void NotifySettingsState::react(const QString& key) {
    if (!model_)
        return;
    // The final branch takes "dockBadge" by elimination, so a new reaction needs its own test
    // above it or it would update the badge.
    for (const QString& reaction : reactionsTo(key)) {
        if (reaction == QLatin1String("prune"))
            model_->pruneTurnReminders();
        else if (reaction == QLatin1String("removeStale"))
            model_->turnAlerts().removeStale(*model_);
        else if (reaction == QLatin1String("restartExpiry"))
            model_->turnAlerts().scheduleExpiry();
        else
            model_->updateDockBadge();
    }
}

void NotifySettingsState::loadSignIn() {
    if (!model_ || !model_->client()) {
        // With no engine to ask, the earlier answer is dropped, so preferences read through a
        // previous model do not stay on show.
        signIn_.reset();
        Q_EMIT changed();
        return;
    }
    model_->client()->call(command::mail_signin_prefs(), {}, this, [this](CallResult reply) {
        // A failed command or an answer that does not read hides the section, as null does.
        const auto decoded = reply ? decodeSignInPrefs(*reply) : std::nullopt;
        // One optional sits inside another: the outer is empty when the reply failed or did not
        // read, the inner when the engine answered null. Both end as no preferences.
        signIn_ = decoded ? *decoded : std::nullopt;
        Q_EMIT changed();
    });
}

void NotifySettingsState::setSignIn(const QString& key, bool on) {
    if (!model_ || !model_->client()) {
        // The switch shows the stored preference again.
        Q_EMIT changed();
        return;
    }
    model_->client()->call(command::mail_set_signin_pref(),
                           {{QStringLiteral("key"), key}, {QStringLiteral("on"), on}}, this,
                           [this](CallResult reply) {
                               const auto decoded = reply ? decodeSignInPrefs(*reply) : std::nullopt;
                               // Null keeps what was shown; a failure shows it again.
                               if (decoded && *decoded)
                                   signIn_ = **decoded;
                               // Emitted even when signIn_ is unchanged, because the switch may
                               // already have moved and has to read the kept value again.
                               Q_EMIT changed();
                           });
}

TurnAlert NotifySettingsState::previewCard() {
    return TurnAlert{QStringLiteral("preview"),
                     QStringLiteral("preview"),
                     QStringLiteral("preview"),
                     QStringLiteral("Ana · Exemplo"),
                     QStringLiteral("Você pode confirmar a reunião de amanhã?"),
                     std::nullopt};
}

void NotifySettingsState::preview() {
    if (model_)
        model_->turnAlerts().show(previewCard());
}

QStringList NotifySettingsState::systemSettingsCommand() {
    // GNOME's tool is looked up first, so it wins where both are installed. The first element is
    // the path found and the rest are its arguments.
    if (const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
        !gnome.isEmpty())
        return {gnome, QStringLiteral("notifications")};
    if (const QString plasma = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
        !plasma.isEmpty())
        return {plasma, QStringLiteral("kcm_notifications")};
    return {};
}

void NotifySettingsState::openSystemSettings() {
    QStringList command = systemSettingsCommand();
    if (command.isEmpty())
        return;
    // Splits the path from the arguments, since startDetached() takes them apart. The settings
    // program runs on its own and can outlive this application.
    const QString program = command.takeFirst();
    QProcess::startDetached(program, command);
}

// ---- window ----

void WindowSettingsState::setLoginItem(QObject* item) {
    if (loginItem_ == item)
        return;
    loginItem_ = item;
    refresh();
}

void WindowSettingsState::refresh() {
    // Stays false without a login item or when the call cannot be made. The method is found by
    // name at run time, so renaming openAtLogin or changing its bool result would break this
    // without a compile error.
    bool open = false;
    if (loginItem_)
        QMetaObject::invokeMethod(loginItem_, "openAtLogin", Q_RETURN_ARG(bool, open));
    autostart_ = open;
    Q_EMIT changed();
}

void WindowSettingsState::request(bool open) {
    // Starts from the current state, so without a login item autostart_ keeps its value and a
    // request to change it counts as failed.
    bool now = autostart_;
    if (loginItem_)
        QMetaObject::invokeMethod(loginItem_, "setOpenAtLogin", Q_RETURN_ARG(bool, now), Q_ARG(bool, open));
    autostart_ = now;
    // Compares the wish with what the item reports. Asking for true and getting false leaves
    // autostart_ false and failed_ true; a later request that is met clears failed_.
    failed_ = open != autostart_;
    Q_EMIT changed();
}

// ---- support ----

void SupportSettingsState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    // Connects no signals, unlike the other panes: the model is read at the moment
    // copyDiagnostics() runs.
    model_ = model;
    Q_EMIT changed();
}

QString SupportSettingsState::versionText() {
#ifdef CORVELLA_LOCAL_SOURCE
    // A build that defines CORVELLA_LOCAL_SOURCE passes it as a third part, and it must be a
    // string literal like the other two.
    return appVersionText(QStringLiteral(CORVELLA_SHORT_VERSION), QStringLiteral(CORVELLA_BUILD_NUMBER),
                          QStringLiteral(CORVELLA_LOCAL_SOURCE));
#else
    return appVersionText(QStringLiteral(CORVELLA_SHORT_VERSION), QStringLiteral(CORVELLA_BUILD_NUMBER));
#endif
}

QString SupportSettingsState::supportAddress() {
    return deliverable::setting(deliverable::supportAddress);
}

QString SupportSettingsState::contactAddress() {
    return supportContactAddress();
}

QString SupportSettingsState::helpAddress() {
    return helpCenterAddress();
}

bool SupportSettingsState::contactAvailable() {
    return helpLinkAvailable(contactAddress());
}

bool SupportSettingsState::helpAvailable() {
    return helpLinkAvailable(helpAddress());
}

void SupportSettingsState::copyDiagnostics() {
    if (!model_)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(diagnosticsText(*model_, versionText()));
    copied_ = true;
    Q_EMIT changed();
}

} // namespace corvella::app
