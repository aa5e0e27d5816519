#pragma once

#include "components/ModelBinding.h"
#include "model/session/MailInvite.h"
#include "platform/CalendarStore.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <expected>
#include <optional>

// The card of a calendar invitation found in a message: what it is (title, time, place, organiser,
// guests), joining its call, adding it to the user's calendar, and answering the organiser by
// mail. Everything shown follows the model's snapshot and the invitation at every change.
namespace corvella::app {

class AppModel;

// The answer already given: the snapshot's mark for this account and UID wins; else the account's
// own entry in the guest list (compared without case): "accept", "maybe", "decline" or none.
std::optional<QString> inviteSavedAnswer(const MailInvite& invite, const QString& accountId,
                                         const QString& accountAddress,
                                         const std::vector<InviteAnswerMark>& answers);
// "Vai participar?", "Você vai.", "Você respondeu talvez." or "Você recusou.".
QString inviteAnswerTitle(const std::optional<QString>& saved);
// The notice for a failed answer: the engine's command code, or none for any other failure.
QString inviteAnswerFailure(const std::optional<QString>& code);
// "1 convidado", "3 convidados".
QString inviteGuestCount(int count);
// The event an invitation becomes in the calendar, or the notice saying why it cannot.
std::expected<NewCalendarEvent, QString> inviteCalendarEvent(const MailInvite& invite);
// The call link as a web address, when it is one.
std::optional<QString> inviteCallUrl(const MailInvite& invite);

class InviteCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY changed)
    Q_PROPERTY(bool recurring READ recurring NOTIFY changed)
    Q_PROPERTY(QString when READ when NOTIFY changed)
    Q_PROPERTY(QString zoneNote READ zoneNote NOTIFY changed)
    Q_PROPERTY(QString place READ place NOTIFY changed)
    Q_PROPERTY(QString organizer READ organizer NOTIFY changed)
    Q_PROPERTY(QString guestCount READ guestCount NOTIFY changed)
    Q_PROPERTY(QVariantList guests READ guests NOTIFY changed)
    Q_PROPERTY(bool canJoin READ canJoin NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(bool showsAnswers READ showsAnswers NOTIFY changed)
    Q_PROPERTY(QString answerTitle READ answerTitle NOTIFY changed)
    Q_PROPERTY(QString savedAnswer READ savedAnswerText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString accountColor READ accountColor NOTIFY changed)
public:
    explicit InviteCardModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    QString messageId() const { return messageId_; }
    void setMessageId(const QString& id);

    bool present() const { return invite_.has_value(); }
    QString title() const;
    bool cancelled() const;
    bool recurring() const { return invite_ && invite_->recurring; }
    QString when() const { return invite_ ? invite_->whenLabel() : QString(); }
    QString zoneNote() const;
    QString place() const;
    QString organizer() const;
    QString guestCount() const;
    QVariantList guests() const;
    bool canJoin() const;
    bool canAdd() const { return invite_ && !cancelled(); }
    bool showsAnswers() const;
    QString answerTitle() const { return inviteAnswerTitle(savedAnswer()); }
    QString savedAnswerText() const { return savedAnswer().value_or(QString()); }
    bool busy() const { return busy_; }
    QString accountColor() const { return accountColor_; }

    Q_INVOKABLE void joinCall();
    // Writes a new event to the user's calendar, links it to the invitation and tells the outcome
    // in the model's notice.
    Q_INVOKABLE void addToCalendar();
    // Sends "accept", "maybe" or "decline" to the organiser, then refreshes.
    Q_INVOKABLE void answer(const QString& value);

Q_SIGNALS:
    void changed();
    // The call link, for the link gate of the view that shows the card.
    void callRequested(const QString& url);

private:
    void refresh();
    std::optional<QString> savedAnswer() const;

    ModelBinding<AppModel> model_;
    QString conversationId_;
    QString messageId_;
    std::optional<MailInvite> invite_;
    QString accountId_;
    QString accountAddress_;
    QString accountColor_;
    bool authorSelf_ = false;
    bool busy_ = false;
};

} // namespace corvella::app
