/*
 * Builds the row lists that the sidebars and the rail show in QML, and turns a chosen row into a
 * write to the inbox state. Signals from the model, its task store and the inbox all end in
 * schedule(), which arms a zero-length timer so that one rebuild() serves a burst of changes.
 * rebuild() derives the lists from the model's current values and the inbox's filter, then hands
 * out those that differ. The choosing methods never touch the lists themselves: a row appears
 * selected once a later rebuild reads the inbox back.
 */
#include "inbox/InboxSidebar.h"

#include "inbox/SidebarRows.h"
#include "model/AppModel.h"
#include "model/accounts/AccountColors.h"
#include "model/mail/InboxState.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QColor>

namespace corvella::app {

namespace {

// The task store's own time comes first, so the counts here use the same moment as the tasks; the
// platform clock and then the system time stand in while the store has none. The model must not be
// null.
QDateTime nowOf(AppModel* model) {
    if (model->tasks().now().isValid())
        return model->tasks().now();
    return model->platform().clock ? model->platform().clock->now() : QDateTime::currentDateTime();
}

// Followed by the account id. rebuild() reads this key and setFolderExpanded() writes it, so both
// must build it the same way.
const QString folderKeyPrefix = QStringLiteral("sidebar.folders.");

} // namespace

InboxSidebar::InboxSidebar(QObject* parent) : QObject(parent) {
    // A single shot with interval 0 fires once, when control is back in the event loop. Several
    // signals sent within one event therefore cost one rebuild.
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, &InboxSidebar::rebuild);
}

QObject* InboxSidebar::modelObject() const {
    return model_.object();
}

QObject* InboxSidebar::inboxObject() const {
    return inbox_;
}

void InboxSidebar::setModelObject(QObject* model) {
    // When take() returns false, neither the signal nor the rebuild below happens. The connections
    // are made through model_ rather than directly, so the binding has them in hand.
    if (!model_.take(model, [this](AppModel& m) {
            for (auto signal :
                 {&AppModel::conversationsChanged, &AppModel::snapshotChanged, &AppModel::moveTargetsChanged})
                model_.connect(&m, signal, this, &InboxSidebar::schedule);
            // Counts and bill groups depend on the time as well as on the data, so a new "now"
            // alone calls for a rebuild.
            model_.connect(&m.tasks(), &TaskStore::nowChanged, this, &InboxSidebar::schedule);
            model_.connect(&m.tasks(), &TaskStore::tasksChanged, this, &InboxSidebar::schedule);
        }))
        return;
    Q_EMIT wiringChanged();
    schedule();
}

void InboxSidebar::setInboxObject(QObject* inbox) {
    if (inbox == inbox_)
        return;
    // An object of another type casts to null, and the QPointer also turns null when the inbox is
    // destroyed. This is why the methods below test inbox_ before they use it.
    inbox_ = qobject_cast<InboxState*>(inbox);
    if (inbox_)
        for (auto signal :
             {&InboxState::filterChanged, &InboxState::billGroupChanged, &InboxState::taskGroupChanged})
            connect(inbox_, signal, this, &InboxSidebar::schedule);
    Q_EMIT wiringChanged();
    schedule();
}

void InboxSidebar::schedule() {
    // A rebuild that is already waiting reads the state when it runs, so it covers this change
    // too.
    if (!pending_.isActive())
        pending_.start();
}

// Null both without a model and when the platform has no defaults store; callers must check.
UserDefaults* InboxSidebar::defaults() const {
    return model_ ? model_->platform().defaults : nullptr;
}

QString InboxSidebar::area() const {
    return inbox_ ? inbox_->areaName() : QStringLiteral("mail");
}

// The choice counts as on when it was never stored and also when there is no store to ask.
bool InboxSidebar::useProviderAvatars() const {
    return defaults() ? defaults()->flag(QStringLiteral("accounts.avatars.provider"), true) : true;
}

void InboxSidebar::setFolderLists(const QVariantMap& lists) {
    // The property's own signal goes out at once, while the folder sections made from the lists
    // follow with the scheduled rebuild.
    folderLists_ = lists;
    Q_EMIT changed();
    schedule();
}

void InboxSidebar::rebuild() {
    // QML can call this directly; stopping the timer keeps a waiting rebuild from repeating the
    // same work. It also lets a signal that arrives during this run arm the timer afresh.
    pending_.stop();
    // Both ends are needed. Until they are set, the lists keep what they last held.
    if (!model_ || !inbox_)
        return;
    // Taken once, so that all rows of one rebuild are judged against the same moment.
    const QDateTime now = nowOf(model_);
    const auto& all = model_->conversationValues();
    const auto& snapshot = model_->snapshotValue();
    const InboxFilter& f = inbox_->filter();
    // Stands in for the accounts while there is no snapshot, so the loops below simply run zero
    // times.
    const std::vector<MailAccount> noAccounts;
    const auto& accounts = snapshot ? snapshot->accounts : noAccounts;

    // Each list is made anew and handed out only when it differs from the one QML holds.
    const auto publish = [this](QVariantList& held, QVariantList fresh, void (InboxSidebar::*signal)()) {
        if (fresh == held)
            return;
        // The member is replaced before the signal, because a QML binding reads the property again
        // from within the emission.
        held = std::move(fresh);
        Q_EMIT(this->*signal)();
    };
    QVariantList views;
    for (const SidebarViewRow& r :
         sidebarViewRows(all, qsizetype(accounts.size()), f, now, olderInbox(snapshot)))
        views << QVariantMap{{"view", inboxViewName(r.view)},
                              {"title", r.title},
                              {"symbol", r.symbol},
                              {"color", r.color},
                              {"count", r.count},
                              {"summary", r.summary},
                              {"selected", r.selected},
                              {"takesDrops", r.takesDrops}};

    QVariantList accountRows, folderSections;
    for (const MailAccount& a : accounts) {
        // Stays empty when the model has no sync status for the account. A known state is its
        // number as text, so state 0 gives "0" and remains distinct from no status.
        QString status;
        if (const auto s = model_->syncStatus(a))
            status = QString::number(int(s->state));
        accountRows << QVariantMap{{"id", a.id},
                                   {"name", a.name},
                                   {"address", a.address},
                                   {"provider", a.provider},
                                   {"color", accountColorPair(a.color).light},
                                   {"colorDark", accountColorPair(a.color).dark},
                                   {"colorName", a.color},
                                   {"connection", a.connectionState},
                                   {"status", status},
                                   {"unread", inboxUnread(all, a.id, now, snapshot)},
                                   {"selected", f.kind == InboxFilter::Kind::account && f.id == a.id}};
        QVariantList folders = folderLists_.value(a.id).toList();
        // The model's move targets are consulted only when the whole map is empty, not for each
        // account. With lists given for one account of two, the other account gets no folder
        // section.
        if (folderLists_.isEmpty()) {
            const auto& targets = model_->moveTargets();
            if (auto it = targets.find(a.id); it != targets.end())
                for (const FolderOption& o : it->second)
                    folders << QVariantMap{{"target", o.target}, {"title", o.title}};
        }
        if (folders.isEmpty())
            continue;
        // Left empty until a choice has been stored, which lets folderSectionExpanded() decide
        // from the number of folders. Without the contains() test, the default of true would look
        // like a stored choice.
        std::optional<bool> stored;
        if (defaults() && defaults()->contains(folderKeyPrefix + a.id))
            stored = defaults()->flag(folderKeyPrefix + a.id, true);
        QVariantList rows;
        for (const QVariant& v : folders) {
            const QVariantMap o = v.toMap();
            const QString target = o.value("target").toString(), title = o.value("title").toString();
            // The compared filter is built exactly as chooseFolder() builds it; if the two drift
            // apart, a chosen folder no longer shows as selected.
            rows << QVariantMap{
                {"target", target},
                {"title", title},
                {"selected", f == InboxFilter::inFolder(ConversationFolder::custom(a.id, target, title))}};
        }
        folderSections << QVariantMap{{"accountId", a.id},
                                       {"color", accountColorPair(a.color).light},
                                       {"colorDark", accountColorPair(a.color).dark},
                                       {"title", folderSectionTitle(a.name, accounts.size() >= 2)},
                                       {"expanded", folderSectionExpanded(stored, folders.size())},
                                       {"folders", rows}};
    }

    QVariantList tagRows;
    const std::vector<TagInfo> noTags;
    const auto& tagInfos = snapshot ? snapshot->tags : noTags;
    for (const TagInfo& t : tagInfos)
        tagRows << QVariantMap{{"id", t.id},
                               {"name", t.name},
                               {"count", tagCount(all, t.name, now)},
                               {"selected", f.kind == InboxFilter::Kind::tag && f.name == t.name}};
    // A renamed or deleted tag that was chosen sends the list back to the inbox.
    if (tagsSeen_ && tagRows != lastTags_)
        if (const auto back = filterAfterTags(f, tagInfos))
            inbox_->setFilter(*back);
    // The first rebuild only records the tags, since against the empty lastTags_ they would all
    // look like a change. The rows compared include count and selection, so a new count also leads
    // to the check, and filterAfterTags() decides whether the filter must move. The rows built so
    // far still reflect the filter from before such a move; if it makes the inbox send
    // filterChanged, another rebuild is queued.
    tagsSeen_ = true;
    lastTags_ = tagRows;

    QVariantList rail;
    const WorkspaceArea current = inbox_->area();
    for (int i = 0; i < 4; ++i) {
        const auto a = WorkspaceArea(i);
        // Areas other than mail, tasks and bills keep this zero, which also goes through the badge
        // and accessibility texts.
        qint64 count = 0;
        if (a == WorkspaceArea::mail)
            count = inboxUnread(all, {}, now, snapshot);
        else if (a == WorkspaceArea::tasks)
            count = model_->tasks().openCount();
        else if (a == WorkspaceArea::bills)
            count = railBillsCount(all, now);
        const InboxView view = ownView(a);
        rail << QVariantMap{
            {"area", workspaceAreaName(a)},      {"view", inboxViewName(view)},
            {"title", inboxViewTitle(view)},     {"symbol", inboxViewSymbol(view)},
            {"selected", a == current},          {"count", count},
            {"badge", railBadgeText(count)},     {"accessibleValue", railAccessibilityValue(count)},
            {"takesDrops", viewTakesDrops(view)}};
    }

    QVariantList billRows;
    const auto billList = billConversations(all, now);
    // Row -1 is the row for all bills, and rows 0 to 4 are the BillGroup values.
    const int chosenBill = rowOfBillGroup(inbox_->billGroup());
    billRows << QVariantMap{{"row", -1},
                             {"title", QStringLiteral("Todas as contas")},
                             {"symbol", "creditcard"},
                             {"count", qint64(billList.size())},
                             {"selected", chosenBill == -1}};
    // Symbols and titles are indexed by the BillGroup number, so their order must follow the enum.
    // A new group needs an entry in both arrays and a higher loop limit.
    const char* billSymbols[] = {"exclamationmark.circle", "calendar.badge.clock", "calendar", "tray",
                                 "checkmark.circle"};
    const QString billTitles[] = {QStringLiteral("Atrasadas ou recusadas"),
                                  QStringLiteral("Vencem em até 7 dias"), QStringLiteral("Mais adiante"),
                                  QStringLiteral("Sem data"), QStringLiteral("Pagas")};
    for (int g = 0; g < 5; ++g) {
        // Each comparison adds 0 or 1. Three bills in groups 0, 0 and 3 give the counts 2, 0, 0,
        // 1, 0, and the row for all of them shows 3.
        qint64 n = 0;
        for (const Conversation* c : billList)
            n += billGroupOf(*c, now) == BillGroup(g);
        billRows << QVariantMap{{"row", g},
                                 {"title", billTitles[g]},
                                 {"symbol", billSymbols[g]},
                                 {"count", n},
                                 {"selected", chosenBill == g}};
    }

    // The task groups' counts come with the task list's own grouping rule; the whole count is here.
    QVariantList taskRows;
    // The same numbering as for bills: -1 means no group is chosen, otherwise the TaskGroup
    // number, which also indexes the two arrays below.
    const int chosenTask = inbox_->taskGroup() ? int(*inbox_->taskGroup()) : -1;
    taskRows << QVariantMap{{"row", -1},
                             {"title", QStringLiteral("Todas as tarefas")},
                             {"symbol", "checklist"},
                             {"count", qint64(model_->tasks().tasks().size())},
                             {"selected", chosenTask == -1}};
    const char* taskSymbols[] = {"exclamationmark.circle", "sun.max", "calendar", "tray", "checkmark.circle"};
    const QString taskTitles[] = {QStringLiteral("Atrasadas"), QStringLiteral("Hoje"),
                                  QStringLiteral("Próximas"), QStringLiteral("Sem prazo"),
                                  QStringLiteral("Concluídas e canceladas")};
    for (int g = 0; g < 5; ++g)
        taskRows << QVariantMap{{"row", g},
                                 {"title", taskTitles[g]},
                                 {"symbol", taskSymbols[g]},
                                 {"count", 0},
                                 {"selected", chosenTask == g}};

    // lastArea_ starts out null, so the first complete rebuild announces the area even when it is
    // the default "mail".
    if (const QString a = area(); a != lastArea_) {
        lastArea_ = a;
        Q_EMIT areaChanged();
    }
    // Publishing waits until all the lists are built, so a handler that reacts to one signal
    // cannot alter the data another list is still being made from.
    publish(views_, std::move(views), &InboxSidebar::viewsChanged);
    publish(accounts_, std::move(accountRows), &InboxSidebar::accountsChanged);
    publish(folderSections_, std::move(folderSections), &InboxSidebar::folderSectionsChanged);
    publish(tags_, std::move(tagRows), &InboxSidebar::tagsChanged);
    publish(rail_, std::move(rail), &InboxSidebar::railChanged);
    publish(billRows_, std::move(billRows), &InboxSidebar::billRowsChanged);
    publish(taskRows_, std::move(taskRows), &InboxSidebar::taskRowsChanged);
    // No signal of the defaults store is connected here, so a changed setting is noticed at the
    // next rebuild. The remembered value starts empty, which makes the first complete rebuild send
    // the signal in any case.
    if (const bool provider = useProviderAvatars(); provider != lastProviderAvatars_) {
        lastProviderAvatars_ = provider;
        Q_EMIT changed();
    }
}

void InboxSidebar::chooseView(const QString& view) {
    // A name that matches no view is ignored and the current filter stays.
    if (const auto v = inboxViewFromName(view); v && inbox_)
        inbox_->setFilter(InboxFilter::of(*v));
}

void InboxSidebar::chooseAccount(const QString& id) {
    if (inbox_)
        inbox_->setFilter(InboxFilter::account(id));
}

// The title travels inside the filter along with the target, so texts about the folder, such as
// folderPlace(), can name it without a lookup.
void InboxSidebar::chooseFolder(const QString& accountId, const QString& target, const QString& title) {
    if (inbox_)
        inbox_->setFilter(InboxFilter::inFolder(ConversationFolder::custom(accountId, target, title)));
}

void InboxSidebar::chooseTag(const QString& name) {
    if (inbox_)
        inbox_->setFilter(InboxFilter::tag(name));
}

void InboxSidebar::chooseArea(const QString& area) {
    if (inbox_)
        inbox_->setAreaName(area);
}

void InboxSidebar::chooseBillRow(int row) {
    if (inbox_)
        inbox_->setBillGroup(billGroupOfRow(row));
}

void InboxSidebar::chooseTaskRow(int row) {
    // The range test guards the cast to TaskGroup. Row -1, the row for all tasks, clears the
    // group, and so does 5 or more; row 4 picks the last group.
    if (inbox_)
        inbox_->setTaskGroup(row < 0 || row > 4 ? std::nullopt : std::optional<TaskGroup>(TaskGroup(row)));
}

void InboxSidebar::setFolderExpanded(const QString& accountId, bool expanded) {
    if (defaults())
        defaults()->setValue(folderKeyPrefix + accountId, expanded);
    // Storing the value triggers nothing by itself here, so the rebuild that shows the new
    // expanded state has to be asked for.
    schedule();
}

void InboxSidebar::reconnect(const QString& accountId) {
    Q_EMIT connectRequested({{"kind", "reconnect"}, {"accountId", accountId}});
}

void InboxSidebar::addAccount() {
    Q_EMIT connectRequested({{"kind", "choose"}});
}

} // namespace corvella::app
