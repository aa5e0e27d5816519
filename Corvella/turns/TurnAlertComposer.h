#pragma once

#include "model/compose/Forwarding.h"
#include "model/compose/StagedAttachments.h"
#include "model/session/Contacts.h"
#include "model/session/EngineClient.h"
#include "turns/TurnMailDraft.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

// The small composer the alert panel shows in place of its cards when a "Sua vez" card is answered:
// it edits one TurnMailDraft, lets the user pick which received attachments go along, stages the
// user's own files and sends through the model. Nothing is saved: closing loses the draft, and a
// draft that was not sent takes its staged files out of the engine. Main thread.
namespace corvella::app {

class AppModel;

class TurnAlertComposer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString action READ actionText CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString senderLine READ senderLine CONSTANT)
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)
    Q_PROPERTY(QVariantList accountChoices READ accountChoices NOTIFY changed)
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY changed)
    // The sending account as {id, name, address}; empty when it no longer exists.
    Q_PROPERTY(QVariantMap account READ accountMap NOTIFY changed)
    Q_PROPERTY(QStringList aliasChoices READ aliasChoices NOTIFY changed)
    Q_PROPERTY(QString alias READ aliasText WRITE setAliasText NOTIFY changed)
    Q_PROPERTY(QStringList to READ toList WRITE setToList NOTIFY changed)
    Q_PROPERTY(QStringList cc READ ccList WRITE setCcList NOTIFY changed)
    Q_PROPERTY(QStringList bcc READ bccList WRITE setBccList NOTIFY changed)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(bool showCopies READ showCopies WRITE setShowCopies NOTIFY changed)
    Q_PROPERTY(QVariantList files READ fileList NOTIFY changed)
    Q_PROPERTY(QString original READ original CONSTANT)
    Q_PROPERTY(bool withSignature READ withSignature WRITE setWithSignature NOTIFY changed)
    Q_PROPERTY(QString signatureText READ signatureText NOTIFY changed)
    Q_PROPERTY(QObject* attachments READ attachmentsObject CONSTANT)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
    Q_PROPERTY(QString outgoingLabel READ outgoingLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
    Q_PROPERTY(bool confirmClose READ confirmClose NOTIFY changed)
    Q_PROPERTY(bool richBusy READ richBusy WRITE setRichBusy NOTIFY changed)
    Q_PROPERTY(bool visualEditor READ visualEditor CONSTANT)
    Q_PROPERTY(QVariantList contacts READ contactList NOTIFY contactsChanged)

public:
    struct Start {
        TurnAlert item;
        EngineClient client;
        std::vector<MailAttachment> availableFiles; // the received message's files, not inline
        std::function<void()> onClose;
        TurnMailDraft draft;
        bool withSignature = true;
        bool visualEditor = true;
    };
    TurnAlertComposer(AppModel& model, Start start, QObject* parent = nullptr);
    // The panel took the composer away: unless it was sent, its staged files leave the engine.
    ~TurnAlertComposer() override;

    const TurnAlert& item() const { return item_; }
    const TurnMailDraft& initialDraft() const { return initial_; }
    const TurnMailDraft& draft() const { return draft_; }
    TurnMailDraft& editDraft() { return draft_; }
    StagedAttachments& attachments() { return *attachments_; }
    QObject* attachmentsObject() { return attachments_.get(); }

    QString actionText() const { return rawValue(draft_.action); }
    QString title() const;
    QString senderLine() const { return QStringLiteral("Sua vez · ") + item_.sender; }
    QString fromText() const;
    QVariantList accountChoices() const;
    QString from() const { return draft_.from; }
    QVariantMap accountMap() const;
    // Another account drops the chosen alias.
    void setFrom(const QString& accountId);
    QStringList aliasChoices() const;
    QString aliasText() const { return draft_.alias.value_or(QString()); }
    void setAliasText(const QString& alias);
    QStringList toList() const;
    QStringList ccList() const;
    QStringList bccList() const;
    void setToList(const QStringList& list);
    void setCcList(const QStringList& list);
    void setBccList(const QStringList& list);
    QString subject() const { return draft_.subject; }
    void setSubject(const QString& subject);
    QString body() const { return draft_.body; }
    void setBody(const QString& body);
    bool showCopies() const { return showCopies_; }
    void setShowCopies(bool show);
    // {section, name, sizeText, checked} of each received file.
    QVariantList fileList() const;
    Q_INVOKABLE void setSectionChosen(const QString& section, bool chosen);
    QString original() const { return draft_.original; }
    bool withSignature() const { return withSignature_; }
    void setWithSignature(bool on);
    // The signature for the sending account and alias; empty without one.
    std::optional<Signature> signature() const;
    QString signatureText() const;
    const std::optional<QString>& error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString statusLine() const;
    bool statusIsError() const;
    QString outgoingLabel() const;
    bool busy() const;
    bool canSend() const;
    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    bool confirmClose() const { return confirmClose_; }
    bool richBusy() const { return richBusy_; }
    void setRichBusy(bool busy);
    bool visualEditor() const { return visualEditor_; }
    QVariantList contactList() const;

    // The close button, "Cancelar" and Escape: closes an untouched draft at once, else asks.
    Q_INVOKABLE void requestClose();
    // The question's answers.
    Q_INVOKABLE void discard();
    Q_INVOKABLE void keepWriting();
    // Something would be lost by closing: an edited draft or a staged file, not yet sent.
    bool hasSomethingToLose() const;
    // Quitting the application: the same question, whose answer is handed to `quitAnswered`
    // ("Descartar" lets the quit go on and closes the composer; "Continuar escrevendo" stops it).
    void askBeforeQuit();
    // Asks for the chosen received files, adds the signature and hands the mail to the model. On
    // success the card leaves and the composer closes; on failure everything stays and the error
    // says why.
    Q_INVOKABLE void send();
    // Loads the address completions, then asks for the editor's focus.
    Q_INVOKABLE void appear();

Q_SIGNALS:
    void changed();
    void contactsChanged();
    void focusBody();
    void quitAnswered(bool proceed);

private:
    std::optional<MailAccount> account() const;
    void touch() { Q_EMIT changed(); }
    void fail(const std::optional<QString>& code, std::vector<StagedFile> forwarded);
    void submit(std::vector<StagedFile> forwarded);
    void unstage(std::vector<StagedFile> files, std::function<void()> then);
    void finishFailure();

    QPointer<AppModel> model_;
    TurnAlert item_;
    EngineClient client_;
    std::vector<MailAttachment> availableFiles_;
    std::function<void()> onClose_;
    TurnMailDraft initial_;
    TurnMailDraft draft_;
    std::unique_ptr<StagedAttachments> attachments_;
    std::vector<Contact> contacts_;
    bool showCopies_ = false;
    bool withSignature_ = true;
    bool sending_ = false;
    bool sent_ = false;
    bool confirmClose_ = false;
    bool quitting_ = false; // the question on screen was asked by a quit
    bool richBusy_ = false;
    bool visualEditor_ = true;
    std::optional<QString> error_;
};

} // namespace corvella::app
