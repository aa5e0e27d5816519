#pragma once

#include "model/assistant/AssistantQuery.h"
#include "model/mail/Conversation.h"
#include "model/mail/OperationRecords.h"
#include "platform/Waits.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The assistant's current exchange: one request at a time, routed to a query and answered with a
// word search, proposals for clearing a turn, or one of the views the pane draws from the model
// itself; the confirmation of one proposal; and the account scope.
//
// At most one request is current. Every stop (so every submit and reset) replaces the generation,
// and an answer is applied only while its request is current: its task not cancelled, the
// generation unchanged and the snapshot's accounts those it started with. Main thread only; the
// text model's availability and plan are asked on a pool thread, never here, and the session's
// destruction waits for those questions to end (the text model's stop() ends them at once), so none
// asks a model that is gone.
namespace corvella::app {

class TextModel;

// What the assistant reads from the application model and asks of it: the accounts and
// conversations, the clock, the local text model that routes a request, the word search and the one
// change it makes (clearing a turn). The application model is one; `lifetime` is the object whose
// end cancels what is still to come back.
class AssistantModel {
public:
    virtual std::vector<MailAccount> accounts() const = 0;
    virtual const std::vector<Conversation>& conversationValues() const = 0;
    virtual const std::optional<MailAccount> mailAccount(const QString& accountId) const = 0;
    virtual QDateTime now() const = 0;
    virtual TextModel* routingTextModel() const = 0;
    virtual void
    search(const QString& query, std::optional<QString> accountId,
           std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) = 0;
    virtual void setTurn(const Conversation& conversation, std::optional<Turn> turn,
                         std::function<void(bool)> done = {}) = 0;
    virtual QObject* lifetime() = 0;

protected:
    ~AssistantModel() = default;
};

class AssistantSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString queryName READ queryName NOTIFY changed)
    Q_PROPERTY(QString queryText READ queryText NOTIFY changed)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool stopped READ stopped NOTIFY changed)
    Q_PROPERTY(QString confirmationName READ confirmationName NOTIFY changed)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)

public:
    struct Confirmation {
        enum class Kind { ready, saving, changed, failed, done };
        Kind kind = Kind::ready;
        std::optional<AssistantTurnProposal> proposal; // done only
        bool operator==(const Confirmation&) const = default;
    };

    explicit AssistantSession(QObject* parent = nullptr);
    ~AssistantSession() override;

    // Starts a request unless the trimmed text is empty or longer than 500 characters. A given query
    // answers without routing; `literal` asks for a word search; `visible` are the conversations
    // the caller lists, for a clearing request without words.
    void submit(const QString& text, std::optional<AssistantQuery> query, AssistantModel& model, bool literal,
                const QSet<QString>& visible);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void reset();
    void setAccountId(std::optional<QString> accountId);
    void updateAccounts(const QSet<QString>& accounts);
    void confirm(const AssistantTurnProposal& proposal, AssistantModel& model);

    // The Your-turn or Their-turn list of `query` among `conversations` (empty for any other query).
    static std::vector<const Conversation*> conversations(const std::vector<Conversation>& conversations,
                                                          const AssistantQuery& query,
                                                          const std::optional<QString>& accountId,
                                                          const QDateTime& now);

    const AssistantQuery& query() const { return query_; }
    QString queryName() const { return query_.name(); }
    QString queryText() const { return query_.text; }
    const QString& question() const { return question_; }
    const std::vector<SearchHit>& hits() const { return hits_; }
    const std::vector<AssistantTurnProposal>& proposals() const { return proposals_; }
    const Confirmation& confirmation() const { return confirmation_; }
    QString confirmationName() const;
    bool busy() const { return busy_; }
    bool failed() const { return failed_; }
    bool stopped() const { return stopped_; }
    const std::optional<QDateTime>& searchedAt() const { return searchedAt_; }
    const std::optional<QString>& accountId() const { return accountId_; }
    QString scope() const { return accountId_.value_or(QString()); }
    const QSet<QString>& connected() const { return connected_; }
    bool working() const { return work_ != nullptr; }

signals:
    // Any observed field changed.
    void changed();

private:
    struct Request;
    struct Routing;
    void run(std::shared_ptr<Request> request, AssistantModel& model);
    void answer(std::shared_ptr<Request> request, const AssistantQuery& query, AssistantModel& model);
    bool isCurrent(const Request& request, const AssistantModel& model) const;
    void fail(const Request& request, const AssistantModel& model);
    void finish(const Request& request);
    // stop() and reset() without telling observers, for operations that tell them once at the end.
    void halt();
    void startOver();
    void notify();

    AssistantQuery query_ = AssistantQuery::today();
    QString question_;
    std::vector<SearchHit> hits_;
    std::vector<AssistantTurnProposal> proposals_;
    Confirmation confirmation_;
    bool busy_ = false;
    bool failed_ = false;
    bool stopped_ = false;
    std::optional<QDateTime> searchedAt_;
    std::optional<QString> accountId_;
    std::shared_ptr<CancelToken> work_;
    quint64 generation_ = 1;
    QSet<QString> connected_;
    bool dirty_ = false;
    std::shared_ptr<Routing> routing_;
};

} // namespace corvella::app
