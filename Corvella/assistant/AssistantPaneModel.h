#pragma once

#include "components/ModelBinding.h"
#include "model/mail/Conversation.h"
#include "model/tasks/TodayItems.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

// The assistant pane's decisions: which answer of the session shows, its texts in the pane's
// language, the rows of each list up to how many are listed, the request box's mode and limit, and
// the conversations it lists, which go with the next request. QML only lays them out.
namespace corvella::app {

class AppModel;
class AssistantSession;
class InboxState;

class AssistantPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    // Where a task opens; without one the pane only reports it.
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY changed)
    Q_PROPERTY(bool english READ english NOTIFY changed)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY changed)
    Q_PROPERTY(bool literal READ literal WRITE setLiteral NOTIFY changed)
    Q_PROPERTY(int shown READ shown WRITE setShown NOTIFY changed)
    // The notice row.
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(bool noticeIsError READ noticeIsError NOTIFY changed)
    Q_PROPERTY(bool headerShown READ headerShown NOTIFY changed)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    // "running", "stopped", "failed", or the query's name for its answer.
    Q_PROPERTY(QString answer READ answer NOTIFY changed)
    // The request box.
    Q_PROPERTY(bool askAvailable READ askAvailable NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    // A word search's answer.
    Q_PROPERTY(QString searchTitle READ searchTitle NOTIFY changed)
    Q_PROPERTY(QString searchedAtText READ searchedAtText NOTIFY changed)
    Q_PROPERTY(QVariantList hits READ hits NOTIFY changed)
    // The Your-turn and Their-turn answers.
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY changed)
    Q_PROPERTY(QString listNote READ listNote NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // The clear-turn answer: "ready", "saving", "failed", "changed" or "done".
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY changed)
    Q_PROPERTY(QString proposalHeading READ proposalHeading NOTIFY changed)
    Q_PROPERTY(QVariantList proposals READ proposals NOTIFY changed)
    Q_PROPERTY(QString doneSubject READ doneSubject NOTIFY changed)
    Q_PROPERTY(QString doneAccount READ doneAccount NOTIFY changed)
    // The day's overview.
    Q_PROPERTY(QVariantList todayRows READ todayRows NOTIFY changed)
    Q_PROPERTY(bool tasksFailed READ tasksFailed NOTIFY changed)
    // The show-more control of the answer's list: empty while every entry is listed.
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed)
    Q_PROPERTY(QStringList listedConversationIds READ listedConversationIdList NOTIFY changed)
    // The conversations whose "Nada pendente" is being saved.
    Q_PROPERTY(QStringList clearingIds READ clearingIds NOTIFY changed)

public:
    static constexpr int kPage = 12;

    explicit AssistantPaneModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    QObject* inboxObject() const;
    void setInboxObject(QObject* object);

    bool english() const;
    const QString& input() const { return input_; }
    void setInput(const QString& input);
    bool literal() const { return literal_; }
    void setLiteral(bool literal);
    int shown() const { return shown_; }
    void setShown(int shown);

    bool hasNotice() const;
    QString noticeText() const;
    bool noticeIsError() const;
    bool headerShown() const;
    QString question() const;
    QString answer() const;

    bool askAvailable() const;
    QString placeholder() const;
    bool overLimit() const;
    bool canSend() const;

    QString searchTitle() const;
    QString searchedAtText() const;
    QVariantList hits() const;
    QString listTitle() const;
    QString listNote() const;
    QVariantList cards() const;
    QString confirmation() const;
    QString proposalHeading() const;
    QVariantList proposals() const;
    QString doneSubject() const;
    QString doneAccount() const;
    QVariantList todayRows() const;
    bool tasksFailed() const;
    QString moreText() const;
    QStringList listedConversationIdList() const;

    // The model's conversations of accounts in the snapshot, in the model's order.
    std::vector<const Conversation*> knownConversations() const;
    // The Your-turn or Their-turn list of the session's query and scope.
    std::vector<const Conversation*> turnList() const;
    std::vector<TodayItem> todayItems() const;
    // The conversations the pane lists now: none while a request runs, failed or was stopped.
    QSet<QString> listedConversationIds() const;
    // How many entries the current answer's list holds.
    int listTotal() const;

    Q_INVOKABLE QString text(const QString& key) const;
    // Return and the send button: nothing while busy or over the limit; else the text goes to the
    // session as typed (word search when asked for or when asking is unavailable) and the field
    // empties.
    Q_INVOKABLE void send();
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void dismissNotice();
    Q_INVOKABLE void showMore();
    // The help answer's button: the Your-turn list, with no question kept.
    Q_INVOKABLE void showYourTurn();
    Q_INVOKABLE void confirm(const QString& proposalId);
    // "Nada pendente" on a card or a day's row: clears the turn at once; the button stays disabled
    // until the save answers.
    Q_INVOKABLE void clearTurn(const QString& conversationId);
    QStringList clearingIds() const { return clearing_.values(); }
    Q_INVOKABLE void openHit(const QString& hitId);
    Q_INVOKABLE void openConversationId(const QString& conversationId);
    // A day's row: its conversation when it has one, else its task, else nothing.
    Q_INVOKABLE void openTodayItem(const QString& itemId);
    // Asked each time the pane appears.
    Q_INVOKABLE void refreshTextStatus();

signals:
    void changed();
    void openConversation(const QString& conversationId);
    void openSearchHit(const QString& conversationId);
    void openTask(const QString& taskId);

private:
    AssistantSession* session() const;
    void sessionChanged();
    bool inScope(const Conversation& c) const;
    bool inScope(const MailTask& t) const;
    const Conversation* conversation(const QString& id) const;
    QString accountName(const QString& accountId) const;

    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    QString input_;
    bool literal_ = false;
    int shown_ = kPage;
    QSet<QString> clearing_;
    // What the session showed last, to bring `shown` back to a page on a change.
    QString lastQueryName_;
    QString lastQueryText_;
    std::optional<QString> lastScope_;
};

} // namespace corvella::app
