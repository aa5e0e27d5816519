/*
 * Turns the conversations left by a filter into titled sections and builds the texts that stand
 * above them. Sectioning takes one of three paths: a single waiting section, bill groups each
 * sorted on their own, or day groups that keep the incoming order. The rows are pointers to the
 * caller's conversations, so a section must not outlive them. Nothing is remembered between calls.
 */
#include "inbox/ListHeadings.h"

#include "model/mail/OlderInbox.h"
#include "model/tasks/TaskDates.h"

#include <QTimeZone>
#include <algorithm>

namespace corvella::app {

QString dayGroupTitle(DayGroup group) {
    switch (group) {
    case DayGroup::today:
        return QStringLiteral("Hoje");
    case DayGroup::yesterday:
        return QStringLiteral("Ontem");
    case DayGroup::thisWeek:
        return QStringLiteral("Esta semana");
    case DayGroup::earlier:
        return QStringLiteral("Antes");
    }
    return {};
}

DayGroups::DayGroups(const QDateTime& now) : now_(now) {
    // The local midnights that part the groups, found once: converting every conversation's date to
    // local time costs more than the rest of the list together.
    const QDate today = now.toLocalTime().date();
    // An unusable `now` leaves valid_ false, and of() then hands its dates to dayGroupOf instead
    // of comparing them with boundaries that were never set.
    if (!today.isValid())
        return;
    valid_ = true;
    today_ = today.startOfDay().toMSecsSinceEpoch();
    // The boundary is the start of a calendar day, not 24 hours subtracted, since a day on which
    // the clocks change can last 23 or 25 hours.
    yesterday_ = today.addDays(-1).startOfDay().toMSecsSinceEpoch();
    // Six days back makes the week group the five days before yesterday: with today the 10th,
    // week_ is the start of the 4th, so the 4th to the 8th are thisWeek, the 9th is yesterday and
    // the 3rd is earlier.
    week_ = today.addDays(-6).startOfDay().toMSecsSinceEpoch();
}

DayGroup DayGroups::of(const QDateTime& date) const {
    if (!valid_ || !date.isValid())
        return dayGroupOf(date, now_);
    const qint64 at = date.toMSecsSinceEpoch();
    // The tests run from the newest boundary back, so each needs only a lower bound; a date after
    // today also lands in today.
    if (at >= today_)
        return DayGroup::today;
    if (at >= yesterday_)
        return DayGroup::yesterday;
    return at >= week_ ? DayGroup::thisWeek : DayGroup::earlier;
}

QString billGroupTitle(BillGroup group) {
    switch (group) {
    case BillGroup::late:
        return QStringLiteral("Atrasadas ou recusadas");
    case BillGroup::week:
        return QStringLiteral("Vencem em até 7 dias");
    case BillGroup::later:
        return QStringLiteral("Mais adiante");
    case BillGroup::undated:
        return QStringLiteral("Sem data");
    case BillGroup::paid:
        return QStringLiteral("Pagas");
    }
    return {};
}

std::vector<ListSection> sectionsOf(const InboxFilter& filter,
                                    const std::vector<const Conversation*>& visible, const QDateTime& now) {
    std::vector<ListSection> out;
    if (filter.isView(InboxView::theirTurn)) {
        if (!visible.empty())
            out.push_back({QStringLiteral("Aguardando retorno"), visible});
        return out;
    }
    if (filter.isView(InboxView::bills)) {
        // The enumerator's value is the index, so a group with a value of 5 or more would need a
        // larger array.
        std::array<std::vector<const Conversation*>, 5> groups;
        for (const Conversation* c : visible)
            groups[size_t(billGroupOf(*c, now))].push_back(c);
        for (BillGroup g : allBillGroups) {
            auto& rows = groups[size_t(g)];
            if (rows.empty())
                continue;
            // Paid bills have an order of their own. Both sorts are stable, so bills that compare
            // equal stay in the order of `visible`.
            if (g == BillGroup::paid)
                std::stable_sort(rows.begin(), rows.end(),
                                 [](auto* a, auto* b) { return billPaidSortsBefore(*a, *b); });
            else
                std::stable_sort(rows.begin(), rows.end(),
                                 [](auto* a, auto* b) { return billSortsBefore(*a, *b); });
            out.push_back({billGroupTitle(g), std::move(rows)});
        }
        return out;
    }
    std::array<std::vector<const Conversation*>, 4> days;
    const DayGroups groups(now);
    for (const Conversation* c : visible)
        days[size_t(groups.of(c->lastDate()))].push_back(c);
    // The enumerators' values give both the slot and the order of the sections; an empty group
    // gets no heading.
    for (int g = 0; g < 4; ++g)
        if (!days[size_t(g)].empty())
            out.push_back({dayGroupTitle(DayGroup(g)), std::move(days[size_t(g)])});
    return out;
}

QString listTitle(const InboxFilter& filter, const std::optional<Snapshot>& snapshot) {
    switch (filter.kind) {
    case InboxFilter::Kind::view:
        return inboxViewTitle(filter.view);
    case InboxFilter::Kind::account:
        // Without a snapshot, or with an account it doesn't hold, the title is empty.
        if (snapshot)
            for (const auto& a : snapshot->accounts)
                if (a.id == filter.id)
                    return a.name;
        return {};
    case InboxFilter::Kind::tag:
        return filter.name;
    case InboxFilter::Kind::folder:
        return filter.folder.kind == ConversationFolder::Kind::custom ? filter.folder.title : QString();
    }
    return {};
}

QString accountsLine(qsizetype accounts, qint64 unread) {
    QString text =
        accounts == 1 ? QStringLiteral("1 conta") : QString::number(accounts) + QStringLiteral(" contas");
    if (unread >= 1)
        text += QStringLiteral(" · ") + QString::number(unread) +
                (unread == 1 ? QStringLiteral(" nova") : QStringLiteral(" novas"));
    return text;
}

QString listSubtitle(const InboxState& state, const std::vector<Conversation>& all,
                     const std::optional<Snapshot>& snapshot, const QDateTime& now) {
    std::vector<const Conversation*> inFilter;
    for (const auto& c : all)
        if (matchesFilter(c, state.filter(), now))
            inFilter.push_back(&c);
    return listSubtitle(state, inFilter, snapshot);
}

QString listSubtitle(const InboxState& state, const std::vector<const Conversation*>& inFilter,
                     const std::optional<Snapshot>& snapshot) {
    if (state.filter().isView(InboxView::bills)) {
        if (state.billGroup())
            return billGroupTitle(*state.billGroup());
        qsizetype open = 0;
        // Adds 1 for a bill without a paid date and 0 otherwise: three bills of which one is paid
        // give "2 em aberto".
        for (const Conversation* c : inFilter)
            open += !c->billPaidAt;
        if (open == 0)
            return QStringLiteral("Tudo pago");
        return open == 1 ? QStringLiteral("1 em aberto")
                         : QString::number(open) + QStringLiteral(" em aberto");
    }
    // The older inbox's count is the starting value and the conversations add theirs: 40 older,
    // then 2 and 1, give 43.
    qint64 unread = olderInboxOf(snapshot, state.filter()).unread;
    for (const Conversation* c : inFilter)
        unread += c->unread;
    return accountsLine(snapshot ? qsizetype(snapshot->accounts.size()) : 0, unread);
}

std::optional<ConversationFolder> currentFolder(const InboxFilter& filter) {
    if (filter.kind == InboxFilter::Kind::folder)
        return filter.folder;
    // The archive and trash views are expressed as server folders with only the kind set, so
    // callers can treat them like a folder filter.
    if (filter.isView(InboxView::archive))
        return ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}};
    if (filter.isView(InboxView::trash))
        return ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}};
    return std::nullopt;
}

bool todayCardConsidered(const InboxState& state, const QString& hiddenOn, const QDateTime& now) {
    if (!state.filter().isView(InboxView::inbox) || !state.search().isEmpty() ||
        state.tab() != ListTab::all || state.category())
        return false;
    // hiddenOn is compared with today's day in the system time zone, so hiding the card lasts
    // until the local date changes.
    return hiddenOn != taskDayAndTime(now, QString::fromUtf8(QTimeZone::systemTimeZoneId())).day;
}

std::vector<TodayItem> todayItems(const InboxState& state, const QString& hiddenOn,
                                  const std::vector<Conversation>& conversations,
                                  const std::vector<MailTask>& tasks, const QDateTime& now,
                                  std::optional<QDateTime> clock) {
    if (!todayCardConsidered(state, hiddenOn, now))
        return {};
    return TodayItem::build(conversations, tasks, now, clock);
}

int dragCount(const InboxState& state, const QString& id) {
    const auto& selection = state.selection();
    if (selection.size() <= 1)
        return 1;
    // Dragging a row outside the selection takes that row alone: with three rows selected, one of
    // them gives 3 and any other row gives 1.
    return selection.contains(id) ? int(selection.size()) : 1;
}

} // namespace corvella::app
