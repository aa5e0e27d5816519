#pragma once

#include "components/RichText.h"
#include "composer/ComposeLaterControls.h"
#include "composer/ReplyComposerRules.h"
#include "composer/ReplyDraft.h"
#include "model/assistant/WritingHelp.h"
#include "model/compose/ComposeLater.h"
#include "model/compose/StagedAttachments.h"
#include "model/mail/Conversation.h"
#include "model/mail/OperationRecords.h"
#include "model/session/Contacts.h"
#include "model/session/RemoteDrafts.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <expected>
#include <functional>
#include <memory>

// The reply composer's state under one open conversation: its draft, its staged files, the
// send-later choice, and the send itself. The application model is reached through the few
// operations below, so the state is tested without a window and without the whole model.
namespace corvella::app {

struct ReplyServices {
    std::function<std::vector<MailMessage>()> messages;
    std::function<std::optional<QString>()> blockedReason;
    std::function<bool()> retrying;
    std::function<void(const ReplyRequest&, std::function<void(std::expected<void, OperationFailure>)>)> send;
    std::function<void(const RemoteDraft&, std::function<void()>)> removeRemoteDraft;
    std::function<void(const RemoteDraft&)> markDraftUsed;
    // The server draft this conversation offers: begun elsewhere, neither taken over nor dismissed.
    std::function<std::optional<RemoteDraft>()> remoteDraft;
    // The signature for the sending address, and whether it goes into replies by itself.
    std::function<std::optional<std::pair<QString, bool>>(const std::optional<QString>& alias)> signature;
    // Whether the account has other sending addresses (the grid's "De" row exists only then).
    std::function<bool()> hasAliases;
    std::function<QDateTime()> now;
    // Writing help on the on-device model: its state word ("available", ...), a reply drafted from
    // notes, a rewrite in a style, and the quick replies of the conversation as it is now (its key
    // names the newest message; none are asked for where answering is not the user's move).
    std::function<QString()> textModel;
    std::function<void(const QString& notes, std::function<void(TextResult)>)> draftReply;
    std::function<void(const QString& text, RewriteStyle, std::function<void(TextResult)>)> rewrite;
    std::function<QString()> quickReplyKey;
    std::function<bool()> shouldSuggest;
    std::function<void(std::function<void(QStringList)>)> quickReplies;
    // The people known from the user's mail, for completion in the recipient fields.
    std::function<void(std::function<void(std::vector<Contact>)>)> contacts;
    // The user's settings: "compose.visual" chooses the rich editor or the plain one, and a change
    // switches an open composer at once. None: the rich editor.
    const UserDefaults* defaults = nullptr;
};

class ReplyComposerState : public QObject {
    Q_OBJECT
    // Known to the views by its type, made only by ReplyComposerHost.
    QML_ELEMENT
    QML_UNCREATABLE("made by ReplyComposerHost")
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(QString mode READ modeText WRITE setModeText NOTIFY changed)
    Q_PROPERTY(QStringList to READ toList WRITE setToList NOTIFY changed)
    Q_PROPERTY(QStringList cc READ ccList WRITE setCcList NOTIFY changed)
    Q_PROPERTY(QStringList bcc READ bccList WRITE setBccList NOTIFY changed)
    Q_PROPERTY(QString subject READ subjectText WRITE setSubjectText NOTIFY changed)
    Q_PROPERTY(QString recipientSummary READ recipientSummary NOTIFY changed)
    Q_PROPERTY(QString recipientTooltip READ recipientTooltip NOTIFY changed)
    Q_PROPERTY(QString editorPlaceholder READ editorPlaceholder NOTIFY changed)
    Q_PROPERTY(int replyAllCount READ replyAllCount NOTIFY changed)
    Q_PROPERTY(bool modePickerEnabled READ modePickerEnabled NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString draftStatusText READ draftStatusText NOTIFY changed)
    Q_PROPERTY(bool draftFailed READ draftFailed NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLineText NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ hasError NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(QString accountName READ accountName CONSTANT)
    Q_PROPERTY(bool accountBlocked READ accountBlocked NOTIFY changed)
    Q_PROPERTY(QObject* attachments READ attachmentsObject CONSTANT)
    // The account's colour pair: the deep value fills the send button in both appearances, the light
    // one draws the focus border in the dark appearance ("#RRGGBB").
    Q_PROPERTY(QString deepColor READ deepColor CONSTANT)
    Q_PROPERTY(QString lightColor READ lightColor CONSTANT)
    // Known people as {name, address} maps for the recipient fields' completion.
    Q_PROPERTY(QVariantList contacts READ contacts NOTIFY contactsChanged)
    // Send later and the reminder: the clock's and the bell's menus and chips.
    Q_PROPERTY(corvella::app::ComposeLaterControls* laterControls READ laterControls CONSTANT)
    // The banner of a draft begun on another device: shown while one is offered and no send runs.
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
    Q_PROPERTY(QString bannerHeading READ bannerHeading NOTIFY changed)
    Q_PROPERTY(QString bannerPreview READ bannerPreview NOTIFY changed)
    // Writing help: the suggestion button and the rewrite menu exist while the on-device model is
    // available; the note shows the help at work, its failure, or the undo/keep choice.
    Q_PROPERTY(bool textModelAvailable READ textModelAvailable NOTIFY changed)
    Q_PROPERTY(bool suggesting READ suggesting NOTIFY changed)
    Q_PROPERTY(QString aiError READ aiErrorText NOTIFY changed)
    Q_PROPERTY(bool suggested READ suggested NOTIFY changed)
    Q_PROPERTY(bool canSuggest READ canSuggest NOTIFY changed)
    Q_PROPERTY(bool rewriteEnabled READ rewriteEnabled NOTIFY changed)
    // The sending address: null for the account's own, else the alias; the account as the alias
    // picker takes it ({id, name, address}).
    Q_PROPERTY(QVariant fromAlias READ fromAliasValue WRITE setFromAliasValue NOTIFY changed)
    Q_PROPERTY(QVariantMap account READ accountMap CONSTANT)
    Q_PROPERTY(bool hasAliases READ hasAliases NOTIFY changed)
    // The signature for the sending address (empty: none) and whether it goes out.
    Q_PROPERTY(QString signatureText READ signatureText NOTIFY changed)
    Q_PROPERTY(bool includeSignature READ includeSignature WRITE setIncludeSignature NOTIFY changed)
    // The person the templates menu fills "{nome}" with: the recipients' summary, none for the dash.
    Q_PROPERTY(QString templateAddressee READ templateAddressee NOTIFY changed)
    // Quick replies: shown while the body is empty, no file is staged and no send runs.
    Q_PROPERTY(bool quickRepliesShown READ quickRepliesShown NOTIFY changed)
    Q_PROPERTY(bool quickRepliesLoading READ quickRepliesLoading NOTIFY changed)
    Q_PROPERTY(QStringList quickReplies READ quickReplies NOTIFY changed)
    // The user default "compose.visual": the rich editor over `rich`, or the plain one with its
    // markup bar over the body. Both write the same markup into the draft's body.
    Q_PROPERTY(bool visualEditor READ visualEditor NOTIFY visualEditorChanged)
    Q_PROPERTY(corvella::app::RichText* rich READ rich CONSTANT)
    // The format bar of the editor in use is shown; kept after a send.
    Q_PROPERTY(bool formatting READ formatting WRITE setFormatting NOTIFY changed)

public:
    ReplyComposerState(EngineClient client, Clock& clock, TimerSource& timers, MailAccount account,
                       Conversation conversation, ReplyServices services, QObject* parent = nullptr);
    ~ReplyComposerState() override;

    ReplyDraft& draft() { return *draft_; }
    StagedAttachments& attachments() { return *attachments_; }
    QObject* attachmentsObject() { return attachments_.get(); }
    const ComposeLater& later() const { return later_.value(); }
    void setLater(const ComposeLater& later) { later_.setValue(later); }
    ComposeLaterControls* laterControls() { return &later_; }
    RichText* rich() const { return rich_.get(); }
    bool visualEditor() const { return visualEditor_; }
    bool formatting() const { return formatting_; }
    void setFormatting(bool on);

    QString body() const { return draft_->body(); }
    void setBody(const QString& body) { draft_->setBody(body); }
    QString modeText() const { return draft_->modeText(); }
    void setModeText(const QString& mode) { draft_->setModeText(mode); }
    std::vector<QString> effectiveTo() const;
    std::vector<QString> effectiveCc() const;
    QStringList toList() const;
    QStringList ccList() const;
    QStringList bccList() const { return draft_->bcc().value_or(QStringList()); }
    void setToList(const QStringList& list) { draft_->setTo(list); }
    void setCcList(const QStringList& list) { draft_->setCc(list); }
    void setBccList(const QStringList& list) { draft_->setBcc(list); }
    QString subjectText() const;
    void setSubjectText(const QString& subject) { draft_->setSubject(subject); }

    int replyAllCount() const;
    bool modePickerEnabled() const { return ReplyComposerRules::modePickerEnabled(replyAllCount()); }
    QString recipientSummary() const;
    QString recipientTooltip() const;
    QString editorPlaceholder() const;
    ReplyComposerRules::SendBlock sendBlock() const;
    bool canSend() const { return sendBlock() == ReplyComposerRules::SendBlock::none; }
    bool sending() const { return sending_; }
    QString sendLabel() const;
    QString draftStatusText() const { return ReplyComposerRules::draftStatusText(draft_->status()); }
    bool draftFailed() const { return draft_->status() == ReplyDraft::Status::failed; }
    const std::optional<QString>& error() const { return error_; }
    bool hasError() const { return error_.has_value(); }
    QString statusLineText() const;
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    bool focused() const { return focused_; }
    void setFocused(bool focused);
    bool isOpen() const;
    QString accountName() const { return account_.name; }
    QString deepColor() const;
    QString lightColor() const;
    const QVariantList& contacts() const { return contacts_; }
    // Asks for the known people again; the fields complete from the answer once it comes.
    void loadContacts();
    bool accountBlocked() const { return services_.blockedReason().has_value(); }

    std::optional<bool> signatureChoice() const { return signatureChoice_; }
    void setSignatureChoice(std::optional<bool> choice);
    bool includeSignature() const;
    void setIncludeSignature(bool on) { setSignatureChoice(on); }
    QString signatureText() const;
    void setFromAlias(std::optional<QString> alias);
    const std::optional<QString>& fromAlias() const { return fromAlias_; }
    QVariant fromAliasValue() const {
        return fromAlias_ ? QVariant(*fromAlias_) : QVariant::fromValue(nullptr);
    }
    // Null, undefined or an empty text choose the account's own address.
    void setFromAliasValue(const QVariant& alias);
    QVariantMap accountMap() const;
    bool hasAliases() const { return services_.hasAliases && services_.hasAliases(); }
    QString templateAddressee() const;
    const std::optional<RemoteDraft>& adopted() const { return adopted_; }

    // The request as the send would build it now.
    ReplyRequest request(const QString& operationId) const;

    // Hands the reply to the model; on success the composer empties, on failure it keeps everything
    // and shows why.
    Q_INVOKABLE void send();
    Q_INVOKABLE void insertTemplate(const QString& text);
    // A server draft of this conversation: taken over, or dismissed.
    void continueRemoteDraft(const RemoteDraft& remote);
    void ignoreRemoteDraft(const RemoteDraft& remote);
    std::optional<RemoteDraft> offeredDraft() const;
    bool bannerShown() const { return offeredDraft().has_value(); }
    QString bannerHeading() const;
    QString bannerPreview() const;
    // The banner's two buttons, on the draft it shows now.
    Q_INVOKABLE void continueBanner();
    Q_INVOKABLE void ignoreBanner();
    bool textModelAvailable() const;
    bool suggesting() const { return suggesting_; }
    const std::optional<QString>& aiError() const { return aiError_; }
    QString aiErrorText() const { return aiError_.value_or(QString()); }
    const std::optional<QString>& before() const { return before_; }
    bool suggested() const { return before_.has_value(); }
    bool canSuggest() const { return !suggesting_ && !sending_; }
    bool rewriteEnabled() const;
    // A reply drafted from what the editor holds as notes replaces the body; "Desfazer" brings back
    // the body as it was when the answer came, typing made meanwhile included.
    Q_INVOKABLE void suggestReply();
    // A rewrite in a style (its value: "shorter", ...) on the writing help's service.
    void rewrite(const QString& style);
    // The rewrite menu runs the rewrite itself: it starts, then answers with the text (ok) or the
    // failure's code.
    Q_INVOKABLE void startRewrite();
    Q_INVOKABLE void finishRewriteWith(bool ok, const QString& value);
    Q_INVOKABLE void undoSuggestion();
    Q_INVOKABLE void keepSuggestion();

    bool quickRepliesShown() const;
    bool quickRepliesLoading() const { return quickLoading_; }
    QStringList quickReplies() const { return quickReplies_; }
    // Asks again when the newest message changed since the last time (and at the first call).
    void loadQuickReplies();
    Q_INVOKABLE void pickQuickReply(const QString& text);

    // The files of a reply whose sending was undone come back; the body already holds its signature.
    void takeReturnedFiles(const std::optional<std::vector<StagedFile>>& files);

signals:
    void bodyChanged();
    void changed();
    void visualEditorChanged();
    void focusRequested();
    void sent();
    // Apart from `changed`: the fields read the whole list again on each change.
    void contactsChanged();

private:
    QDateTime now() const { return services_.now ? services_.now() : QDateTime::currentDateTime(); }
    void setError(std::optional<QString> error);
    void setSending(bool sending);
    void attach(std::unique_ptr<StagedAttachments> attachments);
    void readVisualEditor();
    // Writes what the rich editor holds and has not yet written into the draft's body.
    void settleRich();

    EngineClient client_;
    MailAccount account_;
    Conversation conversation_;
    ReplyServices services_;
    std::unique_ptr<ReplyDraft> draft_;
    std::unique_ptr<StagedAttachments> attachments_;
    ComposeLaterControls later_{[this] { return now(); }, this};
    std::optional<RemoteDraft> adopted_;
    std::optional<QString> error_;
    std::optional<bool> signatureChoice_;
    std::optional<QString> fromAlias_;
    bool sending_ = false;
    bool suggesting_ = false;
    std::optional<QString> aiError_;
    std::optional<QString> before_;
    std::optional<QString> quickKey_;
    bool quickLoading_ = false;
    QStringList quickReplies_;
    QVariantList contacts_;
    bool expanded_ = false;
    bool focused_ = false;
    bool visualEditor_ = true;
    bool formatting_ = false;
    // The rich editor's model, owned here so that the text outlives a switch of editor.
    std::unique_ptr<RichText> rich_;
};

} // namespace corvella::app
