/*
 * Holds the state of one reply under an open conversation and turns it into a send request. Edits
 * from either editor meet in the draft's body, and a change there refreshes the rich editor,
 * clears the shown error and raises `changed`, the signal that the views' derived values hang on.
 * Recipients, subject and signature are worked out on reading, from the user's override if there
 * is one and otherwise from the conversation or the account. Sending settles the rich editor,
 * flushes the draft, hands over the request and empties the composer on success. Writing help,
 * quick replies and contacts answer through callbacks that hold a QPointer, since the composer may
 * be gone by then.
 */
#include "composer/ReplyComposerState.h"

#include "composer/RemoteDraftTexts.h"
#include "model/accounts/AccountColors.h"
#include "model/compose/ReplyRules.h"
#include "model/text/SendTexts.h"

#include <QPointer>
#include <QUuid>

namespace corvella::app {

using namespace ReplyComposerRules;

// `messages`, `blockedReason` and `send` are called without a check, so the caller must supply
// them; an empty std::function would throw. The other services are tested before use and may be
// left out. `draft_` reads `account_` and `conversation_` rather than the moved-from parameters,
// which works because the header declares those members before it.
ReplyComposerState::ReplyComposerState(EngineClient client, Clock& clock, TimerSource& timers,
                                       MailAccount account, Conversation conversation, ReplyServices services,
                                       QObject* parent)
    : QObject(parent), client_(client), account_(std::move(account)), conversation_(std::move(conversation)),
      services_(std::move(services)),
      draft_(std::make_unique<ReplyDraft>(client, clock, timers, account_.id, conversation_.threadId)),
      rich_(std::make_unique<RichText>()) {
    attach(std::make_unique<StagedAttachments>(client_));
    rich_->setClient(client_);
    // A new send time or reminder is a change of the composer; any change of the composer may move
    // the day the chips name.
    connect(&later_, &ComposeLaterControls::changed, this, &ReplyComposerState::changed);
    connect(this, &ReplyComposerState::changed, &later_, &ComposeLaterControls::textsChanged);
    connect(draft_.get(), &ReplyDraft::bodyChanged, this, [this] {
        // The rich editor shows the body whichever editor wrote it; its own writes come back to it
        // without a rebuild.
        rich_->setMarkup(draft_->body());
        setError(std::nullopt);
        Q_EMIT bodyChanged();
        Q_EMIT changed();
    });
    // Only the editor in use writes the body: a hidden rich editor's markup is never taken.
    connect(rich_.get(), &RichText::markupChanged, this, [this] {
        // The comparison ends the round trip: a body set elsewhere goes into the rich editor
        // through setMarkup, and without this test its markupChanged could write the same text
        // back.
        if (visualEditor_ && rich_->markup() != draft_->body())
            draft_->setBody(rich_->markup());
    });
    // A busy image is one of the inputs of sendBlock(), so the send button has to be read again
    // when it starts or ends.
    connect(rich_.get(), &RichText::imageBusyChanged, this, &ReplyComposerState::changed);
    // The braced list deduces one pointer type, so a signal with a different signature can't join
    // it. bodyChanged is left out because its own handler above already raises `changed`.
    for (auto signal : {&ReplyDraft::modeChanged, &ReplyDraft::toChanged, &ReplyDraft::ccChanged,
                        &ReplyDraft::bccChanged, &ReplyDraft::subjectChanged, &ReplyDraft::statusChanged})
        connect(draft_.get(), signal, this, &ReplyComposerState::changed);
    // Runs after the connections above, because a switch to the plain editor settles the rich one,
    // and the markupChanged handler must be in place to carry that text into the body.
    readVisualEditor();
    if (services_.defaults)
        connect(services_.defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == QLatin1String("compose.visual"))
                readVisualEditor();
        });
}

ReplyComposerState::~ReplyComposerState() {
    // Keys typed in the rich editor and not yet written go into the draft's last save.
    settleRich();
}

void ReplyComposerState::settleRich() {
    if (visualEditor_)
        rich_->settleNow();
}

void ReplyComposerState::readVisualEditor() {
    // Without settings, or with the key unset, the rich editor is used. `visualEditor_` also
    // starts as true, so in that case the constructor's call returns without a signal.
    const bool visual =
        services_.defaults ? services_.defaults->flag(QStringLiteral("compose.visual"), true) : true;
    if (visual == visualEditor_)
        return;
    // What the rich editor holds and has not written yet reaches the body before its editor goes.
    settleRich();
    // Must come after settleRich(): once the flag is false, both settleRich() and the
    // markupChanged handler ignore the rich editor, and its unwritten keys would be lost.
    visualEditor_ = visual;
    Q_EMIT visualEditorChanged();
    Q_EMIT changed();
}

void ReplyComposerState::setFormatting(bool on) {
    if (on == formatting_)
        return;
    formatting_ = on;
    Q_EMIT changed();
}

// Files and the adding state feed sendBlock(), isOpen() and quickRepliesShown(), hence both
// signals are passed on. The connections belong to this one object, so a replacement has to come
// through here too.
void ReplyComposerState::attach(std::unique_ptr<StagedAttachments> attachments) {
    attachments_ = std::move(attachments);
    connect(attachments_.get(), &StagedAttachments::filesChanged, this, &ReplyComposerState::changed);
    connect(attachments_.get(), &StagedAttachments::addingChanged, this, &ReplyComposerState::changed);
}

// A list set in the draft wins even when it is empty: a cleared field stays cleared. With no list
// set, the recipients follow the messages and the mode, so switching between reply and reply-all
// changes them.
std::vector<QString> ReplyComposerState::effectiveTo() const {
    if (const auto& to = draft_->to())
        return {to->begin(), to->end()};
    return replyRecipients(services_.messages(), account_.address, draft_->mode()).to;
}

std::vector<QString> ReplyComposerState::effectiveCc() const {
    if (const auto& cc = draft_->cc())
        return {cc->begin(), cc->end()};
    return replyRecipients(services_.messages(), account_.address, draft_->mode()).cc;
}

QStringList ReplyComposerState::toList() const {
    const auto to = effectiveTo();
    return {to.begin(), to.end()};
}

QStringList ReplyComposerState::ccList() const {
    const auto cc = effectiveCc();
    return {cc.begin(), cc.end()};
}

// A subject the user emptied counts as set and stays empty; the derived one appears only while the
// draft has none.
QString ReplyComposerState::subjectText() const {
    return draft_->subject().value_or(replySubject(conversation_.subject));
}

// Counts what reply-all would address, whatever the current mode or typed recipients are. Two in
// To and three in Cc give 5; modePickerEnabled() decides from this number.
int ReplyComposerState::replyAllCount() const {
    const auto all = replyRecipients(services_.messages(), account_.address, ReplyMode::replyAll);
    return int(all.to.size() + all.cc.size());
}

QString ReplyComposerState::recipientSummary() const {
    return ReplyComposerRules::recipientSummary(services_.messages(), effectiveTo());
}

QString ReplyComposerState::recipientTooltip() const {
    return toList().join(QStringLiteral(", "));
}

QString ReplyComposerState::editorPlaceholder() const {
    return ReplyComposerRules::editorPlaceholder(recipientSummary(), account_.name);
}

// Gathers a snapshot and leaves the decision to the rules. canSend() is true only for
// SendBlock::none, so a new reason to hold back a send needs an input here and a case there.
SendBlock ReplyComposerState::sendBlock() const {
    SendInputs in;
    in.sending = sending_;
    in.imageBusy = rich_->imageBusy();
    in.blockedReason = services_.blockedReason();
    in.adding = attachments_->adding();
    in.hasTarget = replyTarget(services_.messages()).has_value();
    in.body = draft_->body();
    return ReplyComposerRules::sendBlock(in);
}

QString ReplyComposerState::sendLabel() const {
    return sendButtonLabel(account_.name, later().sendAt.has_value());
}

QString ReplyComposerState::statusLineText() const {
    return statusLine(error_, services_.blockedReason(), services_.retrying && services_.retrying())
        .value_or(QString());
}

void ReplyComposerState::setExpanded(bool expanded) {
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    Q_EMIT changed();
}

void ReplyComposerState::setFocused(bool focused) {
    if (focused == focused_)
        return;
    focused_ = focused;
    Q_EMIT changed();
}

bool ReplyComposerState::isOpen() const {
    return ReplyComposerRules::isOpen(focused_, expanded_, draft_->body(), int(attachments_->files().size()),
                                      error_.has_value());
}

// The names cross here: the pair's `light` member is the deep colour, and its `dark` member is
// what lightColor() returns.
QString ReplyComposerState::deepColor() const {
    return accountColorPair(account_.color).light;
}

QString ReplyComposerState::lightColor() const {
    return accountColorPair(account_.color).dark;
}

void ReplyComposerState::loadContacts() {
    if (!services_.contacts)
        return;
    QPointer<ReplyComposerState> self(this);
    services_.contacts([self](std::vector<Contact> list) {
        if (!self)
            return;
        QVariantList maps = contactMaps(list);
        // An unchanged list raises no signal, which spares the recipient fields from reading the
        // whole list again.
        if (maps == self->contacts_)
            return;
        self->contacts_ = std::move(maps);
        Q_EMIT self->contactsChanged();
    });
}

// No value returns the decision to the account's own setting, as after a send; true or false
// overrides it.
void ReplyComposerState::setSignatureChoice(std::optional<bool> choice) {
    signatureChoice_ = choice;
    Q_EMIT changed();
}

// The user's choice comes first, then the flag stored with the signature of the current alias.
// With a stored flag of false and a choice of true the signature goes in; with no choice it stays
// out, and changing the alias may change the result.
bool ReplyComposerState::includeSignature() const {
    if (signatureChoice_)
        return *signatureChoice_;
    const auto signature = services_.signature ? services_.signature(fromAlias_) : std::nullopt;
    return signature && signature->second;
}

void ReplyComposerState::setFromAlias(std::optional<QString> alias) {
    if (alias == fromAlias_)
        return;
    fromAlias_ = std::move(alias);
    Q_EMIT changed();
}

void ReplyComposerState::setFromAliasValue(const QVariant& alias) {
    const QString text = alias.isNull() || !alias.isValid() ? QString() : alias.toString();
    setFromAlias(text.isEmpty() ? std::nullopt : std::optional(text));
}

QVariantMap ReplyComposerState::accountMap() const {
    return {{QStringLiteral("id"), account_.id},
            {QStringLiteral("name"), account_.name},
            {QStringLiteral("address"), account_.address}};
}

QString ReplyComposerState::signatureText() const {
    const auto signature = services_.signature ? services_.signature(fromAlias_) : std::nullopt;
    return signature ? signature->first : QString();
}

// The summary shows a dash when it has nobody to name; a template must not greet the dash, so it
// becomes an empty text.
QString ReplyComposerState::templateAddressee() const {
    const QString summary = recipientSummary();
    return summary == QStringLiteral("\u2014") ? QString() : summary;
}

void ReplyComposerState::setError(std::optional<QString> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    Q_EMIT changed();
}

void ReplyComposerState::setSending(bool sending) {
    if (sending == sending_)
        return;
    sending_ = sending;
    Q_EMIT changed();
}

ReplyRequest ReplyComposerState::request(const QString& operationId) const {
    RequestInputs in;
    in.operationId = operationId;
    in.accountId = account_.id;
    in.threadId = conversation_.threadId;
    // With no message to answer, the target id keeps its default. send() checks for a target
    // before it starts, but a direct caller of request() has to allow for this.
    if (const auto target = replyTarget(services_.messages()))
        in.replyToMessageId = target->id;
    in.mode = draft_->mode();
    in.to = effectiveTo();
    in.cc = effectiveCc();
    in.bcc = draft_->bcc();
    in.subject = draft_->subject();
    in.conversationSubject = conversation_.subject;
    in.body = draft_->body();
    // The choice may be on while the sending address has no signature, so the lookup is tested
    // again and the request then goes without one.
    if (includeSignature() && services_.signature)
        if (const auto signature = services_.signature(fromAlias_))
            in.signature = signature->first;
    in.attachments = attachments_->ids();
    in.later = later();
    in.fromAlias = fromAlias_;
    return replyRequest(in, services_.now ? services_.now() : QDateTime::currentDateTimeUtc());
}

void ReplyComposerState::send() {
    // The last keys of the rich editor go out with the rest.
    settleRich();
    // Checked after settling, because the body is an input of canSend() and the last keys may be
    // what makes the reply sendable.
    if (!canSend() || !replyTarget(services_.messages()))
        return;
    // Set before the flush, so that suggestions, rewrites, quick replies and the remote draft
    // banner are already off while the save and the send are awaited.
    setSending(true);
    setError(std::nullopt);
    QPointer<ReplyComposerState> self(this);
    draft_->flush([self] {
        if (!self)
            return;
        // Built once the flush has finished, so it takes the composer's state at that moment and
        // not at the press of the button.
        const ReplyRequest request = self->request(QUuid::createUuid().toString(QUuid::WithoutBraces));
        self->services_.send(request, [self](std::expected<void, OperationFailure> result) {
            if (!self)
                return;
            if (!result) {
                // The body, files and recipients are left untouched for another try. A failure
                // that carries no command code is worded as "storage_failed".
                self->setError(sendErrorMessage(
                    result.error().commandCode().value_or(QStringLiteral("storage_failed"))));
                self->setSending(false);
                return;
            }
            // Tests `self` again because it may run much later, when the removal of the remote
            // draft calls back.
            auto clear = [self] {
                if (!self)
                    return;
                self->adopted_.reset();
                self->draft_->reset();
                // The staged copies now belong to the queued send: off the list, not unstaged.
                self->attachments_->setFiles({});
                self->attachments_->setError(std::nullopt);
                self->signatureChoice_.reset();
                self->later_.assign(ComposeLater{});
                // Written directly instead of through setExpanded(), as the `changed` below covers
                // it. The chosen alias and the format bar are not reset and carry over to the next
                // reply.
                self->expanded_ = false;
                self->before_.reset();
                self->setSending(false);
                Q_EMIT self->changed();
                Q_EMIT self->sent();
            };
            // A reply that continued a remote draft has that draft removed first. `sending_` stays
            // true until the removal calls back, so the composer is not emptied and no banner is
            // offered in between.
            if (self->adopted_ && self->services_.removeRemoteDraft)
                self->services_.removeRemoteDraft(*self->adopted_, clear);
            else
                clear();
        });
    });
}

void ReplyComposerState::insertTemplate(const QString& text) {
    draft_->setBody(withTemplate(draft_->body(), text));
    Q_EMIT focusRequested();
}

// Replaces the current body outright. Empty recipient lists become "not set" instead of empty
// lists, so a remote draft without To falls back to the recipients of the mode. The draft is kept
// in `adopted_` so that a successful send can remove it.
void ReplyComposerState::continueRemoteDraft(const RemoteDraft& remote) {
    draft_->setBody(remote.body);
    draft_->setTo(remote.to.isEmpty() ? std::nullopt : std::optional<QStringList>(remote.to));
    draft_->setCc(remote.cc.isEmpty() ? std::nullopt : std::optional<QStringList>(remote.cc));
    adopted_ = remote;
    if (services_.markDraftUsed)
        services_.markDraftUsed(remote);
    Q_EMIT focusRequested();
}

void ReplyComposerState::ignoreRemoteDraft(const RemoteDraft& remote) {
    if (services_.markDraftUsed)
        services_.markDraftUsed(remote);
}

// ---- writing help ----

bool ReplyComposerState::textModelAvailable() const {
    return services_.textModel && services_.textModel() == QLatin1String("available");
}

// Whitespace alone gives nothing to rewrite, so a body of two spaces counts as empty here.
// suggestReply() has no such condition and may start from an empty body.
bool ReplyComposerState::rewriteEnabled() const {
    return !suggesting_ && !sending_ && !draft_->body().trimmed().isEmpty();
}

void ReplyComposerState::suggestReply() {
    if (!canSuggest() || !services_.draftReply)
        return;
    // Raised before the call, so a second suggestion or rewrite is refused until this one answers.
    suggesting_ = true;
    aiError_.reset();
    Q_EMIT changed();
    QPointer<ReplyComposerState> self(this);
    services_.draftReply(draft_->body(), [self](TextResult result) {
        if (!self)
            return;
        if (result) {
            // What the editor holds now, typing made while the help worked included: the undo
            // brings all of it back.
            self->before_ = self->draft_->body();
            // Comes after `before_` is stored, or the undo would hold the suggestion itself. With
            // notes "yes, Friday" and " at 3" typed during the wait, the undo restores "yes,
            // Friday at 3".
            self->draft_->setBody(*result);
            Q_EMIT self->focusRequested();
        } else {
            self->aiError_ = textErrorMessage(result.error().code);
        }
        self->suggesting_ = false;
        Q_EMIT self->changed();
    });
}

void ReplyComposerState::rewrite(const QString& styleValue) {
    const auto style = rewriteStyleFrom(styleValue);
    // An unknown style, a blocked state or a missing service ends the call silently, before
    // `suggesting_` is touched.
    if (!style || !rewriteEnabled() || !services_.rewrite)
        return;
    startRewrite();
    QPointer<ReplyComposerState> self(this);
    services_.rewrite(draft_->body(), *style, [self](TextResult result) {
        if (!self)
            return;
        if (result)
            self->finishRewriteWith(true, *result);
        else
            self->finishRewriteWith(false, result.error().code);
    });
}

// Checks nothing itself, so callers test rewriteEnabled() first. It must be followed by
// finishRewriteWith(), on failure too; otherwise `suggesting_` stays true and writing help remains
// disabled.
void ReplyComposerState::startRewrite() {
    suggesting_ = true;
    aiError_.reset();
    Q_EMIT changed();
}

void ReplyComposerState::finishRewriteWith(bool ok, const QString& value) {
    suggesting_ = false;
    if (ok) {
        // The body as it stands now, typing made while the rewrite ran included.
        before_ = draft_->body();
        draft_->setBody(value);
    } else {
        aiError_ = textErrorMessage(value);
    }
    Q_EMIT changed();
}

// Goes back one step only. If a suggestion turned A into B and a rewrite turned B into C,
// `before_` holds B, and A can't be reached. With nothing stored, the body is left alone.
void ReplyComposerState::undoSuggestion() {
    if (before_)
        draft_->setBody(*before_);
    before_.reset();
    Q_EMIT changed();
}

void ReplyComposerState::keepSuggestion() {
    before_.reset();
    Q_EMIT changed();
}

// Here the body must be truly empty: a single space hides the quick replies.
bool ReplyComposerState::quickRepliesShown() const {
    return draft_->body().isEmpty() && attachments_->files().empty() && !sending_ &&
           (quickLoading_ || !quickReplies_.isEmpty());
}

void ReplyComposerState::loadQuickReplies() {
    if (!services_.quickReplyKey)
        return;
    const QString key = services_.quickReplyKey();
    // `quickKey_` has no value at first, which differs from every key, an empty one included, so
    // the first call goes through. Later calls with the same key do nothing, which makes it cheap
    // to call this often.
    if (quickKey_ == key)
        return;
    // Recorded before the outcome is known. It marks this request as the current one: if "m1" is
    // asked for and "m2" follows, the answer for "m1" finds "m2" here and is dropped, while
    // `quickLoading_` stays true for "m2".
    quickKey_ = key;
    if (!services_.shouldSuggest || !services_.shouldSuggest() || !services_.quickReplies) {
        // An answer still awaited for an older newest message is dropped, so nothing is loading.
        quickReplies_.clear();
        quickLoading_ = false;
        Q_EMIT changed();
        return;
    }
    quickLoading_ = true;
    Q_EMIT changed();
    QPointer<ReplyComposerState> self(this);
    services_.quickReplies([self, key](QStringList replies) {
        // An answer for a newest message that is no longer the newest is dropped.
        if (!self || self->quickKey_ != key)
            return;
        self->quickReplies_ = std::move(replies);
        self->quickLoading_ = false;
        Q_EMIT self->changed();
    });
}

void ReplyComposerState::pickQuickReply(const QString& text) {
    draft_->setBody(text);
    Q_EMIT focusRequested();
}

// Nothing is offered during a send. The banner's texts and buttons go through this function, so
// they agree on when a draft is available.
std::optional<RemoteDraft> ReplyComposerState::offeredDraft() const {
    if (sending_ || !services_.remoteDraft)
        return std::nullopt;
    return services_.remoteDraft();
}

QString ReplyComposerState::bannerHeading() const {
    const auto remote = offeredDraft();
    return remote ? RemoteDraftTexts::heading(remote->at, now()) : QString();
}

QString ReplyComposerState::bannerPreview() const {
    const auto remote = offeredDraft();
    return remote ? RemoteDraftTexts::preview(remote->body) : QString();
}

// Asks for the offer anew instead of relying on what was drawn, so a press that comes after the
// draft has gone, or during a send, does nothing.
void ReplyComposerState::continueBanner() {
    if (const auto remote = offeredDraft())
        continueRemoteDraft(*remote);
}

void ReplyComposerState::ignoreBanner() {
    if (const auto remote = offeredDraft())
        ignoreRemoteDraft(*remote);
}

void ReplyComposerState::takeReturnedFiles(const std::optional<std::vector<StagedFile>>& files) {
    if (!files)
        return;
    // An explicit false, not "no choice": the account's setting could be on and would add the
    // signature a second time. An empty but present list of files reaches this line too; only a
    // missing one returns early.
    signatureChoice_ = false;
    attachments_->setFiles(*files);
    attachments_->setError(std::nullopt);
    Q_EMIT changed();
    Q_EMIT focusRequested();
}

} // namespace corvella::app
