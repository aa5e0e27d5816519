/*
 * Backs the accounts pane with two objects: one lists the accounts and holds the selected id, the
 * other shows and acts on a single account. The list reads the model's snapshot on every call,
 * while the detail object keeps its own copies of the account and its sync status, which reload()
 * renews whenever the model, the id or the snapshot changes. Rename, refresh and removal are
 * handed to the model, and their outcome returns through the callback built by answer(). Both
 * objects work without a model and then give empty or neutral values.
 */
#include "accounts/AccountsPaneState.h"

#include "model/accounts/AccountLabels.h"
#include "model/accounts/IdentityTexts.h"
#include "model/accounts/Provider.h"
#include "model/photos/PhotoRules.h"
#include "model/session/Commands.h"

#include <QJsonObject>

namespace corvella::app {

namespace {

// Shared by the list rows and the detail view, so a key added or renamed here changes for both.
QVariantMap paneAccountMap(const MailAccount& account) {
    return {{QStringLiteral("id"), account.id},
            {QStringLiteral("name"), account.name},
            {QStringLiteral("address"), account.address},
            {QStringLiteral("provider"), account.provider},
            {QStringLiteral("color"), account.color},
            {QStringLiteral("connectionState"), account.connectionState},
            {QStringLiteral("providerLabel"), providerLabel(account.provider)}};
}

} // namespace

// ---- the list ----

void AccountsListState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    // The stored handle drops just the old model's snapshot connection. On the first call the
    // handle is still empty, and disconnecting it does nothing.
    QObject::disconnect(snapshot_);
    model_ = model;
    if (model_)
        snapshot_ = connect(model_, &AppModel::snapshotChanged, this, &AccountsListState::accountsChanged);
    Q_EMIT modelChanged();
    Q_EMIT accountsChanged();
}

QVariantList AccountsListState::accounts() const {
    QVariantList out;
    if (!model_ || !model_->snapshotValue())
        return out;
    for (const auto& account : model_->snapshotValue()->accounts)
        out.append(paneAccountMap(account));
    return out;
}

// The id is not checked against the accounts; selectionFound() answers that separately. It depends
// on both the selection and the account list, and both signals are emitted here.
void AccountsListState::setSelection(const QString& id) {
    if (selection_ == id)
        return;
    selection_ = id;
    Q_EMIT selectionChanged();
    Q_EMIT accountsChanged();
}

// The selection is kept when its account leaves the snapshot or the model is replaced, so a
// non-empty id can still be not found.
bool AccountsListState::selectionFound() const {
    return model_ && model_->mailAccount(selection_).has_value();
}

void AccountsListState::shown() {
    // Chooses the first account only when nothing is selected, so showing the pane again keeps the
    // user's choice. Before a snapshot exists it does nothing, and a later call is needed to
    // choose.
    if (!selection_.isEmpty() || !model_ || !model_->snapshotValue() ||
        model_->snapshotValue()->accounts.empty())
        return;
    setSelection(model_->snapshotValue()->accounts.front().id);
}

// ---- one account ----

void AccountDetailState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    // Removes every connection from the old model to this object in one go; without it, the old
    // model would go on triggering reloads.
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_) {
        // A new snapshot can make the stored copies stale, so it goes through reload(). A busy
        // change touches neither copy, so forwarding changed is enough.
        connect(model_, &AppModel::snapshotChanged, this, &AccountDetailState::reload);
        connect(model_, &AppModel::accountBusyChanged, this, &AccountDetailState::changed);
    }
    // Runs for a null model too, which clears the copies of the previous model's account.
    reload();
}

void AccountDetailState::setAccountId(const QString& id) {
    if (accountId_ == id)
        return;
    accountId_ = id;
    reload();
}

void AccountDetailState::reload() {
    // The account must be looked up first because the status is derived from it. If the id is not
    // found, both become empty and the getters fall back to their neutral answers.
    account_ = model_ ? model_->mailAccount(accountId_) : std::nullopt;
    status_ = model_ && account_ ? model_->syncStatus(*account_) : std::nullopt;
    Q_EMIT changed();
}

QVariantMap AccountDetailState::account() const {
    return account_ ? paneAccountMap(*account_) : QVariantMap();
}

QString AccountDetailState::logoProvider() const {
    if (!account_)
        return QStringLiteral("imap");
    // A provider text that Provider does not recognise gets the generic imap logo, the same as
    // having no account.
    return Provider::fromRawValue(account_->provider).value_or(Provider::imap).rawValue();
}

QString AccountDetailState::attention() const {
    if (!account_)
        return QStringLiteral("none");
    // Whether the account is in hand is read from the current snapshot at each call, whereas
    // account_ and status_ are the copies from the last reload().
    const bool inHand = model_ && accountInHand(*account_, model_->snapshotValue());
    switch (accountAttention(*account_, status_, inHand)) {
    case AccountAttentionKind::reconnect:
        return QStringLiteral("reconnect");
    case AccountAttentionKind::failed:
        return QStringLiteral("failed");
    case AccountAttentionKind::none:
        break;
    }
    return QStringLiteral("none");
}

QString AccountDetailState::syncText() const {
    return syncStateLabel(status_).text;
}

QString AccountDetailState::syncSymbol() const {
    return syncStateLabel(status_).symbol;
}

QString AccountDetailState::syncTint() const {
    return tintName(syncStateLabel(status_).tint);
}

QString AccountDetailState::coverage() const {
    return model_ ? coverageLine(model_->snapshotValue(), accountId_) : QStringLiteral("Nada ainda");
}

QString AccountDetailState::busyText() const {
    return accountBusyText(model_ ? model_->snapshotValue() : std::nullopt);
}

QString AccountDetailState::imapLine() const {
    // hasServer() has to guarantee both an account and its server settings, since both are
    // dereferenced here and in smtpLine().
    return hasServer() ? imapServerLine(*account_->server) : QString();
}

QString AccountDetailState::smtpLine() const {
    return hasServer() ? smtpServerLine(*account_->server) : QString();
}

QString AccountDetailState::userLine() const {
    return account_ ? serverUserLine(*account_) : QString();
}

QString AccountDetailState::removalTitle() const {
    // The app:: qualifier is required: inside the class, the member of the same name hides the
    // free function. The same holds for removalMessage().
    return account_ ? app::removalTitle(*account_) : QString();
}

QString AccountDetailState::removalMessage() const {
    return account_ ? app::removalMessage(account_->provider, microsoftAccountSite()) : QString();
}

AppModel::AccountDone AccountDetailState::answer() {
    // The model may answer after this object is gone, so the callback holds a QPointer and does
    // nothing once it is null. An answer without a sentence clears the error left by an earlier
    // action.
    return [self = QPointer<AccountDetailState>(this)](std::optional<QString> sentence) {
        if (!self)
            return;
        self->error_ = sentence.value_or(QString());
        Q_EMIT self->errorChanged();
    };
}

// Returns the text the name field should show next. With an account named "Work", typing " Work "
// or only blanks returns "Work" and sends nothing; typing " Home " sends "Home" and returns " Home
// " as typed. The stored name is not changed here; it follows with a later reload().
QString AccountDetailState::rename(const QString& typed) {
    if (!account_ || !model_)
        return typed;
    const QString name = trimmedOfSpacesAndTabs(typed);
    if (name.isEmpty() || name == account_->name)
        return account_->name;
    model_->renameAccount(account_->id, name, answer());
    return typed;
}

void AccountDetailState::refresh() {
    if (!account_ || !model_)
        return;
    model_->runConnect(command::gmail_refresh(), QJsonObject{{QStringLiteral("accountId"), account_->id}},
                       std::nullopt, false, answer());
}

// Only asks the model to disconnect the account. Nothing is cleared here, so the details stay
// until a reload() no longer finds the account.
void AccountDetailState::remove() {
    if (!account_ || !model_)
        return;
    model_->runConnect(command::gmail_disconnect(), QJsonObject{{QStringLiteral("accountId"), account_->id}},
                       std::nullopt, false, answer());
}

} // namespace corvella::app
