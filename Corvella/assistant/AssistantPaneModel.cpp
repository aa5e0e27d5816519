/*
 * Turns the assistant session, the app model's conversations and the task store into the rows and
 * words of the assistant pane, and passes the pane's actions back to them. Lists are built afresh
 * on each read, while the typed text, the number of rows shown and the turns being cleared are
 * kept here. Changes in the sources end in one changed() signal, with sessionChanged() first
 * resetting the page when the query or scope differs. listTotal() and listedConversationIds()
 * switch on the same query kinds that the row builders serve, so a new kind concerns them all.
 */
#include "assistant/AssistantPaneModel.h"

#include "assistant/AssistantTexts.h"
#include "model/AppModel.h"
#include "model/assistant/AssistantSession.h"
#include "model/assistant/TurnLists.h"
#include "model/mail/InboxState.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskStore.h"

#include <algorithm>

namespace corvella::app {

namespace {

using Kind = AssistantQuery::Kind;

QString stripMarkers(QString snippet) {
    snippet.remove(QChar(0x0002));
    snippet.remove(QChar(0x0003));
    return snippet;
}

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

AssistantPaneModel::AssistantPaneModel(QObject* parent) : QObject(parent) {}

QObject* AssistantPaneModel::appModelObject() const {
    return model_;
}

void AssistantPaneModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            // The session's present query and scope are noted before its signal is connected, so
            // the first sessionChanged() compares against them and does not take old state for a
            // change that would clear the typed text.
            const AssistantSession& s = model.assistant();
            lastQueryName_ = s.queryName();
            lastQueryText_ = s.queryText();
            lastScope_ = s.accountId();
            model_.connect(&s, &AssistantSession::changed, this, &AssistantPaneModel::sessionChanged);
            for (auto signal : {&AppModel::conversationsChanged, &AppModel::snapshotChanged,
                                &AppModel::noticeChanged, &AppModel::textModelChanged})
                model_.connect(&model, signal, this, &AssistantPaneModel::changed);
            for (auto signal : {&TaskStore::tasksChanged, &TaskStore::nowChanged, &TaskStore::failedChanged})
                model_.connect(&model.tasks(), signal, this, &AssistantPaneModel::changed);
        }))
        return;
    Q_EMIT changed();
}

QObject* AssistantPaneModel::inboxObject() const {
    return inbox_;
}

void AssistantPaneModel::setInboxObject(QObject* object) {
    // An object of another type casts to null and unbinds the inbox, which openTodayItem() allows
    // for.
    auto* inbox = qobject_cast<InboxState*>(object);
    if (inbox == inbox_)
        return;
    inbox_ = inbox;
    Q_EMIT changed();
}

// A non-null result also proves that model_ is set, and callers such as turnList() and send() then
// use model_ without a test of their own.
AssistantSession* AssistantPaneModel::session() const {
    return model_ ? &model_->assistant() : nullptr;
}

void AssistantPaneModel::sessionChanged() {
    const AssistantSession& s = model_->assistant();
    // A new answer starts again at one page; so does a new scope, which also empties the field.
    if (s.accountId() != lastScope_) {
        lastScope_ = s.accountId();
        input_.clear();
        shown_ = kPage;
    }
    // Name and text are both compared, since queries of one name can differ in their text. The
    // same query asked again keeps the number of rows already shown.
    if (s.queryName() != lastQueryName_ || s.queryText() != lastQueryText_) {
        lastQueryName_ = s.queryName();
        lastQueryText_ = s.queryText();
        shown_ = kPage;
    }
    Q_EMIT changed();
}

bool AssistantPaneModel::english() const {
    return assistantEnglish();
}

QString AssistantPaneModel::text(const QString& key) const {
    return assistantText(key, english());
}

void AssistantPaneModel::setInput(const QString& input) {
    if (input == input_)
        return;
    input_ = input;
    Q_EMIT changed();
}

void AssistantPaneModel::setLiteral(bool literal) {
    if (literal == literal_)
        return;
    literal_ = literal;
    Q_EMIT changed();
}

void AssistantPaneModel::setShown(int shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    Q_EMIT changed();
}

bool AssistantPaneModel::hasNotice() const {
    return model_ && model_->notice().has_value();
}

QString AssistantPaneModel::noticeText() const {
    return hasNotice() ? model_->notice()->text : QString();
}

bool AssistantPaneModel::noticeIsError() const {
    return hasNotice() && model_->notice()->isError;
}

bool AssistantPaneModel::headerShown() const {
    const AssistantSession* s = session();
    return s && !(s->query().kind == Kind::today && s->question().isEmpty());
}

QString AssistantPaneModel::question() const {
    const AssistantSession* s = session();
    return s ? s->question() : QString();
}

// The first state that holds wins: a busy session reads as "running" even if it also counts as
// stopped or failed, and the query's name shows only when none holds. Without a session the word
// is "today".
QString AssistantPaneModel::answer() const {
    const AssistantSession* s = session();
    if (!s)
        return QStringLiteral("today");
    if (s->busy())
        return QStringLiteral("running");
    if (s->stopped())
        return QStringLiteral("stopped");
    if (s->failed())
        return QStringLiteral("failed");
    return s->queryName();
}

bool AssistantPaneModel::askAvailable() const {
    return model_ && model_->textModel() == QLatin1String("available");
}

QString AssistantPaneModel::placeholder() const {
    return text(askAvailable() && !literal_ ? QStringLiteral("askPlaceholder")
                                            : QStringLiteral("searchPlaceholder"));
}

bool AssistantPaneModel::overLimit() const {
    return graphemeCount(input_) > kAssistantQuestionLimit;
}

bool AssistantPaneModel::canSend() const {
    const AssistantSession* s = session();
    return s && !s->busy() && !blank(input_) && !overLimit();
}

QString AssistantPaneModel::searchTitle() const {
    const AssistantSession* s = session();
    return s && s->query().kind == Kind::search ? text(QStringLiteral("searchTitle")) + s->query().text
                                                : QString();
}

QString AssistantPaneModel::searchedAtText() const {
    const AssistantSession* s = session();
    if (!s || !s->searchedAt())
        return {};
    return text(QStringLiteral("checkedAt")) + formatShortTime(*s->searchedAt());
}

QVariantList AssistantPaneModel::hits() const {
    QVariantList rows;
    const AssistantSession* s = session();
    if (!s || s->query().kind != Kind::search)
        return rows;
    const auto& all = s->hits();
    const qsizetype n = std::min<qsizetype>(shown_, qsizetype(all.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const SearchHit& hit = all[size_t(i)];
        rows.append(QVariantMap{{"id", hit.id()},
                                {"subject", hit.subject},
                                {"line", hit.sender + QStringLiteral(" · ") + accountName(hit.accountId)},
                                {"snippet", stripMarkers(hit.snippet)}});
    }
    return rows;
}

// Leaves out conversations whose account is not in the snapshot, and gives none before there is a
// snapshot. The pointers lead into the app model's list, so use them before anything can change
// it.
std::vector<const Conversation*> AssistantPaneModel::knownConversations() const {
    std::vector<const Conversation*> known;
    if (!model_ || !model_->snapshotValue())
        return known;
    QSet<QString> accounts;
    for (const MailAccount& a : model_->snapshotValue()->accounts)
        accounts.insert(a.id);
    for (const Conversation& c : model_->conversationValues())
        if (accounts.contains(c.accountId))
            known.push_back(&c);
    return known;
}

std::vector<const Conversation*> AssistantPaneModel::turnList() const {
    const AssistantSession* s = session();
    if (!s || (s->query().kind != Kind::mine && s->query().kind != Kind::theirs))
        return {};
    if (!model_->snapshotValue())
        return {};
    const TurnQuery which = s->query().kind == Kind::mine ? TurnQuery::mine : TurnQuery::theirs;
    // The selection filters and sorts; the known conversations are those of the snapshot's accounts.
    QSet<QString> accounts;
    for (const MailAccount& a : model_->snapshotValue()->accounts)
        accounts.insert(a.id);
    // The session's scope goes into the selection; the snapshot's accounts are checked afterwards,
    // and erase_if keeps the order that the selection gave.
    std::vector<const Conversation*> list =
        selectConversations(model_->conversationValues(), which, s->accountId(), model_->now());
    std::erase_if(list, [&](const Conversation* c) { return !accounts.contains(c->accountId); });
    return list;
}

QString AssistantPaneModel::listTitle() const {
    const AssistantSession* s = session();
    if (!s)
        return {};
    if (s->query().kind == Kind::mine)
        return text(QStringLiteral("yourTurn"));
    if (s->query().kind == Kind::theirs)
        return text(QStringLiteral("theirTurn"));
    return {};
}

QString AssistantPaneModel::listNote() const {
    if (listTitle().isEmpty())
        return {};
    return text(QStringLiteral("indicated")) + QString::number(turnList().size()) +
           text(QStringLiteral("indicatedRest"));
}

QVariantList AssistantPaneModel::cards() const {
    QVariantList rows;
    const auto list = turnList();
    // shown_ is raised to at least 0 before the cast, because -1 as size_t would be the largest
    // value and let the whole list through.
    const size_t n = std::min<size_t>(size_t(std::max(shown_, 0)), list.size());
    const QDateTime now = model_ ? model_->now() : QDateTime();
    for (size_t i = 0; i < n; ++i) {
        const Conversation& c = *list[i];
        const TurnSource source = turnSource(c, now);
        QString evidence;
        // Only a turn whose source is ai carries a quote. The tests run left to right, so last()
        // and aiEvidence are known to exist before they are read.
        if (source == TurnSource::ai && c.last() && c.last()->aiEvidence && !c.last()->aiEvidence->isEmpty())
            evidence = QStringLiteral("“") + *c.last()->aiEvidence + QStringLiteral("”");
        rows.append(QVariantMap{{"id", c.id},
                                {"subject", c.subject},
                                {"line", c.title + QStringLiteral(" · ") + accountName(c.accountId)},
                                {"reason", turnSourceLabel(source, english())},
                                {"evidence", evidence}});
    }
    return rows;
}

QString AssistantPaneModel::confirmation() const {
    const AssistantSession* s = session();
    return s ? s->confirmationName() : QStringLiteral("ready");
}

QString AssistantPaneModel::proposalHeading() const {
    const AssistantSession* s = session();
    if (!s || s->proposals().empty())
        return {};
    return text(s->proposals().size() == 1 ? QStringLiteral("headingOne") : QStringLiteral("headingMany"));
}

QVariantList AssistantPaneModel::proposals() const {
    QVariantList rows;
    const AssistantSession* s = session();
    if (!s)
        return rows;
    const auto& all = s->proposals();
    const size_t n = std::min<size_t>(size_t(std::max(shown_, 0)), all.size());
    for (size_t i = 0; i < n; ++i)
        rows.append(QVariantMap{{"id", all[i].id},
                                {"subject", all[i].subject},
                                {"sender", all[i].sender},
                                {"account", all[i].account}});
    return rows;
}

// Read from the proposal kept in the confirmation, not from proposals(), so the subject does not
// depend on the row still being listed; empty while the confirmation holds none.
QString AssistantPaneModel::doneSubject() const {
    const AssistantSession* s = session();
    return s && s->confirmation().proposal ? s->confirmation().proposal->subject : QString();
}

QString AssistantPaneModel::doneAccount() const {
    const AssistantSession* s = session();
    return s && s->confirmation().proposal ? s->confirmation().proposal->account : QString();
}

bool AssistantPaneModel::inScope(const Conversation& c) const {
    const AssistantSession* s = session();
    return !s || !s->accountId() || c.accountId == *s->accountId();
}

// Stricter than the conversation test: once one account is chosen, a task with no source or no
// source account drops out, while under all accounts it stays.
bool AssistantPaneModel::inScope(const MailTask& t) const {
    const AssistantSession* s = session();
    if (!s || !s->accountId())
        return true;
    return t.source && t.source->accountId && *t.source->accountId == *s->accountId();
}

// Conversations pass through knownConversations() and the scope, tasks through the scope alone.
// build() gets copies of both, and two clocks: the task store's and the app model's. Nothing is
// cached, so todayRows() and listTotal() repeat the work on each call.
std::vector<TodayItem> AssistantPaneModel::todayItems() const {
    if (!model_)
        return {};
    std::vector<Conversation> conversations;
    for (const Conversation* c : knownConversations())
        if (inScope(*c))
            conversations.push_back(*c);
    std::vector<MailTask> tasks;
    for (const MailTask& t : model_->tasks().tasks())
        if (inScope(t))
            tasks.push_back(t);
    return TodayItem::build(conversations, tasks, model_->tasks().now(), model_->now());
}

// Looks through all the app model's conversations, also those of accounts outside the snapshot.
// The pointer is good only until that list changes; clearTurn() copies for this reason.
const Conversation* AssistantPaneModel::conversation(const QString& id) const {
    if (!model_)
        return nullptr;
    for (const Conversation& c : model_->conversationValues())
        if (c.id == id)
            return &c;
    return nullptr;
}

QString AssistantPaneModel::accountName(const QString& accountId) const {
    if (!model_)
        return {};
    const auto account = model_->mailAccount(accountId);
    return account ? account->name : QString();
}

QVariantList AssistantPaneModel::todayRows() const {
    QVariantList rows;
    const auto items = todayItems();
    const size_t n = std::min<size_t>(size_t(std::max(shown_, 0)), items.size());
    for (size_t i = 0; i < n; ++i) {
        const TodayItem& item = items[i];
        // An item may name a conversation that the app model does not hold. The row still appears,
        // with found false and an empty account and conversationId.
        const Conversation* c = item.conversationId ? conversation(*item.conversationId) : nullptr;
        // Clearing the turn is offered just for deadline and waiting items, and only with a
        // conversation at hand for clearTurn() to act on.
        const bool clears =
            c && (item.kind == TodayItem::Kind::deadline || item.kind == TodayItem::Kind::waiting);
        rows.append(QVariantMap{{"id", item.id},
                                {"symbol", todayKindSymbol(item.kind)},
                                {"title", item.title},
                                {"detail", item.detail},
                                {"urgent", item.urgent},
                                {"found", c != nullptr},
                                {"account", c ? accountName(c->accountId) : QString()},
                                {"clears", clears},
                                {"conversationId", c ? c->id : QString()}});
    }
    return rows;
}

bool AssistantPaneModel::tasksFailed() const {
    return model_ && model_->tasks().failed();
}

// The number of rows the answer has in full, which moreText() compares with shown_. It is 0 while
// the session is busy, stopped or failed, as answer() then names that state instead of a list.
int AssistantPaneModel::listTotal() const {
    const AssistantSession* s = session();
    if (!s || s->busy() || s->stopped() || s->failed())
        return 0;
    switch (s->query().kind) {
    case Kind::search:
        return int(s->hits().size());
    case Kind::proposeClearTurn:
        return s->confirmation().kind == AssistantSession::Confirmation::Kind::changed ||
                       s->confirmation().kind == AssistantSession::Confirmation::Kind::done
                   ? 0
                   : int(s->proposals().size());
    case Kind::mine:
    case Kind::theirs:
        return int(turnList().size());
    case Kind::today:
        return int(todayItems().size());
    case Kind::help:
        return 0;
    }
    return 0;
}

QString AssistantPaneModel::moreText() const {
    const int total = listTotal();
    // With 25 rows and shown_ at 10 this offers 15 more; at 25 or above it is empty.
    return shown_ >= total ? QString() : assistantShowMore(total - shown_, english());
}

// Collects the conversations behind the rows on the page, which send() hands to the session with
// the next question. It must follow the row builders in order and limit, or the ids would name
// rows the user does not see.
QSet<QString> AssistantPaneModel::listedConversationIds() const {
    QSet<QString> ids;
    const AssistantSession* s = session();
    if (!s || s->busy() || s->failed() || s->stopped())
        return ids;
    const size_t limit = size_t(std::max(shown_, 0));
    switch (s->query().kind) {
    case Kind::search:
        for (size_t i = 0; i < std::min(limit, s->hits().size()); ++i)
            ids.insert(s->hits()[i].id());
        break;
    case Kind::proposeClearTurn:
        // Proposals count here only while the confirmation is ready; in any other state none of
        // them is named.
        if (s->confirmation().kind == AssistantSession::Confirmation::Kind::ready)
            for (size_t i = 0; i < std::min(limit, s->proposals().size()); ++i)
                ids.insert(s->proposals()[i].id);
        break;
    case Kind::today: {
        const auto items = todayItems();
        // The limit counts items, not ids: of 10 items shown, 3 without a conversation leave at
        // most 7 ids, fewer when two items share one.
        for (size_t i = 0; i < std::min(limit, items.size()); ++i)
            if (items[i].conversationId)
                ids.insert(*items[i].conversationId);
        break;
    }
    case Kind::mine:
    case Kind::theirs: {
        const auto list = turnList();
        for (size_t i = 0; i < std::min(limit, list.size()); ++i)
            ids.insert(list[i]->id);
        break;
    }
    case Kind::help:
        break;
    }
    return ids;
}

QStringList AssistantPaneModel::listedConversationIdList() const {
    QStringList ids = listedConversationIds().values();
    ids.sort();
    return ids;
}

void AssistantPaneModel::send() {
    AssistantSession* s = session();
    if (!s || s->busy() || overLimit())
        return;
    const bool wordSearch = literal_ || !askAvailable();
    // The ids are gathered before submit() runs, so they describe the page the question was asked
    // from.
    s->submit(input_, std::nullopt, *model_, wordSearch, listedConversationIds());
    input_.clear();
    Q_EMIT changed();
}

void AssistantPaneModel::startOver() {
    if (AssistantSession* s = session())
        s->reset();
    setInput(QString());
}

void AssistantPaneModel::stop() {
    if (AssistantSession* s = session())
        s->stop();
}

void AssistantPaneModel::dismissNotice() {
    if (model_)
        model_->setNotice(std::nullopt);
}

void AssistantPaneModel::showMore() {
    setShown(shown_ + kPage);
}

void AssistantPaneModel::showYourTurn() {
    if (AssistantSession* s = session())
        s->submit(text(QStringLiteral("yourTurn")), AssistantQuery::mine(), *model_, false, {});
}

void AssistantPaneModel::confirm(const QString& proposalId) {
    AssistantSession* s = session();
    if (!s)
        return;
    // The id is matched against the present proposals, so a press on a row that is gone does
    // nothing.
    for (const AssistantTurnProposal& p : s->proposals())
        if (p.id == proposalId) {
            s->confirm(p, *model_);
            return;
        }
}

void AssistantPaneModel::clearTurn(const QString& conversationId) {
    // One request per conversation at a time: the id stays in clearing_ until the answer comes,
    // and a second press is dropped meanwhile.
    if (clearing_.contains(conversationId))
        return;
    const Conversation* found = conversation(conversationId);
    if (!found)
        return;
    // A copy: what hears the change may rebuild the model's list, where `found` points.
    const Conversation c = *found;
    // Marked before setTurn(), because if the answer came before that call returned, a later
    // insert would follow the removal and the conversation would stay blocked.
    clearing_.insert(conversationId);
    Q_EMIT changed();
    // The answer may come after this object is destroyed; the QPointer is then null and the
    // callback leaves without touching it.
    QPointer<AssistantPaneModel> self(this);
    model_->setTurn(c, Turn::none, [self, conversationId](bool) {
        if (!self)
            return;
        // The mark goes whatever the answer was, so a change that failed can be tried again.
        self->clearing_.remove(conversationId);
        Q_EMIT self->changed();
    });
}

void AssistantPaneModel::openHit(const QString& hitId) {
    Q_EMIT openSearchHit(hitId);
}

void AssistantPaneModel::openConversationId(const QString& conversationId) {
    Q_EMIT openConversation(conversationId);
}

// Searches the whole of today's list, built anew, so an item beyond the page still opens and one
// that has gone does nothing. A conversation takes precedence over a task.
void AssistantPaneModel::openTodayItem(const QString& itemId) {
    for (const TodayItem& item : todayItems()) {
        if (item.id != itemId)
            continue;
        if (item.conversationId) {
            Q_EMIT openConversation(*item.conversationId);
        } else if (item.taskId) {
            if (inbox_) {
                // The inbox is put on the task before openTask() is sent, so a receiver finds it
                // already there. Without an inbox the signal alone goes out.
                inbox_->setFilter(InboxFilter::of(InboxView::tasks));
                inbox_->setTaskId(*item.taskId);
            }
            Q_EMIT openTask(*item.taskId);
        }
        return;
    }
}

void AssistantPaneModel::refreshTextStatus() {
    if (model_)
        model_->refreshTextStatus();
}

} // namespace corvella::app
