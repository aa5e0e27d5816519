/*
 * Carries one assistant exchange at a time from question to shown result. submit() halts the
 * previous request, clears its results and queues run(), which picks a route and passes the query
 * to answer(); a search or a plan that goes wrong ends in fail(). Each request carries the
 * generation_ it began in, and halt() advances that counter, so late replies are recognised and
 * dropped. State changes go through assign() or set dirty_ directly, and notify() then emits a
 * single changed() for the batch.
 */
#include "model/assistant/AssistantSession.h"

#include "model/assistant/TurnLists.h"
#include "model/mail/InboxFilter.h"
#include "platform/TextModel.h"
#include "platform/WorkPool.h"

#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <mutex>

namespace corvella::app {

namespace {

// An equal value leaves dirty alone, so rewriting the same state emits nothing. T must come out
// the same from both arguments, which is why callers spell out the empty optional; a bare {} takes
// its type from the field.
template <class T> void assign(T& field, T value, bool& dirty) {
    if (field == value)
        return;
    field = std::move(value);
    dirty = true;
}

// Ids only: a renamed account leaves a running request valid, while one added or removed does not.
QSet<QString> snapshotAccounts(const AssistantModel& model) {
    QSet<QString> ids;
    for (const MailAccount& account : model.accounts())
        ids.insert(account.id);
    return ids;
}

QHash<QString, MailAccount> accountsById(const AssistantModel& model) {
    QHash<QString, MailAccount> byId;
    for (const MailAccount& account : model.accounts())
        byId.insert(account.id, account);
    return byId;
}

} // namespace

// What a request captured when it was accepted.
struct AssistantSession::Request {
    quint64 generation = 0;
    // Without a value, all accounts are in scope.
    std::optional<QString> scope;
    QSet<QString> accounts;
    std::optional<AssistantQuery> query;
    // Skips the fixed phrases and the text model and goes straight to a word search.
    bool literal = false;
    QString text;
    QSet<QString> visible;
    // The same token as work_, through which halt() cancels the request.
    std::shared_ptr<CancelToken> task;
};

// The routing tasks still running on the pool.
struct AssistantSession::Routing {
    // Guards running. Each pool task holds its own share of this struct, so the mutex outlives the
    // session while the last task is still releasing it.
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

AssistantSession::AssistantSession(QObject* parent)
    : QObject(parent), routing_(std::make_shared<Routing>()) {}

AssistantSession::~AssistantSession() {
    // A routing task asks the text model through a plain pointer: it must be over before whoever
    // owns the model may let it go.
    std::unique_lock lock(routing_->mutex);
    // Returns at once when nothing runs. Otherwise it blocks until the last plan ends, since
    // cancelling a request does not end its task.
    routing_->ended.wait(lock, [this] { return routing_->running == 0; });
}

// The flag is cleared before the signal goes out, so a change made by a slot during changed() gets
// a signal of its own.
void AssistantSession::notify() {
    if (!std::exchange(dirty_, false))
        return;
    Q_EMIT changed();
}

QString AssistantSession::confirmationName() const {
    switch (confirmation_.kind) {
    case Confirmation::Kind::ready:
        return QStringLiteral("ready");
    case Confirmation::Kind::saving:
        return QStringLiteral("saving");
    case Confirmation::Kind::changed:
        return QStringLiteral("changed");
    case Confirmation::Kind::failed:
        return QStringLiteral("failed");
    case Confirmation::Kind::done:
        return QStringLiteral("done");
    }
    return {};
}

// Empty or overlong text is ignored before anything is touched, so the current exchange goes on.
// This holds with a ready query too: its text must still pass.
void AssistantSession::submit(const QString& text, std::optional<AssistantQuery> query, AssistantModel& model,
                              bool literal, const QSet<QString>& visible) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || graphemeCount(trimmed) > kAssistantQuestionLimit)
        return;
    // Has to come before the request copies generation_, or the request would be out of date from
    // the start.
    halt();
    assign(proposals_, {}, dirty_);
    assign(confirmation_, Confirmation{}, dirty_);
    // Only typed text is kept as the question; a ready query leaves it empty.
    assign(question_, query ? QString() : trimmed, dirty_);
    assign(hits_, {}, dirty_);
    assign(failed_, false, dirty_);
    assign(searchedAt_, std::optional<QDateTime>(), dirty_);
    // halt() sets this when it interrupts a busy request, but being replaced by a new question
    // does not count as being stopped.
    assign(stopped_, false, dirty_);
    // Without a ready query, the previous one stays in place until answer() knows the new one.
    if (query)
        assign(query_, *query, dirty_);
    assign(busy_, true, dirty_);
    auto request = std::make_shared<Request>();
    request->generation = generation_;
    request->scope = accountId_;
    request->accounts = snapshotAccounts(model);
    request->query = query;
    request->literal = literal;
    request->text = trimmed;
    request->visible = visible;
    request->task = std::make_shared<CancelToken>();
    work_ = request->task;
    notify();
    // The request runs as a task of its own on the main thread, after this call has returned.
    QPointer<QObject> alive(model.lifetime());
    AssistantModel* host = &model;
    // With this session as context, the call is dropped if the session goes first; alive does the
    // same for the model, which is held by a plain pointer.
    QTimer::singleShot(0, this, [this, request, alive, host] {
        if (alive)
            run(request, *host);
    });
}

// The scope needs no test here, because setAccountId() resets the session and so advances the
// generation.
bool AssistantSession::isCurrent(const Request& request, const AssistantModel& model) const {
    return !request.task->cancelled() && generation_ == request.generation &&
           snapshotAccounts(model) == request.accounts;
}

void AssistantSession::fail(const Request& request, const AssistantModel& model) {
    if (!isCurrent(request, model))
        return;
    assign(failed_, true, dirty_);
    assign(busy_, false, dirty_);
    work_.reset();
    notify();
}

// busy_ belongs to the newest request, so an older one may not clear it. notify() stands outside
// the test so that changes already made by the caller still go out.
void AssistantSession::finish(const Request& request) {
    if (generation_ == request.generation) {
        assign(busy_, false, dirty_);
        work_.reset();
    }
    notify();
}

// The first route that fits wins: a ready query, a literal search, a fixed phrase, then the text
// model. Without a text model the answer is help.
void AssistantSession::run(std::shared_ptr<Request> request, AssistantModel& model) {
    if (request->query)
        return answer(request, *request->query, model);
    if (request->literal)
        return answer(request, AssistantQuery::searchTerms(request->text), model);
    if (auto fixed = AssistantQuery::fixedPhrase(request->text))
        return answer(request, *fixed, model);
    TextModel* textModel = model.routingTextModel();
    if (!textModel)
        return answer(request, AssistantQuery::help(), model);
    // The availability question and the plan both run the text program: a thread of the model's
    // pool asks them (never Qt's shared pool, which its software painter waits on), and their
    // answer comes back here. A stopped request's program runs on to its limit; only its
    // answer is dropped.
    QPointer<AssistantSession> self(this);
    QPointer<QObject> alive(model.lifetime());
    AssistantModel* host = &model;
    const QString question = request->text;
    {
        std::lock_guard lock(routing_->mutex);
        // Counted before the task is queued; counted inside it, the destructor could see 0 while a
        // task is still waiting to start.
        ++routing_->running;
    }
    modelPool().start(
        [self, alive, host, request, textModel, question, routing = routing_] {
            // Three outcomes: empty when the model is not available (help), an error word
            // (failed), or a query (answered).
            std::optional<std::expected<AssistantQuery, QString>> routed;
            if (textModel->availability() == QLatin1String("available"))
                routed = AssistantQuery::planned(*textModel, question);
            runOn(self, [self, alive, host, request, routed] {
                if (!self || !alive)
                    return;
                if (!routed)
                    return self->answer(request, AssistantQuery::help(), *host);
                if (!*routed)
                    return self->fail(*request, *host);
                self->answer(request, **routed, *host);
            });
            // The count drops after the task's last use of textModel, which is what the
            // destructor's wait relies on.
            std::lock_guard lock(routing->mutex);
            if (--routing->running == 0)
                routing->ended.notify_all();
        });
}

void AssistantSession::answer(std::shared_ptr<Request> request, const AssistantQuery& query,
                              AssistantModel& model) {
    // Tested again on arrival, because routing may have taken long enough for a stop, a new
    // question or a change of accounts.
    if (!isCurrent(*request, model))
        return;
    assign(query_, query, dirty_);
    switch (query.kind) {
    case AssistantQuery::Kind::search: {
        // Shows the chosen query while the search still runs; busy_ stays set until the callback
        // ends in finish() or fail().
        notify();
        QPointer<AssistantSession> self(this);
        QPointer<QObject> alive(model.lifetime());
        AssistantModel* host = &model;
        model.search(
            query.text, request->scope,
            [self, alive, host, request](std::expected<std::vector<SearchHit>, OperationFailure> found) {
                if (!self || !alive)
                    return;
                if (!found)
                    return self->fail(*request, *host);
                if (!self->isCurrent(*request, *host))
                    return;
                // Engine order; hits of accounts outside the snapshot or the scope dropped,
                // and one hit per conversation, the first.
                std::vector<SearchHit> kept;
                QSet<QString> seen;
                for (SearchHit& hit : *found) {
                    if (!request->accounts.contains(hit.accountId))
                        continue;
                    if (request->scope && hit.accountId != *request->scope)
                        continue;
                    if (seen.contains(hit.id()))
                        continue;
                    // The id is noted before the hit is moved from on the next line.
                    seen.insert(hit.id());
                    kept.push_back(std::move(hit));
                }
                assign(self->hits_, std::move(kept), self->dirty_);
                // Set only for a search that succeeded, so an empty hits_ with a time means
                // nothing was found.
                assign(self->searchedAt_, std::optional<QDateTime>(host->now()), self->dirty_);
                self->finish(*request);
            });
        return;
    }
    case AssistantQuery::Kind::proposeClearTurn:
        assign(proposals_,
               AssistantSelection::proposals(query.text, request->scope, model.conversationValues(),
                                             accountsById(model), request->visible, model.now()),
               dirty_);
        break;
    // The remaining kinds store no results here; for mine and theirs, conversations() picks the
    // list from the query.
    default:
        break;
    }
    finish(*request);
}

void AssistantSession::stop() {
    halt();
    notify();
}

void AssistantSession::halt() {
    // Read before busy_ is cleared below, so halting an idle session leaves stopped_ false.
    assign(stopped_, busy_, dirty_);
    // Advanced even when no request runs, which also cuts off the reply a confirm() is still
    // waiting for.
    ++generation_;
    if (work_) {
        work_->cancel();
        work_.reset();
    }
    assign(busy_, false, dirty_);
}

void AssistantSession::reset() {
    startOver();
    notify();
}

// Back to the today view with nothing asked. The chosen account and the known accounts stay;
// stopped_ is cleared after halt() may have set it.
void AssistantSession::startOver() {
    halt();
    assign(proposals_, {}, dirty_);
    assign(confirmation_, Confirmation{}, dirty_);
    assign(query_, AssistantQuery::today(), dirty_);
    assign(question_, QString(), dirty_);
    assign(hits_, {}, dirty_);
    assign(failed_, false, dirty_);
    assign(stopped_, false, dirty_);
    assign(searchedAt_, std::optional<QDateTime>(), dirty_);
}

void AssistantSession::setAccountId(std::optional<QString> accountId) {
    if (accountId == accountId_)
        return;
    accountId_ = std::move(accountId);
    // Set by hand since the assignment above bypasses assign(); reset() then signals even when
    // everything else was already at its start.
    dirty_ = true;
    reset();
}

// The same set again changes nothing, so repeated calls do not wipe an exchange. With scope "a", a
// new set holding only "b" removes the scope.
void AssistantSession::updateAccounts(const QSet<QString>& accounts) {
    if (accounts == connected_)
        return;
    connected_ = accounts;
    // A scope whose account went away falls back to all accounts; either way the exchange starts
    // over, once.
    if (accountId_ && !connected_.contains(*accountId_)) {
        accountId_.reset();
        dirty_ = true;
    }
    reset();
}

void AssistantSession::confirm(const AssistantTurnProposal& proposal, AssistantModel& model) {
    using Kind = Confirmation::Kind;
    // A failed save may be tried again. Saving refuses a second press, and changed or done stay
    // until submit() or a reset.
    if (confirmation_.kind != Kind::ready && confirmation_.kind != Kind::failed)
        return;
    if (busy_ || stopped_)
        return;
    // Compared in all fields, so only a proposal exactly as currently offered is accepted.
    if (std::find(proposals_.begin(), proposals_.end(), proposal) == proposals_.end())
        return;
    const Conversation* conversation = nullptr;
    for (const Conversation& c : model.conversationValues())
        if (c.id == proposal.id) {
            conversation = &c;
            break;
        }
    const QDateTime now = model.now();
    // The mail may have moved on since the offer. The conversation must still exist, belong to a
    // known account within the scope, end with the message the offer was made for, and be waiting
    // on one side or the other; a newer last message alone makes the offer out of date.
    const bool fits = conversation && model.mailAccount(conversation->accountId).has_value() &&
                      (!accountId_ || conversation->accountId == *accountId_) && conversation->last() &&
                      conversation->last()->id == proposal.anchor &&
                      (matchesView(*conversation, InboxView::yourTurn, now) ||
                       matchesView(*conversation, InboxView::theirTurn, now));
    if (!fits) {
        assign(confirmation_, Confirmation{Kind::changed, std::nullopt}, dirty_);
        notify();
        return;
    }
    // A submit(), stop() or reset() in the meantime makes the callback leave the new state alone;
    // the setTurn() already sent is not taken back.
    const quint64 noted = generation_;
    assign(confirmation_, Confirmation{Kind::saving, std::nullopt}, dirty_);
    notify();
    QPointer<AssistantSession> self(this);
    model.setTurn(*conversation, Turn::none, [self, noted, proposal](bool saved) {
        if (!self || self->generation_ != noted)
            return;
        assign(self->confirmation_,
               saved ? Confirmation{Kind::done, proposal} : Confirmation{Kind::failed, std::nullopt},
               self->dirty_);
        self->notify();
    });
}

// Works from its arguments alone. Kinds other than mine and theirs give an empty list, which
// therefore does not mean that nothing is waiting.
std::vector<const Conversation*>
AssistantSession::conversations(const std::vector<Conversation>& conversations, const AssistantQuery& query,
                                const std::optional<QString>& accountId, const QDateTime& now) {
    switch (query.kind) {
    case AssistantQuery::Kind::mine:
        return selectConversations(conversations, TurnQuery::mine, accountId, now);
    case AssistantQuery::Kind::theirs:
        return selectConversations(conversations, TurnQuery::theirs, accountId, now);
    default:
        return {};
    }
}

} // namespace corvella::app
