/*
 * Follows the app model's snapshots for a sidebar row and for the banner of stopped accounts. The
 * row copies what it needs in reload() and answers its getters from those copies, while the banner
 * works out its entries at each read and only passes the model's signals on. Both hold the model
 * through a QPointer, which becomes null if the model is destroyed. Only retry() sends a command,
 * and its answer reaches the banner as a message.
 */
#include "inbox/AccountStatus.h"

#include "model/accounts/AccountLabels.h"
#include "model/photos/PhotoRules.h"
#include "model/session/Commands.h"

#include <QJsonObject>
#include <QVariantMap>

namespace corvella::app {

// ---- one sidebar row ----

void AccountRowState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    // Drops the old model's connections to this row; otherwise its snapshots would keep triggering
    // reloads after the switch.
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_)
        connect(model_, &AppModel::snapshotChanged, this, &AccountRowState::reload);
    reload();
}

void AccountRowState::setAccountId(const QString& id) {
    if (accountId_ == id)
        return;
    accountId_ = id;
    reload();
}

void AccountRowState::reload() {
    // The account comes first because the other two are looked up from it. With no model or an
    // unknown id, all three fall back to empty or false, so the row shows no text and the
    // "secondary" tint.
    account_ = model_ ? model_->mailAccount(accountId_) : std::nullopt;
    status_ = model_ && account_ ? model_->syncStatus(*account_) : std::nullopt;
    inHand_ = model_ && account_ && accountInHand(*account_, model_->snapshotValue());
    Q_EMIT changed();
}

QString AccountRowState::stateText() const {
    return account_ ? accountRowStateLine(*account_, status_, inHand_).text : QString();
}

QString AccountRowState::stateTint() const {
    return account_ ? tintName(accountRowStateLine(*account_, status_, inHand_).tint)
                    : QStringLiteral("secondary");
}

bool AccountRowState::syncing() const {
    // Being in hand is enough for the spinner, even when the sync status does not report a sync.
    return accountSyncing(status_) || inHand_;
}

QString AccountRowState::help() const {
    return account_ ? accountAvatarHelp(account_->name, account_->provider, account_->address) : QString();
}

// ---- the repair banner ----

void AccountAttentionState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_) {
        connect(model_, &AppModel::snapshotChanged, this, &AccountAttentionState::changed);
        // busy() reads the model directly, so its changes have to be forwarded as well as the
        // snapshots.
        connect(model_, &AppModel::accountBusyChanged, this, &AccountAttentionState::changed);
    }
    Q_EMIT changed();
}

QVariantList AccountAttentionState::entries() const {
    QVariantList out;
    if (!model_)
        return out;
    // Each entry becomes a plain map for QML. Any state other than reconnect is reported as
    // "failed".
    for (const auto& entry : accountsNeedingAttention(model_->snapshotValue()))
        out.append(QVariantMap{
            {QStringLiteral("account"), QVariantMap{{QStringLiteral("id"), entry.account.id},
                                                    {QStringLiteral("name"), entry.account.name},
                                                    {QStringLiteral("address"), entry.account.address},
                                                    {QStringLiteral("provider"), entry.account.provider},
                                                    {QStringLiteral("color"), entry.account.color}}},
            {QStringLiteral("state"), entry.state == SyncStatus::State::reconnect
                                          ? QStringLiteral("reconnect")
                                          : QStringLiteral("failed")},
            {QStringLiteral("stateText"), entry.stateText},
            {QStringLiteral("buttonText"), entry.buttonText}});
    return out;
}

bool AccountAttentionState::empty() const {
    // A message alone keeps the banner up, even after the last stopped account has recovered or
    // the model is gone.
    return error_.isEmpty() && (!model_ || accountsNeedingAttention(model_->snapshotValue()).empty());
}

void AccountAttentionState::retry(const QString& accountId) {
    if (!model_)
        return;
    // The answer may arrive after this object is destroyed, so the callback holds a QPointer and
    // checks it first. One message serves the whole banner: an answer for one account replaces, or
    // on success clears, what another account's retry left.
    model_->runConnect(command::gmail_refresh(), QJsonObject{{QStringLiteral("accountId"), accountId}},
                       std::nullopt, false, [self = QPointer<AccountAttentionState>(this)](auto sentence) {
                           if (!self)
                               return;
                           self->error_ = sentence.value_or(QString());
                           Q_EMIT self->changed();
                       });
}

} // namespace corvella::app
