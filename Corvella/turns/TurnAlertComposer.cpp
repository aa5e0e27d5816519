/*
 * Holds the state of one mail being answered from a card and turns it into a send through the
 * model. Setters change the draft and emit one shared `changed`, from which the view re-reads the
 * derived values (account, signature, status, whether sending is allowed). Sending runs as a chain
 * of callbacks: `send` asks the engine to stage the chosen received files, `submit` builds the
 * request and hands it to the model, and a failure goes through `fail` and `unstage` before
 * another try is possible. `sending_` stays set along that chain and blocks a second send or a
 * close request, while `sent_` decides whether the destructor still discards the staged files.
 */
#include "turns/TurnAlertComposer.h"

#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "model/text/FileSize.h"
#include "model/text/SendTexts.h"

#include <QJsonArray>
#include <algorithm>

namespace corvella::app {

namespace {

QStringList toQt(const std::vector<QString>& list) {
    return QStringList(list.begin(), list.end());
}

std::vector<QString> fromQt(const QStringList& list) {
    return std::vector<QString>(list.begin(), list.end());
}

} // namespace

// Members initialise in the order the header declares them: `initial_` copies the draft before
// `draft_` moves it away, and `attachments_` is built from the `client_` member because
// `start.client` has already been moved from. Reordering the fields would break both.
TurnAlertComposer::TurnAlertComposer(AppModel& model, Start start, QObject* parent)
    : QObject(parent), model_(&model), item_(std::move(start.item)), client_(std::move(start.client)),
      availableFiles_(std::move(start.availableFiles)), onClose_(std::move(start.onClose)),
      initial_(start.draft), draft_(std::move(start.draft)),
      attachments_(std::make_unique<StagedAttachments>(client_)), withSignature_(start.withSignature),
      visualEditor_(start.visualEditor) {
    // `busy` and `canSend` depend on files still being added, so the attachments' own signals have
    // to refresh this object's properties too.
    connect(attachments_.get(), &StagedAttachments::filesChanged, this, &TurnAlertComposer::changed);
    connect(attachments_.get(), &StagedAttachments::addingChanged, this, &TurnAlertComposer::changed);
}

TurnAlertComposer::~TurnAlertComposer() {
    // After a successful send the files belong to the mail that went out, so only an unsent
    // composer discards them.
    if (!sent_)
        attachments_->discardAll();
}

QString TurnAlertComposer::title() const {
    switch (draft_.action) {
    case TurnAlertComposeAction::reply:
        return QStringLiteral("Responder");
    case TurnAlertComposeAction::forward:
        return QStringLiteral("Encaminhar");
    case TurnAlertComposeAction::newMail:
        break;
    }
    return QStringLiteral("Novo e-mail");
}

// Looked up anew on each call, so an account that disappears while the composer is open yields
// nullopt, and so does a model that is already destroyed. Callers have to handle the empty case.
std::optional<MailAccount> TurnAlertComposer::account() const {
    return model_ ? model_->mailAccount(draft_.from) : std::nullopt;
}

QString TurnAlertComposer::fromText() const {
    const auto a = account();
    return a ? a->name + QStringLiteral(" · ") + a->address : QStringLiteral("Conta indisponível");
}

QVariantMap TurnAlertComposer::accountMap() const {
    const auto a = account();
    if (!a)
        return {};
    return {{QStringLiteral("id"), a->id},
            {QStringLiteral("name"), a->name},
            {QStringLiteral("address"), a->address}};
}

QVariantList TurnAlertComposer::accountChoices() const {
    QVariantList list;
    if (model_)
        for (const auto& a : model_->accounts())
            list.append(QVariantMap{{QStringLiteral("id"), a.id},
                                    {QStringLiteral("label"), a.name + QStringLiteral(" · ") + a.address}});
    return list;
}

void TurnAlertComposer::setFrom(const QString& accountId) {
    // Writing the same value back emits nothing, which keeps a two-way binding in the view from
    // looping. The other setters follow the same rule.
    if (draft_.from == accountId)
        return;
    draft_.from = accountId;
    // An alias is chosen from the list of one account, so it can't carry over to another.
    draft_.alias.reset();
    touch();
}

QStringList TurnAlertComposer::aliasChoices() const {
    QStringList list;
    if (model_ && account())
        for (const auto& alias : model_->aliases(draft_.from))
            list.append(alias.address);
    return list;
}

void TurnAlertComposer::setAliasText(const QString& alias) {
    // Empty text becomes nullopt, the same state as no alias chosen. With no alias set, writing ""
    // therefore compares equal, emits nothing and leaves the draft unedited.
    std::optional<QString> value;
    if (!alias.isEmpty())
        value = alias;
    if (draft_.alias == value)
        return;
    draft_.alias = value;
    touch();
}

QStringList TurnAlertComposer::toList() const {
    return toQt(draft_.to);
}
QStringList TurnAlertComposer::ccList() const {
    return toQt(draft_.cc);
}
QStringList TurnAlertComposer::bccList() const {
    return toQt(draft_.bcc);
}

void TurnAlertComposer::setToList(const QStringList& list) {
    if (draft_.to != fromQt(list)) {
        draft_.to = fromQt(list);
        touch();
    }
}
void TurnAlertComposer::setCcList(const QStringList& list) {
    if (draft_.cc != fromQt(list)) {
        draft_.cc = fromQt(list);
        touch();
    }
}
void TurnAlertComposer::setBccList(const QStringList& list) {
    if (draft_.bcc != fromQt(list)) {
        draft_.bcc = fromQt(list);
        touch();
    }
}

void TurnAlertComposer::setSubject(const QString& subject) {
    if (draft_.subject != subject) {
        draft_.subject = subject;
        touch();
    }
}

void TurnAlertComposer::setBody(const QString& body) {
    if (draft_.body != body) {
        draft_.body = body;
        touch();
    }
}

void TurnAlertComposer::setShowCopies(bool show) {
    if (showCopies_ != show) {
        showCopies_ = show;
        touch();
    }
}

QVariantList TurnAlertComposer::fileList() const {
    QVariantList list;
    // The tick isn't stored with the file: it is worked out from the draft's selected sections, so
    // `section` is the key the view passes back to `setSectionChosen`.
    for (const auto& f : availableFiles_)
        list.append(QVariantMap{{QStringLiteral("section"), f.section},
                                {QStringLiteral("name"), f.name},
                                {QStringLiteral("sizeText"), fileSizeText(f.size)},
                                {QStringLiteral("checked"), draft_.selectedSections.contains(f.section)}});
    return list;
}

void TurnAlertComposer::setSectionChosen(const QString& section, bool chosen) {
    if (draft_.selectedSections.contains(section) == chosen)
        return;
    if (chosen)
        draft_.selectedSections.insert(section);
    else
        draft_.selectedSections.remove(section);
    touch();
}

void TurnAlertComposer::setWithSignature(bool on) {
    if (withSignature_ != on) {
        withSignature_ = on;
        touch();
    }
}

// Depends on both account and alias, so changing either can change the signature shown and the one
// `submit` adds.
std::optional<Signature> TurnAlertComposer::signature() const {
    return model_ ? model_->signature(draft_.from, draft_.alias) : std::nullopt;
}

QString TurnAlertComposer::signatureText() const {
    const auto s = signature();
    return s ? s->text : QString();
}

QString TurnAlertComposer::statusLine() const {
    const auto a = account();
    if (!a || !model_)
        return {};
    // A reason that blocks sending wins over the offline notice. The notice alone doesn't block:
    // `canSend` ignores the sync state, and `statusIsError` stays false for it.
    if (const auto reason = model_->sendBlockedReason(*a))
        return *reason;
    const auto sync = model_->syncStatus(*a);
    if (sync && sync->state == SyncStatus::State::retrying)
        return QStringLiteral("Sem internet. O envio fica na fila até a conexão voltar.");
    return {};
}

bool TurnAlertComposer::statusIsError() const {
    const auto a = account();
    return a && model_ && model_->sendBlockedReason(*a).has_value();
}

QString TurnAlertComposer::outgoingLabel() const {
    const auto a = account();
    if (!a)
        return QStringLiteral("Escolha uma conta");
    return QStringLiteral("Sai por ") + draft_.alias.value_or(a->address);
}

bool TurnAlertComposer::busy() const {
    // Three independent causes: a send in progress, files still being staged, and work the view
    // reports through `setRichBusy`. Any one of them disables both sending and `requestClose`.
    return sending_ || attachments_->adding() > 0 || richBusy_;
}

void TurnAlertComposer::setRichBusy(bool busy) {
    if (richBusy_ != busy) {
        richBusy_ = busy;
        touch();
    }
}

bool TurnAlertComposer::canSend() const {
    const auto a = account();
    if (!a || !model_ || !model_->hasClient() || busy() || model_->sendBlockedReason(*a))
        return false;
    // Copies alone aren't enough: a draft with addresses only in cc or bcc can't be sent.
    if (draft_.to.empty())
        return false;
    // A forward may go out with an empty body; for a reply or a new mail, a body of only spaces or
    // line breaks counts as empty.
    return draft_.action == TurnAlertComposeAction::forward || !draft_.body.trimmed().isEmpty();
}

QVariantList TurnAlertComposer::contactList() const {
    return contactMaps(contacts_);
}

// ---- closing ----

bool TurnAlertComposer::hasSomethingToLose() const {
    // Compares by value, so an edit that was undone counts as no change. The signature switch and
    // the visibility of the copy fields live outside the draft and don't count either.
    return !sent_ && (draft_ != initial_ || !attachments_->files().empty());
}

void TurnAlertComposer::requestClose() {
    // Ignored rather than postponed: the user has to ask again once the work ends.
    if (busy())
        return;
    if (draft_ == initial_ && attachments_->files().empty()) {
        if (onClose_)
            onClose_();
        return;
    }
    confirmClose_ = true;
    touch();
}

void TurnAlertComposer::askBeforeQuit() {
    // Set even when the question is already on screen, so a quit that arrives after a normal close
    // request still gets its answer from that same question.
    quitting_ = true;
    if (!confirmClose_) {
        confirmClose_ = true;
        touch();
    }
}

void TurnAlertComposer::discard() {
    confirmClose_ = false;
    // Reads and clears the flag in one step, so one quit gets one answer. That answer is emitted
    // before the close callback runs.
    const bool quitting = std::exchange(quitting_, false);
    touch();
    if (quitting)
        Q_EMIT quitAnswered(true);
    if (onClose_)
        onClose_();
}

void TurnAlertComposer::keepWriting() {
    // `quitAnswered(false)` goes out only if a quit asked; after a plain close request the
    // question just disappears.
    const bool quitting = std::exchange(quitting_, false);
    if (confirmClose_) {
        confirmClose_ = false;
        touch();
    }
    if (quitting)
        Q_EMIT quitAnswered(false);
}

void TurnAlertComposer::appear() {
    if (!model_)
        return;
    // The contacts may arrive after the composer is gone; the guarded pointer turns the late reply
    // into a no-op.
    QPointer<TurnAlertComposer> self(this);
    model_->contacts([self](std::vector<Contact> list) {
        if (!self)
            return;
        self->contacts_ = std::move(list);
        Q_EMIT self->contactsChanged();
        Q_EMIT self->focusBody();
    });
}

// ---- sending ----

void TurnAlertComposer::send() {
    if (!canSend())
        return;
    // Set before any request leaves, so a second click fails the `canSend` check through `busy`.
    sending_ = true;
    error_.reset();
    touch();
    if (draft_.selectedSections.isEmpty()) {
        submit({});
        return;
    }
    QStringList sections(draft_.selectedSections.begin(), draft_.selectedSections.end());
    // The selection is a set with no order to rely on; sorting makes the same choice always
    // produce the same request.
    sections.sort();
    const QJsonObject arguments{{QStringLiteral("accountId"), draft_.sourceAccount},
                                {QStringLiteral("messageId"), draft_.message},
                                {QStringLiteral("sections"), QJsonArray::fromStringList(sections)}};
    client_.call(command::mail_forward_files(), arguments, this, [this](CallResult reply) {
        if (!reply) {
            fail(reply.error().commandCode(), {});
            return;
        }
        auto files = decodeForwardFiles(*reply);
        if (!files) {
            fail(std::nullopt, {});
            return;
        }
        // One refused file stops the whole send. If two files are chosen and one is skipped, the
        // other is already staged, so it is unstaged and no mail leaves. After the user unticks
        // the refused one, the next send requests the remaining file afresh.
        if (!files->skipped.empty()) {
            QStringList names(files->skipped.begin(), files->skipped.end());
            error_ = QStringLiteral("Estes anexos não podem ser enviados (tipo ou tamanho): ") +
                     names.join(QStringLiteral(", ")) + QStringLiteral(". Desmarque-os para continuar.");
            touch();
            unstage(files->attachments, [this] {
                // Released only after the cleanup, so a new send can't overlap with the removal.
                // The error is already visible meanwhile.
                sending_ = false;
                touch();
            });
            return;
        }
        submit(std::move(files->attachments));
    });
}

void TurnAlertComposer::submit(std::vector<StagedFile> forwarded) {
    // The user's own files come first, then the received ones staged for this attempt.
    std::vector<QString> ids = attachments_->ids();
    for (const auto& f : forwarded)
        ids.push_back(f.id);
    const auto sig = signature();
    const QString block = withSignature_ && sig ? turnSignatureBlock(sig->text) : QString();
    const auto submission = draft_.submission(ids, block);
    if (!model_) {
        fail(std::nullopt, std::move(forwarded));
        return;
    }
    QPointer<TurnAlertComposer> self(this);
    // Shared by both kinds of request. `sent_` is set before the close callback, so from then on
    // `hasSomethingToLose` is false and the destructor leaves the files alone.
    auto succeeded = [self] {
        if (!self)
            return;
        self->sent_ = true;
        // Empties the local list, since these files have gone out with the mail.
        self->attachments_->setFiles({});
        self->attachments_->setError(std::nullopt);
        if (self->model_)
            self->model_->turnAlerts().dismiss(self->item_.id);
        // The controller lets the composer go later, once the view is done with it.
        if (self->onClose_)
            self->onClose_();
        self->sending_ = false;
        self->touch();
    };
    if (const auto* request = std::get_if<NewMailRequest>(&submission)) {
        model_->sendNew(*request, [self, succeeded, forwarded](std::expected<QString, OperationFailure> r) {
            if (!self)
                return;
            if (r)
                succeeded();
            else
                self->fail(r.error().commandCode(), forwarded);
        });
        return;
    }
    // The client was checked in `send`, but staging the received files takes a round trip during
    // which it may have gone.
    if (!model_->hasClient()) {
        fail(QStringLiteral("not_connected"), std::move(forwarded));
        return;
    }
    model_->send(std::get<ReplyRequest>(submission),
                 [self, succeeded, forwarded](std::expected<void, OperationFailure> r) {
                     if (!self)
                         return;
                     if (r)
                         succeeded();
                     else
                         self->fail(r.error().commandCode(), forwarded);
                 });
}

// Undoes only the received files staged for this attempt; the draft, the ticks and the user's own
// attachments stay for another try. A missing code is reported as `storage_failed`.
void TurnAlertComposer::fail(const std::optional<QString>& code, std::vector<StagedFile> forwarded) {
    error_ = sendErrorMessage(code.value_or(QStringLiteral("storage_failed")));
    touch();
    unstage(std::move(forwarded), [this] {
        sending_ = false;
        touch();
    });
}

// Works through the list by calling itself from each reply, then runs `then` once. For [A, B] it
// removes A, then B, and the empty list ends the chain. An empty list at the start runs `then`
// immediately, before this call returns.
void TurnAlertComposer::unstage(std::vector<StagedFile> files, std::function<void()> then) {
    if (files.empty()) {
        then();
        return;
    }
    // A copy, because erasing the front element would invalidate a reference to it.
    const StagedFile first = files.front();
    files.erase(files.begin());
    // One after the other; a refused one does not stop the rest.
    client_.call(command::mail_attachment_unstage(), {{QStringLiteral("id"), first.id}}, this,
                 [this, files = std::move(files), then = std::move(then)](CallResult) mutable {
                     unstage(std::move(files), std::move(then));
                 });
}

} // namespace corvella::app
