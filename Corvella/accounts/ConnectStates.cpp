/*
 * Holds what the connect sheet, its bar and its two forms show, and leaves most choices to the
 * functions of ConnectRules. The states share a base that follows the model and passes its
 * snapshot, busy and client signals on as one changed signal. A form takes its provider and
 * account id, is prefilled once the model is known, and then sends its request through
 * ConnectOperations. The answer arrives in a callback that stores the error, or clears it and
 * emits done. ConnectParts offers the small lookups to the views as texts and numbers.
 */
#include "accounts/ConnectStates.h"

#include "accounts/ConnectOperations.h"
#include "model/AppModel.h"
#include "model/accounts/AccountColors.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QUrl>

namespace corvella::app {

// ---- shared ----

void ConnectStateBase::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &AppModel::snapshotChanged, this, &ConnectStateBase::changed);
        connect(model_, &AppModel::accountBusyChanged, this, &ConnectStateBase::changed);
        connect(model_, &AppModel::clientChanged, this, &ConnectStateBase::changed);
    }
    Q_EMIT changed();
}

bool ConnectStateBase::busy() const {
    return model_ && model_->accountBusy();
}

const std::optional<Snapshot>& ConnectStateBase::snapshot() const {
    // The function returns a reference, so the empty answer given without a model has to outlive
    // the call.
    static const std::optional<Snapshot> none;
    return model_ ? model_->snapshotValue() : none;
}

std::vector<MailAccount> ConnectStateBase::accounts() const {
    return snapshot() ? snapshot()->accounts : std::vector<MailAccount>{};
}

std::optional<MailAccount> ConnectStateBase::account(const QString& id) const {
    if (!model_ || id.isEmpty())
        return std::nullopt;
    return model_->mailAccount(id);
}

// ---- the sheet ----

void ConnectSheetState::setTarget(const QString& id) {
    // An id that cannot be read opens the chooser. The shown page does not move here: it changes
    // only with chooseFromTarget(), choose() or back().
    target_ = ConnectTarget::fromId(id).value_or(ConnectTarget::choosing());
    reconnecting_.reset();
    Q_EMIT changed();
}

QString ConnectSheetState::existingId() const {
    if (reconnecting_)
        return *reconnecting_;
    if (target_.kind != ConnectTarget::Kind::reconnect || !account(target_.accountId))
        return {};
    return target_.accountId;
}

bool ConnectSheetState::showsMetrics() const {
    // A missing model or defaults store counts as never connected, and a missing metrics object as
    // not available.
    const bool connected =
        model() && model()->platform().defaults &&
        model()->platform().defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false);
    const bool available = model() && model()->metricsObject() && model()->metricsObject()->available();
    return showsMetricsChoice(target_, chosen_, connected, snapshot(), available);
}

void ConnectSheetState::chooseFromTarget() {
    chosen_ = app::chooseFromTarget(target_, account(target_.accountId));
    // Must come before the next line: existingId() returns the held id while there is one, and
    // would hand back the old answer.
    reconnecting_.reset();
    // From here existingId() keeps this answer, even an empty one, when a later snapshot adds or
    // drops the account, so an open form does not switch between reconnecting and connecting anew.
    reconnecting_ = existingId();
    Q_EMIT changed();
}

void ConnectSheetState::choose(const QString& provider) {
    chosen_ = Provider::fromRawValue(provider);
    Q_EMIT changed();
}

void ConnectSheetState::back() {
    chosen_.reset();
    Q_EMIT changed();
}

// ---- the bar ----

void ConnectBarState::setHasBack(bool value) {
    if (hasBack_ == value)
        return;
    hasBack_ = value;
    Q_EMIT changed();
}

BarControl ConnectBarState::rule() const {
    return connectBarControl(snapshot(), hasBack_, busy());
}

QString ConnectBarState::control() const {
    switch (rule().kind) {
    case BarControl::Kind::cancelSignIn:
        return QStringLiteral("cancelSignIn");
    case BarControl::Kind::back:
        return QStringLiteral("back");
    case BarControl::Kind::close:
        break;
    }
    return QStringLiteral("close");
}

void ConnectBarState::cancelSignIn() {
    if (model() && model()->client())
        ConnectOperations::forModel(model())->cancelConnect();
}

// ---- the password form ----

void PasswordFormState::setProvider(const QString& raw) {
    form_.provider = Provider::fromRawValue(raw).value_or(Provider::imap);
    Q_EMIT changed();
}

void PasswordFormState::setExistingId(const QString& id) {
    existingId_ = id;
    // Finds nothing when the model is not set yet; prefill() repeats the lookup.
    form_.existing = account(id);
    Q_EMIT changed();
}

void PasswordFormState::setLabel(const QString& value) {
    // Names are cut only after prefill() has run, so a longer stored name is first shown whole. A
    // cut value is announced even if the stored label stays the same: when an 81st character is
    // typed after 80, the field has to read the 80 back.
    const QString kept = appeared_ ? capLabel(value) : value;
    if (kept == form_.label && kept == value)
        return;
    form_.label = kept;
    Q_EMIT changed();
}

void PasswordFormState::setColor(const QString& value) {
    if (form_.color == value)
        return;
    form_.color = value;
    Q_EMIT changed();
}

void PasswordFormState::setAddress(const QString& value) {
    if (form_.address == value)
        return;
    form_.address = value;
    error_.reset();
    Q_EMIT changed();
}

void PasswordFormState::setPassword(const QString& value) {
    if (form_.password == value)
        return;
    form_.password = value;
    error_.reset();
    Q_EMIT changed();
}

void PasswordFormState::setUsername(const QString& value) {
    if (form_.username == value)
        return;
    form_.username = value;
    Q_EMIT changed();
}

void PasswordFormState::editServer(const std::function<void(MailServer&)>& edit) {
    // Starts from the server in effect, so the first edit turns the guess into a stored server.
    // After a change to the IMAP port alone, the other guessed values are kept as they are, and a
    // new address no longer alters any of them.
    MailServer server = form_.effectiveServer();
    edit(server);
    form_.server = server;
    Q_EMIT changed();
}

void PasswordFormState::setImapHost(const QString& value) {
    editServer([&](MailServer& s) { s.imapHost = value; });
}
void PasswordFormState::setImapPort(int value) {
    editServer([&](MailServer& s) { s.imapPort = value; });
}
void PasswordFormState::setSmtpHost(const QString& value) {
    editServer([&](MailServer& s) { s.smtpHost = value; });
}
void PasswordFormState::setSmtpPort(int value) {
    editServer([&](MailServer& s) { s.smtpPort = value; });
}

void PasswordFormState::chooseSecurity(const QString& security) {
    // Replaces a port typed earlier: with 2525 in the field, choosing "tls" makes it 465. Both
    // values change in one edit, so the views hear of them together.
    editServer([&](MailServer& s) {
        s.smtpSecurity = security;
        s.smtpPort = portForSecurity(security);
    });
}

void PasswordFormState::setZohoPro(bool value) {
    // The region comes from the choice in effect, guessed or stored. Storing the pair ends the
    // guessing, so a later address no longer changes either half; setZohoRegion() does the same
    // the other way round.
    form_.zoho = ZohoChoice{value, form_.effectiveZoho().region};
    Q_EMIT changed();
}

void PasswordFormState::setZohoRegion(const QString& value) {
    form_.zoho = ZohoChoice{form_.effectiveZoho().pro, value};
    Q_EMIT changed();
}

QString PasswordFormState::waitingText() const {
    return passwordWaitingText(snapshot() ? snapshot()->phase : std::nullopt);
}

void PasswordFormState::prefill() {
    // Has to precede form_.prefill(), which fills the fields from this account or, without one,
    // proposes a colour.
    form_.existing = account(existingId_);
    form_.prefill(accounts());
    appeared_ = true;
    Q_EMIT changed();
}

void PasswordFormState::submit() {
    // Cleared and announced before the call, because progressItem() puts an error ahead of the
    // waiting line and an old one would hide it.
    error_.reset();
    Q_EMIT changed();
    const PasswordRequest request = form_.request(accounts());
    QPointer<PasswordFormState> self(this);
    // The answer may come after the form is gone: then nobody is told.
    ConnectOperations::forModel(model())->connect(request, [self](std::optional<QString> message) {
        if (!self)
            return;
        self->error_ = message;
        Q_EMIT self->changed();
        // No message means connected. done() comes last, after the error is cleared and announced,
        // since its receivers may take the form away.
        if (!message)
            Q_EMIT self->done();
    });
}

// ---- the browser form ----

void BrowserFormState::setProvider(const QString& raw) {
    // An unknown text becomes Gmail, not imap as in the password form, in line with
    // browserCommand(), which sends everything but Outlook to the Gmail command.
    provider_ = Provider::fromRawValue(raw).value_or(Provider::gmail);
    Q_EMIT changed();
}

void BrowserFormState::setExistingId(const QString& id) {
    existingId_ = id;
    existing_ = account(id);
    Q_EMIT changed();
}

void BrowserFormState::setLabel(const QString& value) {
    const QString kept = appeared_ ? capLabel(value) : value;
    if (kept == label_ && kept == value)
        return;
    label_ = kept;
    Q_EMIT changed();
}

void BrowserFormState::setColor(const QString& value) {
    if (color_ == value)
        return;
    color_ = value;
    Q_EMIT changed();
}

QString BrowserFormState::suggestedLabel() const {
    // This form has no address to work from, so the provider's suggestion is asked with an empty
    // one.
    return existing_ ? existing_->name : provider_.suggestedLabel(QString(), accounts());
}

QString BrowserFormState::waitingText() const {
    return browserWaitingText(snapshot() ? snapshot()->phase : std::nullopt);
}

void BrowserFormState::prefill() {
    existing_ = account(existingId_);
    label_ = existing_ ? existing_->name : QString();
    color_ = existing_ ? existing_->color : nextAccountColor(accounts());
    appeared_ = true;
    Q_EMIT changed();
}

void BrowserFormState::signIn() {
    error_.reset();
    Q_EMIT changed();
    const QJsonObject arguments = browserArguments(label_, color_, suggestedLabel(), existing_);
    // The person may take long in the browser and close the form meanwhile; this pointer then
    // turns null and the answer is dropped.
    QPointer<BrowserFormState> self(this);
    ConnectOperations::forModel(model())->runConnect(browserCommand(provider_), arguments, provider_,
                                                     !existing_, [self](std::optional<QString> message) {
                                                         if (!self)
                                                             return;
                                                         self->error_ = message;
                                                         Q_EMIT self->changed();
                                                         if (!message)
                                                             Q_EMIT self->done();
                                                     });
}

// ---- the parts ----

namespace {
Provider providerOf(const QString& raw) {
    return Provider::fromRawValue(raw).value_or(Provider::imap);
}
} // namespace

QVariantList ConnectParts::gridRows() {
    QVariantList rows;
    for (const auto& row : Provider::gridRows()) {
        QStringList names;
        for (Provider p : row)
            names << p.rawValue();
        // Wrapped as a single value, so that each row stays a list of its own inside the result.
        rows << QVariant(names);
    }
    return rows;
}

QString ConnectParts::title(const QString& provider) {
    return providerOf(provider).title();
}
QString ConnectParts::connectTitle(const QString& provider) {
    return providerOf(provider).connectTitle();
}
QString ConnectParts::tileSubtitle(const QString& provider) {
    return app::tileSubtitle(providerOf(provider));
}
QString ConnectParts::helpText(const QString& provider) {
    return providerOf(provider).passwordHelp().text;
}
QString ConnectParts::helpLink(const QString& provider) {
    return providerOf(provider).passwordHelp().link.value_or(QString());
}

QString ConnectParts::googleLink(const QString& which) {
    // Any other text, misspelt ones included, gets the app-password help page.
    const char* key = which == QLatin1String("appPasswords")  ? helpLinks::googleAppPasswords
                      : which == QLatin1String("twoStepHelp") ? helpLinks::googleTwoStepHelp
                                                              : helpLinks::googleAppPasswordHelp;
    return helpLinks::link(key).value_or(QString());
}

QString ConnectParts::colorTitle(const QString& name) {
    return accountColorTitle(name);
}
QString ConnectParts::swatchColor(const QString& name, bool dark) {
    const AccountColorPair pair = accountColorPair(name);
    return dark ? pair.dark : pair.light;
}
QString ConnectParts::portText(int port) {
    return app::portText(port);
}
int ConnectParts::readPort(const QString& text) {
    // -1 marks text that is no port, since 0 is a value readPort() accepts. The cast loses nothing
    // because ports end at 65,535.
    return int(app::readPort(text).value_or(-1));
}
QString ConnectParts::gmailHint(const QString& address) {
    return gmailAccountHint(address);
}
QString ConnectParts::progressItem(const QString& error, bool busy) {
    // The views pass plain text, so an empty one stands for no error: empty with busy true gives
    // "waiting", any sentence gives "error".
    switch (app::progressItem(error.isEmpty() ? std::nullopt : std::optional<QString>(error), busy)) {
    case ProgressItem::error:
        return QStringLiteral("error");
    case ProgressItem::waiting:
        return QStringLiteral("waiting");
    case ProgressItem::nothing:
        break;
    }
    return QStringLiteral("nothing");
}

bool ConnectParts::openLink(AppModel* model, const QString& address) {
    // helpLink() and googleLink() answer an absent link with an empty text, which is turned down
    // here without opening anything.
    if (!model || !model->platform().workspace || address.isEmpty())
        return false;
    return model->platform().workspace->openUrl(QUrl(address));
}

} // namespace corvella::app
