#include "inbox/InboxList.h"

#include "inbox/InboxSyncState.h"
#include "inbox/ListBars.h"
#include "inbox/ListHeadings.h"
#include "inbox/RowTexts.h"
#include "model/AppModel.h"
#include "model/accounts/AccountColors.h"
#include "model/mail/ConversationListModel.h"
#include "model/mail/InboxState.h"
#include "model/mail/ListDiff.h"
#include "model/session/EngineDates.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QColor>
#include <tuple>

namespace corvella::app {

namespace {
// The day the user hid the today card, as the card stores it.
const QString todayHiddenKey = QStringLiteral("todayHiddenOn");
} // namespace

QString rowAccessibleName(const InboxRow& row) {
    QStringList parts{row.title};
    if (row.unread > 0)
        parts << QStringLiteral("Não lida");
    if (row.muted)
        parts << QStringLiteral("Silenciada");
    if (row.starred)
        parts << QStringLiteral("Com estrela");
    parts << row.date << row.subject << row.excerpt << row.waiting;
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

InboxList::InboxList(QObject* parent) : QAbstractListModel(parent) {
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, &InboxList::rebuild);
}

int InboxList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant InboxList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const InboxRow& r = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return r.id;
    case SectionRole:
        return r.section;
    case TitleRole:
        return r.title;
    case SubjectRole:
        return r.subject;
    case ExcerptRole:
        return r.excerpt;
    case OwnRole:
        return r.own;
    case DateRole:
        return r.date;
    case UnreadRole:
        return r.unread;
    case UnreadTextRole:
        return r.unreadText;
    case StarredRole:
        return r.starred;
    case MutedRole:
        return r.muted;
    case AccountNameRole:
        return r.accountName;
    case AccountColorRole:
        return r.accountColor;
    case AccountColorDarkRole:
        return r.accountColorDark;
    case ChipsRole:
        return r.chips;
    case WaitingRole:
        return r.waiting;
    case SelectedRole:
        return r.selected;
    case CounterpartRole:
        return r.counterpart;
    case AccessibleNameRole:
        return rowAccessibleName(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> InboxList::roleNames() const {
    return {{IdRole, "conversationId"},
            {SectionRole, "section"},
            {TitleRole, "title"},
            {SubjectRole, "subject"},
            {ExcerptRole, "excerpt"},
            {OwnRole, "own"},
            {DateRole, "date"},
            {UnreadRole, "unread"},
            {UnreadTextRole, "unreadText"},
            {StarredRole, "starred"},
            {MutedRole, "muted"},
            {AccountNameRole, "accountName"},
            {AccountColorRole, "accountColor"},
            {AccountColorDarkRole, "accountColorDark"},
            {ChipsRole, "chips"},
            {WaitingRole, "waiting"},
            {SelectedRole, "selected"},
            {CounterpartRole, "counterpart"},
            {AccessibleNameRole, "accessibleName"}};
}

QObject* InboxList::modelObject() const {
    return model_.object();
}

QObject* InboxList::inboxObject() const {
    return inbox_;
}

void InboxList::setModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            model_.connect(&m, &AppModel::conversationsChanged, this, [this] {
                searchTexts_.clear();
                schedule();
            });
            // The model's own list carries out the plan that compared the conversations: it announces,
            // row by row, those that came, left or changed (not those that only moved), and their rows
            // are the ones to make again. During a batch the list follows the conversations a moment
            // later, after the rebuild they asked for: its announcement asks for one more.
            const ConversationListModel* conversations = m.conversationList();
            auto note = [this, conversations](int first, int last) {
                for (int row = first; row <= last; ++row)
                    changed_.insert(
                        conversations->data(conversations->index(row), ConversationListModel::IdRole)
                            .toString());
                schedule();
            };
            model_.connect(conversations, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                           [note](const QModelIndex&, int first, int last) { note(first, last); });
            model_.connect(conversations, &QAbstractItemModel::rowsInserted, this,
                           [note](const QModelIndex&, int first, int last) { note(first, last); });
            model_.connect(
                conversations, &QAbstractItemModel::dataChanged, this,
                [note](const QModelIndex& first, const QModelIndex& last) { note(first.row(), last.row()); });
            model_.connect(conversations, &QAbstractItemModel::modelReset, this,
                           [this] { allChanged_ = true; });
            for (auto signal : {&AppModel::snapshotChanged, &AppModel::folderLoadingChanged,
                                &AppModel::folderFailedChanged})
                model_.connect(&m, signal, this, &InboxList::schedule);
            model_.connect(&m.tasks(), &TaskStore::nowChanged, this, &InboxList::schedule);
            // The today card's items and its hiding decide whether the list is empty.
            model_.connect(&m.tasks(), &TaskStore::tasksChanged, this, &InboxList::schedule);
            if (UserDefaults* defaults = m.platform().defaults)
                model_.connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
                    if (key == todayHiddenKey)
                        schedule();
                });
        }))
        return;
    allChanged_ = true;
    searchTexts_.clear();
    Q_EMIT wiringChanged();
    schedule();
}

void InboxList::setInboxObject(QObject* inbox) {
    if (inbox == inbox_)
        return;
    inbox_ = qobject_cast<InboxState*>(inbox);
    if (inbox_) {
        for (auto signal :
             {&InboxState::filterChanged, &InboxState::selectionChanged, &InboxState::keptChanged,
              &InboxState::tabChanged, &InboxState::categoryChanged, &InboxState::searchChanged,
              &InboxState::billGroupChanged, &InboxState::waitingOldestFirstChanged})
            connect(inbox_, signal, this, &InboxList::schedule);
    }
    Q_EMIT wiringChanged();
    schedule();
}

void InboxList::schedule() {
    if (!pending_.isActive())
        pending_.start();
}

QDateTime InboxList::now() const {
    if (model_ && model_->tasks().now().isValid())
        return model_->tasks().now();
    if (model_ && model_->platform().clock)
        return model_->platform().clock->now();
    return QDateTime::currentDateTime();
}

void InboxList::rebuild() {
    pending_.stop();
    if (!model_ || !inbox_)
        return;
    const QDateTime at = now();
    const auto& all = model_->conversationValues();
    const auto& snapshot = model_->snapshotValue();
    const InboxState& s = *inbox_;
    const InboxFilter& f = s.filter();
    // The header (with the count) is announced when any of it changed: the bars' buttons are made
    // again on each announcement.
    const auto header = [this] {
        return std::tuple(count(), title_, subtitle_, showsTabs_, showsAiNote_, showsWaitingOrder_, segments_,
                          segment_, chips_, empty_, folderStatus_);
    };
    const auto headerBefore = header();

    // Which rows may be taken as they are: with the basis they were made from, all but those of
    // changed conversations and of changed selection marks.
    RowBasis basis{at, f, {}};
    if (snapshot)
        for (const auto& a : snapshot->accounts)
            basis.accounts << a.id << a.name << a.color;
    const bool reuse = !allChanged_ && rowBasis_ == basis;
    QSet<QString> remake = std::exchange(changed_, {});
    if (reuse) {
        for (const QString& id : s.selection())
            if (!rowSelection_.contains(id))
                remake.insert(id);
        for (const QString& id : std::as_const(rowSelection_))
            if (!s.selection().contains(id))
                remake.insert(id);
    }
    allChanged_ = false;
    if (!rowBasis_ || rowBasis_->at != basis.at)
        dateLabels_.clear();
    rowBasis_ = std::move(basis);
    rowSelection_ = s.selection();

    // The rows in order, each with its section and account: only those whose account the snapshot
    // still holds; they all still count above.
    struct Placed {
        const Conversation* conversation;
        const QString* section;
        const MailAccount* account;
    };
    std::vector<Placed> placed;
    const auto visible = s.visibleConversations(all, at, &searchTexts_);
    const auto sections = sectionsOf(f, visible, at);
    placed.reserve(visible.size());
    for (const ListSection& section : sections)
        for (const Conversation* c : section.rows) {
            const MailAccount* account = nullptr;
            if (snapshot)
                for (const auto& a : snapshot->accounts)
                    if (a.id == c->accountId)
                        account = &a;
            if (account)
                placed.push_back({c, &section.title, account});
        }
    const bool bills = f.isView(InboxView::bills);
    const bool waiting = f.isView(InboxView::theirTurn);
    auto makeRow = [&](const Placed& p) {
        const Conversation* c = p.conversation;
        InboxRow r;
        r.id = c->id;
        r.section = *p.section;
        r.title = c->title;
        r.counterpart = c->counterpartAddress().value_or(QString());
        r.subject = c->subject;
        r.excerpt = rowExcerpt(*c);
        r.own = excerptIsOwn(*c);
        if (c->last()) {
            // Many rows share a date label, and the label only changes with the clock.
            const qint64 key = c->last()->date.toMSecsSinceEpoch();
            auto label = dateLabels_.constFind(key);
            if (label == dateLabels_.cend())
                label = dateLabels_.insert(key, shortDateLabel(c->last()->date, at));
            r.date = *label;
        }
        r.unread = c->unread;
        r.unreadText = unreadCountText(c->unread);
        r.starred = c->starred;
        r.muted = c->muted;
        r.accountName = p.account->name;
        const AccountColorPair colours = accountColorPair(p.account->color);
        r.accountColor = colours.light;
        r.accountColorDark = colours.dark;
        for (const RowChip& chip : rowChips(*c, at, bills))
            r.chips << chip.toMap();
        if (waiting)
            r.waiting = c->waitingLabel(at).value_or(QString());
        r.selected = s.selection().contains(c->id);
        return r;
    };

    // The conversations were compared once, by the plan the model's list carried out: with the same
    // basis, a row remade is one whose conversation the plan found changed or whose selection mark
    // changed, and it is announced as it is, not compared again. What a row takes from outside its
    // conversation (the clock, the filter, the accounts) is compared only when that basis moved.
    const auto differs = [&](const InboxRow& shownRow, const InboxRow& nextRow) {
        if (reuse)
            return remake.contains(nextRow.id);
        return !(shownRow == nextRow);
    };

    // The same rows in the same order, as after a change of read marks or of the selection: only the
    // rows to remake are made and announced, in runs.
    bool sameOrder = reuse && placed.size() == rows_.size();
    for (size_t i = 0; sameOrder && i < placed.size(); ++i)
        sameOrder = placed[i].conversation->id == rows_[i].id;
    if (sameOrder) {
        int first = -1, last = -1;
        auto announce = [&] {
            if (first >= 0)
                Q_EMIT dataChanged(index(first), index(last));
            first = last = -1;
        };
        if (!remake.isEmpty())
            for (size_t i = 0; i < placed.size(); ++i) {
                if (!remake.contains(rows_[i].id))
                    continue;
                InboxRow r = makeRow(placed[i]);
                if (!differs(rows_[i], r))
                    continue;
                rows_[i] = std::move(r);
                if (first >= 0 && int(i) != last + 1)
                    announce();
                if (first < 0)
                    first = int(i);
                last = int(i);
            }
        announce();
    } else {
        QHash<QString, qsizetype> shown;
        if (reuse) {
            shown.reserve(qsizetype(rows_.size()));
            for (size_t i = 0; i < rows_.size(); ++i)
                shown.insert(rows_[i].id, qsizetype(i));
        }
        std::vector<InboxRow> next;
        next.reserve(placed.size());
        order_.clear();
        order_.reserve(qsizetype(placed.size()));
        for (const Placed& p : placed) {
            order_ << p.conversation->id;
            if (reuse && !remake.contains(p.conversation->id))
                if (const auto it = shown.constFind(p.conversation->id); it != shown.cend()) {
                    next.push_back(rows_[size_t(*it)]);
                    continue;
                }
            next.push_back(makeRow(p));
        }
        // The rows are placed by identifier: the list's order is the model's filtered, grouped and, for
        // bills, sorted again, so the plan's steps do not carry over. A row taken as it was is the same.
        applyById(
            *this, rows_, next, [](const InboxRow& r) -> const QString& { return r.id; },
            [&](const InboxRow& shownRow, const InboxRow& nextRow) { return !differs(shownRow, nextRow); });
    }
    revealSelected();

    // The header.
    title_ = listTitle(f, snapshot);
    // The counts: one pass over the conversations for all of them.
    std::vector<const Conversation*> inFilter;
    QSet<QString> withMail;
    const QString* lastAccount = nullptr;
    for (const auto& c : all) {
        if (matchesFilter(c, f, at))
            inFilter.push_back(&c);
        if (!lastAccount || *lastAccount != c.accountId) {
            withMail.insert(c.accountId);
            lastAccount = &c.accountId;
        }
    }
    subtitle_ = listSubtitle(s, inFilter, snapshot);
    showsTabs_ = !bills;
    showsAiNote_ = f.isView(InboxView::yourTurn) || waiting;
    showsWaitingOrder_ = waiting;
    const OlderInbox older = olderInboxOf(snapshot, f);
    segments_ = segmentTitles(inFilter, older);
    segmentItems_.clear();
    for (const SegmentTitle& t : segmentParts(inFilter, older))
        segmentItems_ << QVariantMap{{QStringLiteral("name"), t.name}, {QStringLiteral("count"), t.count}};
    segment_ = s.category() ? 1 + int(*s.category()) : 0;
    chips_.clear();
    for (ListTab tab : visibleTabChips(s.tab(), inFilter))
        chips_ << QVariantMap{{QStringLiteral("tab"), listTabName(tab)},
                              {QStringLiteral("title"), tabTitle(tab)},
                              {QStringLiteral("on"), s.tab() == tab}};

    const auto folder = currentFolder(f);
    // A new server folder in view is read from the servers once per change.
    if (folder != lastFolder_) {
        lastFolder_ = folder;
        if (folder)
            model_->loadFolder(*folder);
    }
    const bool folderLoading = folder && model_->folderLoading().contains(*folder);
    QStringList failedNames;
    if (folder)
        for (const QString& id : model_->folderFailed().value(*folder))
            if (const auto account = model_->mailAccount(id))
                failedNames << account->name;
    folderStatus_.clear();
    if (folder) {
        const FolderStatusLine line = folderStatus(*folder, folderLoading, failedNames);
        folderStatus_ = {{QStringLiteral("kind"), int(line.kind)},
                         {QStringLiteral("text"), line.text},
                         {QStringLiteral("reloadEnabled"), line.reloadEnabled}};
    }
    const auto sync = InboxSyncState::make(f, snapshot ? snapshot->accounts : std::vector<MailAccount>{},
                                           snapshot ? snapshot->sync : std::vector<SyncStatus>{}, withMail,
                                           snapshot ? snapshot->phase : std::nullopt,
                                           snapshot ? snapshot->selectedAccountId : std::nullopt);
    // The empty state stands for a list that shows nothing at all: no row and no today card.
    bool nothing = visible.empty();
    if (nothing) {
        UserDefaults* defaults = model_->platform().defaults;
        const QString hiddenOn = defaults ? defaults->value(todayHiddenKey).toString() : QString();
        nothing = todayItems(s, hiddenOn, all, model_->tasks().tasks(), at).empty();
    }
    // A list that shows nothing has no place to keep: whatever comes first is shown from its top.
    if (nothing)
        setPinnedToTop(true);
    const EmptyState e = emptyState(s, nothing, sync, folderLoading);
    empty_ = {{QStringLiteral("kind"), int(e.kind)},
              {QStringLiteral("title"), e.title},
              {QStringLiteral("detail"), e.detail},
              {QStringLiteral("symbol"), e.symbol},
              {QStringLiteral("loading"),
               e.kind == EmptyState::Kind::folderLoading || e.kind == EmptyState::Kind::firstFetch}};
    if (header() != headerBefore)
        Q_EMIT headerChanged();
}

void InboxList::setPinnedToTop(bool pinned) {
    if (pinnedToTop_ == pinned)
        return;
    pinnedToTop_ = pinned;
    Q_EMIT pinnedToTopChanged();
}

void InboxList::leaveTop() {
    setPinnedToTop(false);
}

void InboxList::applySelection(const ListSelection& next) {
    selection_ = next;
    if (inbox_)
        inbox_->setSelection(next.selected);
}

void InboxList::click(const QString& id, int modifiers) {
    const auto m = Qt::KeyboardModifiers(modifiers);
    ListSelection current = selection_;
    current.selected = inbox_ ? inbox_->selection() : QSet<QString>();
    const bool ctrl = m & Qt::ControlModifier;
    const bool shift = m & Qt::ShiftModifier;
    const ListSelection next = clickedRow(current, order_, id, ctrl, shift);
    if (ctrl && !shift && inbox_) {
        // Ctrl+click builds a multi-selection: its rows are picked, none is opened (and read).
        selection_ = next;
        inbox_->gatherSelection(next.selected);
        return;
    }
    applySelection(next);
}

void InboxList::step(int by, bool extend) {
    ListSelection current = selection_;
    current.selected = inbox_ ? inbox_->selection() : QSet<QString>();
    if (inbox_ && inbox_->selectedId())
        current.cursor = *inbox_->selectedId();
    applySelection(steppedRow(current, order_, by, extend));
}

QVariantList InboxList::shareRow(const QVariantList& natural, qreal room) const {
    QList<qreal> widths;
    for (const QVariant& w : natural)
        widths << w.toReal();
    QVariantList out;
    for (qreal w : sharedWidths(widths, room))
        out << w;
    return out;
}

void InboxList::chooseSegment(int index) {
    if (inbox_)
        inbox_->setCategory(index <= 0 || index > 3 ? std::nullopt
                                                    : std::optional<MailCategory>(MailCategory(index - 1)));
}

void InboxList::pressChip(const QString& tab) {
    if (!inbox_)
        return;
    if (const auto pressed = listTabFromName(tab))
        inbox_->setTab(toggledTab(inbox_->tab(), *pressed));
}

void InboxList::reloadFolder() {
    if (model_ && inbox_)
        if (const auto folder = currentFolder(inbox_->filter()))
            model_->loadFolder(*folder);
}

QString InboxList::dragPayload(const QString& id) const {
    QStringList ids;
    if (inbox_ && inbox_->selection().size() > 1 && inbox_->selection().contains(id))
        ids = inbox_->selectionList();
    else
        ids = {id};
    return QStringLiteral("corvella-conversations:") + ids.join(u'\n');
}

int InboxList::dragCount(const QString& id) const {
    return inbox_ ? corvella::app::dragCount(*inbox_, id) : 1;
}

void InboxList::revealSelected() {
    // Told once per conversation chosen (by a key, a click, the palette or a send), not when rows come
    // and go around it: the list is not pulled back to it after the person scrolled away.
    const auto& id = inbox_->selectedId();
    const int row = id ? indexOf(*id) : -1;
    if (row < 0) {
        if (!id)
            revealed_.reset();
        return;
    }
    if (revealed_ == id)
        return;
    revealed_ = id;
    Q_EMIT selectedRowChosen(row);
}

int InboxList::indexOf(const QString& id) const {
    return int(order_.indexOf(id));
}

QVariantList InboxList::menuFor(const QString& id) {
    menu_.clear();
    menuConversation_.reset();
    if (!model_)
        return {};
    for (const auto& c : model_->conversationValues()) {
        if (c.id != id)
            continue;
        menuConversation_ = c;
        std::vector<FolderOption> folders;
        if (auto it = model_->moveTargets().find(c.accountId); it != model_->moveTargets().end())
            folders = it->second;
        menu_ = rowMenuEntries(c, folders, now());
        break;
    }
    return menuToVariant(menu_);
}

void InboxList::runMenu(const QString& path) {
    const MenuEntry* shown = entryAt(menu_, path);
    if (!shown || !shown->enabled || shown->kind != MenuEntry::Kind::button || !menuConversation_ ||
        !model_ || !inbox_)
        return;
    // Copies: a change of selection or of the list, announced while the entry runs, may build the
    // menu and its conversation anew.
    const MenuEntry entry = *shown;
    const MenuEntry* e = &entry;
    const Conversation c = *menuConversation_;
    AppModelInboxOperations ops(*model_);
    const QString& a = e->action;
    if (a == QLatin1String("move")) {
        inbox_->move(c, e->target, ops);
    } else if (a == QLatin1String("block")) {
        // The open conversation closes before the block runs.
        if (inbox_->selectedId() == c.id)
            inbox_->setSelectedId(std::nullopt);
        model_->blockSender(c);
    } else if (a == QLatin1String("paid") || a == QLatin1String("unpaid")) {
        model_->setBillPaid(c, a == QLatin1String("paid"));
    } else if (a == QLatin1String("unsnooze")) {
        model_->unsnooze(c);
    } else if (a == QLatin1String("snooze")) {
        inbox_->snooze(c, e->until, ops);
    } else if (a == QLatin1String("forgetFollowup")) {
        model_->clearFollowup(c);
    } else if (a == QLatin1String("star")) {
        model_->toggleStar(c);
    } else if (a == QLatin1String("mute")) {
        model_->mute(c);
    } else if (a == QLatin1String("unmute")) {
        model_->unmute(c);
    } else if (a == QLatin1String("turn")) {
        model_->setTurn(c, e->turn);
    } else if (a == QLatin1String("turnAuto")) {
        model_->setTurn(c, std::nullopt);
    } else if (a == QLatin1String("editBill")) {
        // Also "Adicionar a Contas a pagar…": the editor opens on the newest incoming message.
        model_->editBill(c);
    } else if (a == QLatin1String("notBill")) {
        model_->dismissBill(c);
    }
}

QVariantMap InboxList::dragPreviewFor(const QString& id) const {
    if (!model_)
        return {};
    for (const auto& c : model_->conversationValues())
        if (c.id == id) {
            const DragPreviewText p = dragPreview(c, dragCount(id));
            return {{QStringLiteral("symbol"), p.symbol}, {QStringLiteral("text"), p.text}};
        }
    return {};
}

} // namespace corvella::app
