#pragma once

#include "composer/ComposeLaterControls.h"
#include "model/compose/ComposeLater.h"
#include "model/compose/Forwarding.h"
#include "model/compose/StagedAttachments.h"
#include "model/mail/ModelRequests.h"
#include "model/session/RemoteDrafts.h"
#include "model/session/TaskRecords.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The state of one new-mail pane: its fields, what fills them when the pane opens (a prepared mail,
// a send taken back, a forward, a message's chosen files), the send, and the clean-up when the pane
// goes. It works on the application model and its engine client; the view only lays out and binds.
namespace corvella::app {

class AppModel;

class NewMailState : public QObject {
    Q_OBJECT
    // Known to the views by its type, made only by NewMailHost.
    QML_ELEMENT
    QML_UNCREATABLE("made by NewMailHost")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY changed)
    // The sending alias: null for the account's own address, else the alias's address.
    Q_PROPERTY(QVariant fromAlias READ fromAliasValue WRITE setFromAliasValue NOTIFY changed)
    // The chosen account as the alias picker takes it ({id, name, address}; empty when unknown).
    Q_PROPERTY(QVariantMap fromAccount READ fromAccount NOTIFY changed)
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QVariantList aliases READ aliasChoices NOTIFY changed)
    Q_PROPERTY(QStringList to READ to WRITE setTo NOTIFY changed)
    Q_PROPERTY(QStringList cc READ cc WRITE setCc NOTIFY changed)
    Q_PROPERTY(QStringList bcc READ bcc WRITE setBcc NOTIFY changed)
    Q_PROPERTY(bool showCopies READ showCopies WRITE setShowCopies NOTIFY changed)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
    Q_PROPERTY(bool footerIsError READ footerIsError NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool closeEnabled READ closeEnabled NOTIFY changed)
    // The paperclip: off while sending and while a file picked before is still being staged.
    Q_PROPERTY(bool attachEnabled READ attachEnabled NOTIFY changed)
    // Where the keys start: the body once the recipients are filled in (a prepared mail, a send
    // taken back, a forward with its recipients), else "Para".
    Q_PROPERTY(bool startsInBody READ startsInBody NOTIFY changed)
    Q_PROPERTY(bool confirmClose READ confirmClose WRITE setConfirmClose NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString accountColor READ accountColor NOTIFY changed)
    Q_PROPERTY(QString accountDarkColor READ accountDarkColor NOTIFY changed)
    Q_PROPERTY(bool isPrepared READ isPrepared NOTIFY changed)
    Q_PROPERTY(bool offersDrafts READ offersDrafts NOTIFY changed)
    Q_PROPERTY(QString forwarded READ forwardedText NOTIFY changed)
    Q_PROPERTY(bool loadingForward READ loadingForward NOTIFY changed)
    Q_PROPERTY(QString sourceAttachmentError READ sourceAttachmentErrorText NOTIFY changed)
    Q_PROPERTY(bool withSignature READ withSignature WRITE setWithSignature NOTIFY changed)
    Q_PROPERTY(QString signatureText READ signatureText NOTIFY changed)
    Q_PROPERTY(bool imageBusy READ imageBusy WRITE setImageBusy NOTIFY changed)
    // The user default "compose.visual": the rich editor, or the plain one with its markup bar. A
    // change in the settings switches an open pane at once.
    Q_PROPERTY(bool visualEditor READ visualEditor NOTIFY visualEditorChanged)
    // Known people as {name, address} maps for the recipient fields' completion.
    Q_PROPERTY(QVariantList contacts READ contacts NOTIFY contactsChanged)
    Q_PROPERTY(QString firstAddressee READ firstAddresseeText NOTIFY changed)
    // One list for the pane's whole life: files the engine stages for it join the files already there.
    Q_PROPERTY(QObject* attachments READ attachmentsObject CONSTANT)
    Q_PROPERTY(bool rewriting READ rewriting NOTIFY changed)
    Q_PROPERTY(bool rewriteSuggested READ rewriteSuggested NOTIFY changed)
    Q_PROPERTY(QString rewriteError READ rewriteError NOTIFY changed)
    // Send later and the reminder: the clock's and the bell's menus and chips.
    Q_PROPERTY(corvella::app::ComposeLaterControls* laterControls READ laterControls CONSTANT)

public:
    NewMailState(AppModel& model, ComposeSeed seed, QObject* parent = nullptr);
    ~NewMailState() override;

    const ComposeSeed& seed() const { return seed_; }
    QString title() const;
    const QString& from() const { return from_; }
    // The user's own choice of account: it forgets the alias.
    void setFrom(const QString& accountId);
    const std::optional<QString>& fromAlias() const { return fromAlias_; }
    QString fromAliasText() const { return fromAlias_.value_or(QString()); }
    void setFromAliasText(const QString& alias);
    QVariant fromAliasValue() const {
        return fromAlias_ ? QVariant(*fromAlias_) : QVariant::fromValue(nullptr);
    }
    // Null, undefined or an empty text choose the account's own address.
    void setFromAliasValue(const QVariant& alias);
    QVariantMap fromAccount() const;
    QVariantList accounts() const;
    QVariantList aliasChoices() const;
    const QStringList& to() const { return to_; }
    const QStringList& cc() const { return cc_; }
    const QStringList& bcc() const { return bcc_; }
    void setTo(const QStringList& list);
    void setCc(const QStringList& list);
    void setBcc(const QStringList& list);
    bool showCopies() const { return showCopies_; }
    void setShowCopies(bool show);
    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject);
    const QString& body() const { return body_; }
    void setBody(const QString& body);
    bool sending() const { return sending_; }
    const std::optional<QString>& error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString footerText() const;
    bool footerIsError() const;
    bool hasContent() const;
    bool canSend() const;
    bool closeEnabled() const { return !sending_ && !imageBusy_ && !loadingForward_; }
    bool attachEnabled() const;
    bool startsInBody() const { return !to_.isEmpty(); }
    bool confirmClose() const { return confirmClose_; }
    void setConfirmClose(bool confirm);
    QString sendLabel() const;
    QString accountColor() const;
    QString accountDarkColor() const;
    bool isPrepared() const { return prepared_.has_value() || seed_.preparedId.has_value(); }
    bool offersDrafts() const { return !prepared_ && !seed_.preparedId; }
    const std::optional<PreparedMail>& prepared() const { return prepared_; }
    const std::optional<QString>& forwarded() const { return forwarded_; }
    QString forwardedText() const { return forwarded_.value_or(QString()); }
    bool loadingForward() const { return loadingForward_; }
    const std::optional<QString>& sourceAttachmentError() const { return sourceAttachmentError_; }
    QString sourceAttachmentErrorText() const { return sourceAttachmentError_.value_or(QString()); }
    bool withSignature() const { return withSignature_; }
    void setWithSignature(bool on);
    QString signatureText() const;
    bool imageBusy() const { return imageBusy_; }
    void setImageBusy(bool busy);
    bool visualEditor() const { return visualEditor_; }
    const QVariantList& contacts() const { return contacts_; }
    std::optional<QString> firstAddressee() const;
    QString firstAddresseeText() const { return firstAddressee().value_or(QString()); }
    StagedAttachments& attachments() { return *attachments_; }
    QObject* attachmentsObject() { return attachments_.get(); }
    bool sent() const { return sent_; }
    const ComposeLater& later() const { return later_.value(); }
    void setLater(const ComposeLater& later) { later_.setValue(later); }
    ComposeLaterControls* laterControls() { return &later_; }
    bool rewriting() const { return rewriting_; }
    bool rewriteSuggested() const { return beforeRewrite_.has_value(); }
    QString rewriteError() const { return rewriteError_.value_or(QString()); }
    const std::optional<RemoteDraft>& adopted() const { return adopted_; }

    // Fills the pane from its request; `done` runs when every path has finished.
    void start(std::function<void()> done);
    Q_INVOKABLE void begin() { start(nullptr); }
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void send();
    Q_INVOKABLE void retryMessageAttachments();
    Q_INVOKABLE void continueWithoutAttachments();
    Q_INVOKABLE void insertTemplate(const QString& text);
    void adoptRemoteDraft(const RemoteDraft& draft);
    // The offered draft with this key, taken over; nothing when it is no longer offered.
    Q_INVOKABLE void adoptRemoteDraftId(const QString& id);
    Q_INVOKABLE void startRewrite();
    // A rewrite's outcome: the new text, or the sentence of its failure.
    void finishRewrite(const std::expected<QString, QString>& result);
    // The rewrite menu's answer: the text, or the failure's code (its sentence is shown).
    Q_INVOKABLE void finishRewriteWith(bool ok, const QString& value);
    Q_INVOKABLE void undoRewrite();
    Q_INVOKABLE void keepRewrite();
    // The pane leaves: a running download is forgotten (its files are unstaged when they come) and,
    // unless the mail went out, every staged file is unstaged.
    Q_INVOKABLE void cleanUp();

    // The request the send would build now.
    NewMailRequest request(const QString& operationId) const;
    QString composedBody() const;
    // Tests: when the message-files download's answer has been handled.
    std::function<void()> onMessageFilesDone;

signals:
    void changed();
    void bodyChanged();
    void focusBodyRequested();
    void visualEditorChanged();
    // Apart from `changed`: the fields read the whole list again on each change.
    void contactsChanged();
    // The pane is to go away.
    void closed();

private:
    QDateTime now() const;
    std::optional<QString> knownAccountId(const std::optional<QString>& id) const;
    std::optional<MailAccount> account() const;
    std::optional<QString> signature() const;
    void setError(std::optional<QString> error);
    void setLoadingForward(bool loading);
    void takeStagedFiles(const std::vector<StagedFile>& files);
    void openPrepared(const QString& id, std::function<void()> then);
    void adoptReturned(const ReturnedSend& returned);
    void applyForward(const ForwardSeed& forward, std::function<void()> then);
    void loadMessageAttachments(const AttachmentMailSeed& source, std::function<void()> then);
    void touch() { Q_EMIT changed(); }
    void readVisualEditor();
    void loadContacts();

    QPointer<AppModel> model_;
    ComposeSeed seed_;
    EngineClient client_;
    QString from_;
    std::optional<QString> fromAlias_;
    QStringList to_, cc_, bcc_;
    bool showCopies_ = false;
    QString subject_;
    QString body_;
    bool sending_ = false;
    std::optional<QString> error_;
    std::unique_ptr<StagedAttachments> attachments_;
    bool sent_ = false;
    std::optional<PreparedMail> prepared_;
    std::optional<QString> forwarded_;
    bool loadingForward_ = false;
    std::optional<QString> sourceAttachmentError_;
    bool withSignature_ = true;
    ComposeLaterControls later_{[this] { return now(); }, this};
    std::optional<RemoteDraft> adopted_;
    bool visualEditor_ = true;
    QVariantList contacts_;
    bool rewriting_ = false;
    std::optional<QString> beforeRewrite_;
    std::optional<QString> rewriteError_;
    bool imageBusy_ = false;
    bool confirmClose_ = false;
    // Set once the pane is gone: a download that answers later only unstages what it brought.
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    // The message-files download that runs now; a retry replaces it.
    std::shared_ptr<bool> retryCancelled_;
};

} // namespace corvella::app
