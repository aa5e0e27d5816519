/*
 * Fills one compose pane when it starts, holds its fields while the user edits, and turns them
 * into one request when it sends. start() picks the account and then runs the prepared mail, the
 * returned send, the forward and the message files in that order, each step calling the next once
 * it has finished. Most setters skip an equal value and otherwise emit changed(), on which the
 * derived texts and flags are read again. Engine answers may come after the pane has gone, so
 * callbacks check a QPointer to it, and the downloads also check a shared flag that cleanUp()
 * sets. Staged files are taken back on clean-up unless a send is under way or done.
 */
#include "composer/NewMailState.h"

#include "composer/NewMailRules.h"
#include "model/AppModel.h"
#include "model/accounts/AccountColors.h"
#include "model/mail/LaterChoices.h"
#include "model/session/AIRecords.h"
#include "model/session/Commands.h"
#include "model/session/Contacts.h"
#include "model/tasks/TaskStore.h"
#include "model/text/SendTexts.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QUuid>
#include <algorithm>

namespace corvella::app {

namespace {

const QString visualEditorKey = QStringLiteral("compose.visual");
const QString preparedGone = QStringLiteral("Este e-mail preparado não está mais disponível.");
const QString forwardFilesFailed =
    QStringLiteral("Não foi possível baixar os anexos da mensagem. O texto vai encaminhado sem eles.");
const QString forwardSkipped = QStringLiteral("Ficaram de fora (grandes demais ou tipo bloqueado): ");
const QString messageFilesFailed = QStringLiteral(
    "Não foi possível preparar os anexos selecionados. Tente novamente ou escolha continuar sem eles.");
const QString messageFilesRefused =
    QStringLiteral("Não foi possível incluir os anexos selecionados. Tipo ou tamanho não permitido: ");

// The model's records hold std::vector while the pane's fields are QStringList; this and
// vectorOf() convert on the way in and on the way out.
QStringList listOf(const std::vector<QString>& texts) {
    return QStringList(texts.begin(), texts.end());
}

std::vector<QString> vectorOf(const QStringList& list) {
    return std::vector<QString>(list.begin(), list.end());
}

// Takes the files back from the engine one after the other, ignoring failures; the model is the
// context, so this goes on after the pane has closed.
void unstageAll(EngineClient client, QPointer<AppModel> context, std::vector<StagedFile> files,
                std::function<void()> then) {
    // An empty list or a model that has gone ends the chain, and `then` still runs here, so a
    // caller with nothing to take back needs no case of its own.
    if (files.empty() || !context) {
        if (then)
            then();
        return;
    }
    // The id is copied out first, because erasing the front element would leave a reference to it
    // dangling.
    const QString id = files.front().id;
    files.erase(files.begin());
    // The rest of the list moves into the callback, which has to be mutable to move it on again.
    // Three files make three engine calls, and the fourth entry finds the list empty and runs
    // `then`.
    client.call(command::mail_attachment_unstage(), {{QStringLiteral("id"), id}}, context.data(),
                [client, context, files = std::move(files), then = std::move(then)](CallResult) mutable {
                    unstageAll(client, context, std::move(files), std::move(then));
                });
}

} // namespace

// Only reads the editor setting and connects signals; start() does the filling. The client is
// dereferenced here, so the model must already have one. client_ is declared before attachments_
// and so is ready when the list is built from it.
NewMailState::NewMailState(AppModel& model, ComposeSeed seed, QObject* parent)
    : QObject(parent), model_(&model), seed_(std::move(seed)), client_(*model.client()),
      attachments_(std::make_unique<StagedAttachments>(client_)) {
    readVisualEditor();
    // A new send time or reminder is a change of the pane; any change of the pane may move the day
    // the chips name.
    connect(&later_, &ComposeLaterControls::changed, this, &NewMailState::touch);
    connect(this, &NewMailState::changed, &later_, &ComposeLaterControls::textsChanged);
    if (const UserDefaults* defaults = model.platform().defaults)
        connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == visualEditorKey)
                readVisualEditor();
        });
    connect(attachments_.get(), &StagedAttachments::filesChanged, this, &NewMailState::changed);
    connect(attachments_.get(), &StagedAttachments::addingChanged, this, &NewMailState::changed);
}

// The visual editor is the default when the model, the defaults or the key is missing. The
// comparison keeps visualEditorChanged() for real switches, since it makes an open pane swap
// editors.
void NewMailState::readVisualEditor() {
    const UserDefaults* defaults = model_ ? model_->platform().defaults : nullptr;
    const bool visual = defaults ? defaults->flag(visualEditorKey, true) : true;
    if (visual == visualEditor_)
        return;
    visualEditor_ = visual;
    Q_EMIT visualEditorChanged();
}

void NewMailState::loadContacts() {
    if (!model_)
        return;
    QPointer<NewMailState> self(this);
    model_->contacts([self](std::vector<Contact> list) {
        if (!self)
            return;
        QVariantList maps = contactMaps(list);
        // An equal list is dropped, so the recipient fields do not read everything again for
        // nothing.
        if (maps == self->contacts_)
            return;
        self->contacts_ = std::move(maps);
        Q_EMIT self->contactsChanged();
    });
}

// Covers a pane destroyed without a call to cleanUp(); after an earlier call the flag is set and
// nothing is left to do.
NewMailState::~NewMailState() {
    if (!*gone_)
        cleanUp();
}

// The platform's clock comes before the system's. The later controls and the reminder in request()
// both take their time from here, so they reckon from the same clock.
QDateTime NewMailState::now() const {
    if (model_ && model_->platform().clock)
        return model_->platform().clock->now();
    return QDateTime::currentDateTime();
}

// An id counts only when the current snapshot lists it. Without an id, a model or a snapshot there
// is no answer, and start() falls back to the first account.
std::optional<QString> NewMailState::knownAccountId(const std::optional<QString>& id) const {
    if (!id || !model_ || !model_->snapshotValue())
        return std::nullopt;
    for (const auto& a : model_->snapshotValue()->accounts)
        if (a.id == *id)
            return id;
    return std::nullopt;
}

// A value here implies that model_ is set, which is why footerText(), footerIsError() and
// canSend() use model_ after it with no check of their own. Keep that if you add another way to
// find the account.
std::optional<MailAccount> NewMailState::account() const {
    if (!model_ || from_.isEmpty())
        return std::nullopt;
    return model_->mailAccount(from_);
}

// The seed decides, not prepared_, so the title is already the prepared one while that mail is
// still being opened.
QString NewMailState::title() const {
    return NewMailRules::title(seed_.preparedId.has_value(), subject_);
}

// The alias belongs to the old account, so it goes in the same step. Choosing the current account
// again returns early and keeps the alias.
void NewMailState::setFrom(const QString& accountId) {
    if (accountId == from_)
        return;
    from_ = accountId;
    fromAlias_.reset();
    touch();
}

// An empty text is stored as no alias, so the account's own address has a single form and the
// comparison below can tell whether anything changed.
void NewMailState::setFromAliasText(const QString& alias) {
    const std::optional<QString> next = alias.isEmpty() ? std::nullopt : std::optional(alias);
    if (next == fromAlias_)
        return;
    fromAlias_ = next;
    touch();
}

void NewMailState::setFromAliasValue(const QVariant& alias) {
    setFromAliasText(alias.isNull() || !alias.isValid() ? QString() : alias.toString());
}

QVariantMap NewMailState::fromAccount() const {
    const auto a = account();
    if (!a)
        return {};
    return {{QStringLiteral("id"), a->id},
            {QStringLiteral("name"), a->name},
            {QStringLiteral("address"), a->address}};
}

QVariantList NewMailState::accounts() const {
    QVariantList out;
    if (!model_ || !model_->snapshotValue())
        return out;
    for (const auto& a : model_->snapshotValue()->accounts)
        out.append(QVariantMap{{QStringLiteral("id"), a.id},
                               {QStringLiteral("label"), a.name + QStringLiteral(" · ") + a.address}});
    return out;
}

QVariantList NewMailState::aliasChoices() const {
    QVariantList out;
    if (!model_ || !account())
        return out;
    for (const auto& alias : model_->aliases(from_))
        out.append(
            QVariantMap{{QStringLiteral("address"), alias.address},
                        {QStringLiteral("label"),
                         alias.name.isEmpty() ? alias.address
                                              : alias.name + QStringLiteral(" <") + alias.address + u'>'}});
    return out;
}

void NewMailState::setTo(const QStringList& list) {
    if (list == to_)
        return;
    to_ = list;
    error_.reset(); // a change of recipients clears the last failure
    touch();
}

void NewMailState::setCc(const QStringList& list) {
    if (list == cc_)
        return;
    cc_ = list;
    error_.reset();
    touch();
}

void NewMailState::setBcc(const QStringList& list) {
    if (list == bcc_)
        return;
    bcc_ = list;
    error_.reset();
    touch();
}

void NewMailState::setShowCopies(bool show) {
    if (show == showCopies_)
        return;
    showCopies_ = show;
    touch();
}

void NewMailState::setSubject(const QString& subject) {
    if (subject == subject_)
        return;
    subject_ = subject;
    touch();
}

// The body property listens to bodyChanged(), while hasContent and canSend listen to changed(), so
// both signals are needed. Code that assigned body_ directly would leave the editor showing the
// old text.
void NewMailState::setBody(const QString& body) {
    if (body == body_)
        return;
    body_ = body;
    Q_EMIT bodyChanged();
    touch();
}

void NewMailState::setError(std::optional<QString> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    touch();
}

void NewMailState::setLoadingForward(bool loading) {
    if (loading == loadingForward_)
        return;
    loadingForward_ = loading;
    touch();
}

// An error comes before the reason sending is blocked, and that before the plain address line.
// footerIsError() tests the same two cases, so a new one belongs in both.
QString NewMailState::footerText() const {
    if (error_)
        return *error_;
    if (const auto a = account()) {
        if (const auto reason = model_->sendBlockedReason(*a))
            return *reason;
        return QStringLiteral("Sai por ") + a->address;
    }
    return QString();
}

bool NewMailState::footerIsError() const {
    if (error_)
        return true;
    const auto a = account();
    return a && model_->sendBlockedReason(*a).has_value();
}

// The aggregate is filled by position and must follow the order of Content's fields. prepared_ is
// set only once the mail has opened, so until then the pane is judged by its fields.
bool NewMailState::hasContent() const {
    return NewMailRules::hasContent(
        {sent_, prepared_.has_value(), to_, cc_, bcc_, subject_, body_, int(attachments_->files().size())});
}

// Filled by position like hasContent(). Many of Sendable's fields are bool, so two swapped values
// would still compile and block sending for the wrong reason.
bool NewMailState::canSend() const {
    const auto a = account();
    return NewMailRules::canSend({a.has_value(), sending_, imageBusy_, a && model_->sendBlockedReason(*a),
                                  !to_.isEmpty(), attachments_->adding(), loadingForward_,
                                  sourceAttachmentError_.has_value(), body_, forwarded_.has_value()});
}

// Stricter than canSend() in one way only: it looks at the user's additions and the send, not at a
// forward's download, so files can be picked while that one runs.
bool NewMailState::attachEnabled() const {
    return !sending_ && attachments_->adding() == 0;
}

void NewMailState::setConfirmClose(bool confirm) {
    if (confirm == confirmClose_)
        return;
    confirmClose_ = confirm;
    touch();
}

QString NewMailState::sendLabel() const {
    const auto a = account();
    return NewMailRules::sendLabel(later().sendAt.has_value(), a ? std::optional(a->name) : std::nullopt);
}

QString NewMailState::accountColor() const {
    const auto a = account();
    return accountColorPair(a ? a->color : QString()).light;
}

QString NewMailState::accountDarkColor() const {
    const auto a = account();
    return accountColorPair(a ? a->color : QString()).dark;
}

void NewMailState::setWithSignature(bool on) {
    if (on == withSignature_)
        return;
    withSignature_ = on;
    touch();
}

// Leaves the withSignature_ switch out, so the text can be read while the signature is off.
// signature() below obeys the switch and is the one that reaches the sent body.
QString NewMailState::signatureText() const {
    if (!model_)
        return QString();
    const auto s = model_->signature(from_, fromAlias_);
    return s ? s->text : QString();
}

std::optional<QString> NewMailState::signature() const {
    if (!withSignature_ || !model_)
        return std::nullopt;
    const auto s = model_->signature(from_, fromAlias_);
    return s ? std::optional(s->text) : std::nullopt;
}

// While this is set, canSend() and closeEnabled() are both false, so whoever sets it must clear it
// when the image work ends, also after a failure.
void NewMailState::setImageBusy(bool busy) {
    if (busy == imageBusy_)
        return;
    imageBusy_ = busy;
    touch();
}

std::optional<QString> NewMailState::firstAddressee() const {
    return NewMailRules::firstAddressee(to_);
}

// Files the engine staged for this pane (a prepared mail's, a taken-back send's, a forward's) join
// the list. The list object stays the same, so a file the user is adding meanwhile lands in it when
// its staging answers, and whatever is listed is unstaged if the pane is thrown away; a new list
// would leave that file's answer nowhere to go and its staged copy with nobody to take it back.
void NewMailState::takeStagedFiles(const std::vector<StagedFile>& files) {
    // Files are matched by id: with a and b listed and b and c arriving, only c is appended.
    std::vector<StagedFile> fresh;
    for (const auto& file : files) {
        const auto& listed = attachments_->files();
        const bool known =
            std::any_of(listed.begin(), listed.end(), [&](const StagedFile& f) { return f.id == file.id; });
        if (!known)
            fresh.push_back(file);
    }
    attachments_->append(fresh);
    // The paths that bring files set other fields directly: one notice covers them all.
    touch();
}

// ---- start ----

void NewMailState::start(std::function<void()> done) {
    // With no accounts from_ stays empty, account() finds nothing and canSend() is false.
    if (const auto known = knownAccountId(seed_.accountId))
        from_ = *known;
    else if (model_ && model_->snapshotValue() && !model_->snapshotValue()->accounts.empty())
        from_ = model_->snapshotValue()->accounts.front().id;
    else
        from_.clear();
    touch();

    // The steps are built from last to first because each captures the one it calls next; they run
    // as returned, forward, files, drafts. A later step overwrites what an earlier one set, as a
    // forward does with account and subject. Each step stops when the pane has gone, and then
    // `done` is not called.
    QPointer<NewMailState> self(this);
    auto drafts = [self, done] {
        if (!self)
            return;
        // Neither is awaited: the recipient fields complete once the contacts come, and the server
        // drafts are asked for again only after their pause.
        self->loadContacts();
        if (self->model_)
            self->model_->refreshRemoteDrafts();
        if (done)
            done();
    };
    auto files = [self, drafts] {
        if (!self)
            return;
        if (self->seed_.attachmentSource)
            self->loadMessageAttachments(*self->seed_.attachmentSource, drafts);
        else
            drafts();
    };
    auto forward = [self, files] {
        if (!self)
            return;
        // The forward is looked up by the seed's id. When there is none to take, the pane goes on
        // with the fields it has.
        const auto taken =
            self->seed_.forward && self->model_ ? self->model_->takeForward(self->seed_.id) : std::nullopt;
        if (taken)
            self->applyForward(*taken, files);
        else
            files();
    };
    auto returned = [self, forward] {
        if (!self)
            return;
        // Taking over a returned send needs no engine call, so forward() simply follows it.
        if (self->seed_.returned && self->model_)
            if (const auto mail = self->model_->takeReturnedMail(self->seed_.id))
                self->adoptReturned(*mail);
        forward();
    };
    // With nothing to fetch, the whole chain runs inside this call, and `done` may be called
    // before start() returns.
    if (seed_.preparedId)
        openPrepared(*seed_.preparedId, returned);
    else
        returned();
}

void NewMailState::openPrepared(const QString& id, std::function<void()> then) {
    QPointer<NewMailState> self(this);
    client_.call(command::mail_prepared_open(), {{QStringLiteral("id"), id}}, this,
                 [self, then](CallResult reply) {
                     // A null answer (the mail is gone) does not decode either.
                     const auto mail = reply ? decodePreparedMail(*reply)
                                             : Decoded<PreparedMail>(std::unexpected(DecodeError{}));
                     if (!mail) {
                         self->setError(preparedGone);
                     } else {
                         const PreparedMail& p = *mail;
                         // From here hasContent() is false, so closing does not ask, and request()
                         // carries the prepared mail's id.
                         self->prepared_ = p;
                         self->from_ = p.accountId;
                         self->to_ = listOf(p.to);
                         self->cc_ = listOf(p.cc);
                         self->showCopies_ = !p.cc.empty();
                         self->subject_ = p.subject;
                         // Goes through the setter for its bodyChanged(); the fields assigned
                         // directly above are announced by the touch() in takeStagedFiles().
                         self->setBody(p.body);
                         self->takeStagedFiles(p.attachments);
                         // Its recipients came with it: the keys go to the text.
                         Q_EMIT self->focusBodyRequested();
                     }
                     // Runs after a failure too, so the contacts and drafts still load into a pane
                     // that shows the error.
                     then();
                 });
}

// Sets account and alias directly, since setFrom() would drop the alias the mail was sent with.
void NewMailState::adoptReturned(const ReturnedSend& returned) {
    from_ = returned.accountId;
    fromAlias_ = returned.from;
    to_ = listOf(returned.to);
    cc_ = listOf(returned.cc);
    bcc_ = listOf(returned.bcc);
    showCopies_ = !returned.cc.empty() || !returned.bcc.empty();
    subject_ = returned.subject;
    setBody(returned.body);
    withSignature_ = false; // the body came back with its signature
    // composedBody() would otherwise add a forwarded text after the returned body.
    forwarded_.reset();
    takeStagedFiles(returned.attachments);
    Q_EMIT focusBodyRequested();
}

void NewMailState::applyForward(const ForwardSeed& forward, std::function<void()> then) {
    from_ = forward.accountId;
    subject_ = forward.subject;
    forwarded_ = forward.quoted;
    // The subject and quoted text show at once, before the files are asked for.
    touch();
    if (!forward.hasAttachments)
        return then();
    // Keeps canSend() and closeEnabled() false until the answer comes, so the mail cannot leave
    // without files that are still on their way.
    setLoadingForward(true);
    QPointer<NewMailState> self(this);
    // The callback gets its own copies of the flag, the client and the model, because it may have
    // to hand files back when the pane's members no longer exist.
    const std::shared_ptr<bool> gone = gone_;
    const EngineClient client = client_;
    const QPointer<AppModel> model = model_;
    // The model is the context: copies that arrive after the pane closed are taken back.
    client_.call(
        command::mail_forward_files(),
        {{QStringLiteral("accountId"), forward.accountId}, {QStringLiteral("messageId"), forward.messageId}},
        model_.data(), [self, gone, client, model, then](CallResult reply) {
            const auto files =
                reply ? decodeForwardFiles(*reply) : Decoded<ForwardFiles>(std::unexpected(DecodeError{}));
            // The flag covers a pane that was cleaned up but still lives, the pointer one that was
            // destroyed. Either way the arrived files go back and the chain ends.
            if (*gone || !self) {
                if (files)
                    unstageAll(client, model, files->attachments, {});
                return;
            }
            // A failure is only shown: canSend() does not look at error_, so the text can still go
            // out without the files.
            if (!files) {
                self->setError(forwardFilesFailed);
            } else {
                self->takeStagedFiles(files->attachments);
                // Some files may arrive while others are left out. With a.pdf and b.zip skipped
                // and a Portuguese locale, the message ends in "a.pdf e b.zip."
                if (!files->skipped.empty())
                    self->setError(forwardSkipped + NewMailRules::skippedList(listOf(files->skipped)) + u'.');
            }
            // Must come before then(): the next step may be loadMessageAttachments(), which gives
            // up at once while loadingForward_ is true.
            self->setLoadingForward(false);
            then();
        });
}

void NewMailState::loadMessageAttachments(const AttachmentMailSeed& source, std::function<void()> then) {
    // One download at a time. A second request is dropped, but its `then` still runs so that a
    // waiting chain does not stall.
    if (loadingForward_) {
        if (then)
            then();
        return;
    }
    setLoadingForward(true);
    QPointer<NewMailState> self(this);
    const std::shared_ptr<bool> gone = gone_;
    // Each download has its own flag, and retryCancelled_ points to the latest, which cleanUp()
    // sets along with gone_.
    const auto cancelled = std::make_shared<bool>(false);
    retryCancelled_ = cancelled;
    const EngineClient client = client_;
    const QPointer<AppModel> model = model_;
    QJsonArray sections;
    // The sections limit the request to the chosen files; applyForward() sends the same command
    // without them.
    for (const auto& s : source.sections)
        sections.append(s);
    client_.call(command::mail_forward_files(),
                 {{QStringLiteral("accountId"), source.accountId},
                  {QStringLiteral("messageId"), source.messageId},
                  {QStringLiteral("sections"), sections}},
                 model_.data(), [self, gone, cancelled, client, model, then](CallResult reply) {
                     const auto files = reply ? decodeForwardFiles(*reply)
                                              : Decoded<ForwardFiles>(std::unexpected(DecodeError{}));
                     // Every outcome ends here. `then` is null on a retry, and both calls are left
                     // out once the pane has been destroyed.
                     auto finish = [self, then] {
                         if (self && self->onMessageFilesDone)
                             self->onMessageFilesDone();
                         if (self && then)
                             then();
                     };
                     // Worked out once and captured by value, so the unstaging below reports by
                     // the state at the time of the answer.
                     const bool stopped = *gone || *cancelled || !self;
                     if (!files) {
                         if (!stopped) {
                             // Unlike error_, this one blocks canSend() until a retry succeeds or
                             // the user chooses to continue without the files.
                             self->sourceAttachmentError_ = messageFilesFailed;
                             self->setLoadingForward(false);
                             self->touch();
                         }
                         return finish();
                     }
                     // With three files chosen and one refused, the two that arrived are unstaged
                     // and the message names the refused one. A stopped download takes the same
                     // path but sets no message.
                     if (!files->skipped.empty() || stopped) {
                         // All or nothing: what did arrive goes back.
                         const QStringList skipped = listOf(files->skipped);
                         // loadingForward_ stays set until the last file has been taken back, so a
                         // retry cannot start in the middle.
                         unstageAll(client, model, files->attachments, [self, stopped, skipped, finish] {
                             if (!stopped && self) {
                                 self->sourceAttachmentError_ =
                                     messageFilesRefused + skipped.join(QStringLiteral(", ")) + u'.';
                                 self->setLoadingForward(false);
                                 self->touch();
                             }
                             finish();
                         });
                         return;
                     }
                     // A failed or refused attempt adds nothing to the list, so a retry after it
                     // does not list files twice.
                     self->attachments_->append(files->attachments);
                     self->sourceAttachmentError_.reset();
                     self->setLoadingForward(false);
                     self->touch();
                     finish();
                 });
}

// Passes no `then`: the chain from start() already went on after the first attempt, and running it
// again would load contacts and drafts twice.
void NewMailState::retryMessageAttachments() {
    if (seed_.attachmentSource)
        loadMessageAttachments(*seed_.attachmentSource, nullptr);
}

// None of the chosen files were listed after the failure, so clearing the message is enough to let
// the mail go without them.
void NewMailState::continueWithoutAttachments() {
    if (!sourceAttachmentError_)
        return;
    sourceAttachmentError_.reset();
    touch();
}

// ---- editing ----

void NewMailState::requestClose() {
    // With content, only the question is raised and the pane stays open until discard() is called.
    if (hasContent())
        setConfirmClose(true);
    else
        discard();
}

void NewMailState::discard() {
    setConfirmClose(false);
    if (!prepared_)
        attachments_->discardAll();
    Q_EMIT closed();
}

void NewMailState::insertTemplate(const QString& text) {
    // A blank body is replaced, so the template does not start below empty lines; otherwise it
    // follows the text after a blank line.
    setBody(body_.trimmed().isEmpty() ? text : body_ + QStringLiteral("\n\n") + text);
}

void NewMailState::adoptRemoteDraft(const RemoteDraft& draft) {
    from_ = draft.accountId;
    to_ = draft.to;
    cc_ = draft.cc;
    // The copy fields may be opened by a draft but are not closed by one, so a row the user opened
    // stays in view.
    showCopies_ = showCopies_ || !draft.cc.isEmpty();
    subject_ = draft.subject;
    setBody(draft.body);
    // Remembered until the send, which uses it to remove the draft from the server.
    adopted_ = draft;
    if (model_)
        model_->markDraftUsed(draft);
    touch();
}

void NewMailState::adoptRemoteDraftId(const QString& id) {
    if (!model_)
        return;
    for (const auto& draft : model_->offeredRemoteDrafts())
        if (draft.id() == id)
            return adoptRemoteDraft(draft);
}

void NewMailState::finishRewriteWith(bool ok, const QString& value) {
    if (ok)
        finishRewrite(value);
    else
        finishRewrite(std::unexpected(textErrorMessage(value)));
}

void NewMailState::startRewrite() {
    rewriting_ = true;
    rewriteError_.reset();
    touch();
}

void NewMailState::finishRewrite(const std::expected<QString, QString>& result) {
    rewriting_ = false;
    if (!result) {
        rewriteError_ = result.error();
    } else {
        // Must be saved before setBody() replaces it; having a saved text is also what turns
        // rewriteSuggested() on. After A is rewritten to B and then to C, undo gives B. A failed
        // rewrite leaves the body and the saved text as they were.
        beforeRewrite_ = body_;
        setBody(*result);
    }
    touch();
}

// Puts the whole saved text back, so edits made since the rewrite go with it. With nothing saved
// the body stays.
void NewMailState::undoRewrite() {
    if (beforeRewrite_)
        setBody(*beforeRewrite_);
    beforeRewrite_.reset();
    touch();
}

void NewMailState::keepRewrite() {
    beforeRewrite_.reset();
    touch();
}

void NewMailState::cleanUp() {
    // The view and the destructor can both get here; the flag makes the second call do nothing.
    if (*gone_)
        return;
    *gone_ = true;
    // Callbacks hold these flags through shared pointers, so they can read them even after the
    // pane has been destroyed.
    if (retryCancelled_)
        *retryCancelled_ = true;
    // A send under way (its answer, or the removal of the server draft after it, still awaited) may
    // already own the staged copies: taking them back would leave it without its files.
    if (!sent_ && !sending_)
        attachments_->discardAll();
}

// ---- sending ----

QString NewMailState::composedBody() const {
    return NewMailRules::composedBody(body_, signature(), forwarded_);
}

// Built from the current fields on each call, without changing them. accountId names the account
// and `from` the alias, which is empty for the account's own address.
NewMailRequest NewMailState::request(const QString& operationId) const {
    NewMailRequest r;
    r.operationId = operationId;
    r.accountId = from_;
    r.to = vectorOf(to_);
    r.cc = vectorOf(cc_);
    r.bcc = vectorOf(bcc_);
    // The same trim as in the title and content rules, so a subject of only spaces goes out empty.
    r.subject = NewMailRules::trimSpacesAndTabs(subject_);
    r.body = composedBody();
    r.attachments = attachments_->ids();
    if (prepared_)
        r.preparedId = prepared_->id;
    r.sendAt = later().sendAtText();
    r.remindAt = later().remindAtText(now());
    r.from = fromAlias_;
    return r;
}

void NewMailState::send() {
    // sending_ makes canSend() false, so a second press during a send ends here.
    if (!canSend() || !account())
        return;
    sending_ = true;
    error_.reset();
    touch();
    // Every attempt gets a new operation id, also after a failure. The request is taken once, so
    // edits made while the answer is awaited are not part of it.
    const NewMailRequest r = request(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
    QPointer<NewMailState> self(this);
    model_->sendNew(r, [self](std::expected<QString, OperationFailure> result) {
        if (!self)
            return;
        if (!result) {
            // The fields and staged files stay as they are, so the user can try again. A failure
            // without a command code is worded as storage_failed.
            self->error_ =
                sendErrorMessage(result.error().commandCode().value_or(QStringLiteral("storage_failed")));
            self->sending_ = false;
            self->touch();
            return;
        }
        const QString opened = *result;
        auto finish = [self, opened] {
            if (!self)
                return;
            // The send now uses the staged files: they leave the list without being unstaged.
            self->attachments_->setFiles({});
            self->attachments_->setError(std::nullopt);
            // Set after the list is emptied. From here hasContent() is false and cleanUp() leaves
            // the staged copies to the send.
            self->sent_ = true;
            // Handed to the model before closed() is emitted, while the pane is still sure to
            // exist.
            if (self->model_)
                self->model_->setOpenRequest(opened);
            auto close = [self] {
                if (!self)
                    return;
                Q_EMIT self->closed();
                self->sending_ = false;
                self->touch();
            };
            // The sent prepared mail's pane first asks for the task list again and closes when
            // that is answered, whether it worked or not.
            if (self->prepared_ && self->model_)
                self->model_->tasks().send(command::task_list(), {}, [close](bool) { close(); });
            else
                close();
        };
        // A server draft taken over leaves the server before the pane empties and closes.
        if (self->adopted_ && self->model_)
            self->model_->removeRemoteDraft(*self->adopted_, finish);
        else
            finish();
    });
}

} // namespace corvella::app
