/*
 * Holds the state of a search palette and flattens it into rows for the view. A new query or
 * account filter passes through changed, which resets the active item and calls refresh; refresh
 * drops the earlier search and starts a delayed one. Answers store their hits and end in
 * rebuildRows, which brings rows, item count, position map, chips and buttons into step. Keys move
 * the active position, which counts items without headers, or open the item there. Opening closes
 * the palette, except for the item that starts a server search.
 */
#include "palette/PaletteModel.h"

#include "model/AppModel.h"
#include "model/session/EngineDates.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/Workspace.h"

#include <QLocale>
#include <algorithm>

namespace corvella::app {

using namespace palette;

// ---- the application model as source ----

namespace palette {

const std::vector<Conversation>& AppModelPaletteSource::conversations() const {
    // The method returns a reference, so the empty answer needs a vector that outlives the call.
    static const std::vector<Conversation> none;
    return model_ ? model_->conversationValues() : none;
}

std::vector<MailAccount> AppModelPaletteSource::accounts() const {
    if (!model_ || !model_->snapshotValue())
        return {};
    return model_->snapshotValue()->accounts;
}

bool AppModelPaletteSource::hasSnapshot() const {
    return model_ && model_->hasSnapshot();
}

std::optional<MailAccount> AppModelPaletteSource::mailAccount(const QString& id) const {
    return model_ ? model_->mailAccount(id) : std::nullopt;
}

void AppModelPaletteSource::search(
    const QString& term, std::optional<QString> accountId,
    std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) {
    // The callback runs before search returns. No model counts as a search without hits, not as a
    // failure.
    if (!model_)
        return done(std::vector<SearchHit>{});
    model_->search(term, std::move(accountId), std::move(done));
}

void AppModelPaletteSource::serverSearch(
    const QString& term, std::optional<QString> accountId,
    std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done) {
    // Unlike in search, no model is a failure here, so an empty reply cannot pass for an answer
    // from the servers.
    if (!model_)
        return done(std::unexpected(OperationFailure::command(QStringLiteral("not_connected"))));
    model_->serverSearch(term, std::move(accountId), std::move(done));
}

QDateTime AppModelPaletteSource::now() const {
    if (model_ && model_->platform().clock)
        return model_->platform().clock->now();
    return QDateTime::currentDateTime();
}

void AppModelPaletteSource::openUrl(const QUrl& url) {
    if (model_ && model_->platform().workspace)
        model_->platform().workspace->openUrl(url); // the answer is not looked at
}

} // namespace palette

// ---- state ----

PaletteModel::PaletteModel(QObject* parent)
    : QObject(parent), timers_(&SystemTimers::shared()), rowModel_(new PaletteRowModel(this)) {
    // Rows are built at once, so the item count and the position map agree with the row model
    // before any property is set. Without a source, the sections come from the query and the
    // actions alone.
    rebuildRows();
}

// The timers are kept by address and must outlive this object; the source is shared.
PaletteModel::PaletteModel(std::shared_ptr<PaletteSource> source, TimerSource& timers, QObject* parent)
    : QObject(parent), source_(std::move(source)), timers_(&timers), rowModel_(new PaletteRowModel(this)) {
    rebuildRows();
}

PaletteModel::~PaletteModel() = default;

void PaletteModel::setApp(QObject* app) {
    if (!app_.take(app))
        return;
    // Each binding gets a source of its own. Code that still holds the old one keeps it alive
    // through the shared pointer.
    source_ = app_ ? std::make_shared<AppModelPaletteSource>(*app_) : nullptr;
    Q_EMIT appChanged();
    rebuildRows();
}

void PaletteModel::setActions(const QVariantList& actions) {
    // The list is kept as it was given, beside the parsed copy the sections are built from.
    actionList_ = actions;
    std::vector<PaletteAction> list;
    for (const QVariant& v : actions) {
        // A missing key reads as an empty string or false, so an incomplete entry still becomes an
        // action.
        const QVariantMap m = v.toMap();
        PaletteAction a;
        a.id = m.value(QStringLiteral("id")).toString();
        a.title = m.value(QStringLiteral("title")).toString();
        a.symbol = m.value(QStringLiteral("symbol")).toString();
        // An empty shortcut is stored as none.
        const QString shortcut = m.value(QStringLiteral("shortcut")).toString();
        if (!shortcut.isEmpty())
            a.shortcut = shortcut;
        a.needsConversation = m.value(QStringLiteral("needsConversation")).toBool();
        list.push_back(std::move(a));
    }
    setActions(std::move(list));
}

void PaletteModel::setActions(std::vector<PaletteAction> actions) {
    actions_ = std::move(actions);
    Q_EMIT actionsChanged();
    rebuildRows();
}

void PaletteModel::setHasConversation(bool has) {
    if (hasConversation_ == has)
        return;
    hasConversation_ = has;
    Q_EMIT actionsChanged();
    // The actions themselves stay the same, but the flag goes into paletteSections with them, so
    // the rows have to be made anew.
    rebuildRows();
}

void PaletteModel::setQuery(const QString& query) {
    // Setting the same text again neither restarts the search nor takes away the row chosen with
    // the arrows.
    if (query_ == query)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    changed();
}

void PaletteModel::setAccountId(std::optional<QString> accountId) {
    if (accountId_ == accountId)
        return;
    accountId_ = std::move(accountId);
    Q_EMIT accountIdChanged();
    changed();
}

void PaletteModel::setActive(std::optional<int> active) {
    if (active_ == active)
        return;
    active_ = active;
    Q_EMIT activeChanged();
}

void PaletteModel::changed() {
    // Must come before refresh: rebuildRows moves the active item back to the start position only
    // while this flag is false.
    activeChosen_ = false;
    // With no query nothing is active. Otherwise this position is worked out on the hits still
    // held, and rebuildRows works it out again whenever the rows change.
    setActive(query_.isEmpty() ? std::nullopt : std::optional(palette::startPosition(currentSections())));
    refresh();
}

// Both flags share one signal, raised when either of them changes.
void PaletteModel::setSearchState(bool searching, bool failed) {
    if (searching_ == searching && failed_ == failed)
        return;
    searching_ = searching;
    failed_ = failed;
    Q_EMIT searchChanged();
}

void PaletteModel::refresh() {
    // A newer refresh cancels the waiting or running search: its answer is dropped.
    wait_.reset();
    // Resetting the timer stops a search that is still waiting; the number deals with one already
    // sent. If "a" went out with serial 1 and "ab" raises it to 2, the answer for "a" no longer
    // matches and is dropped.
    ++serial_;
    const QString current = term();
    // Server results belong to the term they were asked for and go when the term changes. A
    // running server search is left alone, since its own answer compares the terms. The last part
    // of the test avoids a signal when there is nothing to drop.
    if (!serverSearching_ && serverTerm_ != current &&
        (serverTerm_ || !serverHits_.empty() || !serverFailed_.isEmpty())) {
        serverHits_.clear();
        serverFailed_.clear();
        serverTerm_.reset();
        Q_EMIT serverChanged();
    }
    // Nothing is searched in these cases, and the raised serial has already shut out any late
    // answer, so both flags can be cleared.
    if (commandMode() || current.isEmpty() || !source_) {
        setSearchState(false, false);
        rebuildRows();
        return;
    }
    // Set before the pause begins, so the spinner shows from the first keystroke and not only once
    // the search is sent.
    searching_ = true;
    Q_EMIT searchChanged();
    rebuildRows();
    const quint64 serial = serial_;
    // Term and filter are copied now. They still hold when the timer fires, because a change to
    // either one raises the serial.
    const std::optional<QString> filter = accountId_;
    QPointer<PaletteModel> self(this);
    // One search per pause of 120 ms in the typing.
    wait_ = timers_->start(120, false, [self, serial, current, filter] {
        // Keystrokes at 0, 50 and 100 ms lead to one search at about 220 ms, since each refresh
        // replaces the waiting timer.
        if (!self || self->serial_ != serial)
            return;
        // The source is read when the pause ends, so a model bound in the meantime is the one
        // searched. The local copy keeps it alive during the call.
        auto source = self->source_;
        if (!source)
            return;
        source->search(current, filter,
                       [self, serial](std::expected<std::vector<SearchHit>, OperationFailure> answer) {
                           // Checked a second time, because the query or the filter can change
                           // between sending the search and its answer.
                           if (!self || self->serial_ != serial)
                               return;
                           if (answer) {
                               self->hits_ = hitsFromSearch(*answer, self->source_->conversations());
                               self->searching_ = false;
                               self->failed_ = false;
                           } else {
                               // The hits still held belong to an earlier search; kept, they would
                               // look like the answer to this term.
                               self->hits_.clear();
                               self->searching_ = false;
                               self->failed_ = true;
                           }
                           Q_EMIT self->searchChanged();
                           self->rebuildRows();
                       });
    });
}

void PaletteModel::searchServer() {
    const QString current = term();
    // One server search runs at a time: asking again before the answer does nothing, whatever the
    // term is by then.
    if (current.isEmpty() || serverSearching_ || !source_)
        return;
    serverSearching_ = true;
    // Recorded at the start, so the sections know which term the running search is for.
    serverTerm_ = current;
    Q_EMIT serverChanged();
    rebuildRows();
    QPointer<PaletteModel> self(this);
    auto source = source_;
    source->serverSearch(
        current, accountId_, [self, current](std::expected<ServerSearchReply, OperationFailure> answer) {
            if (!self)
                return;
            if (!answer) {
                // Whatever the term is now: no hits, every account named.
                self->serverHits_.clear();
                self->serverFailed_.clear();
                for (const auto& account : self->source_->accounts())
                    self->serverFailed_.append(account.name);
            } else if (self->term() == current) {
                // Taken only while the term is still the one searched. Typing does not cancel a
                // server search, so an answer for an older term leaves hits and names as they were
                // and merely ends the search.
                self->serverHits_ = serverPaletteHits(answer->messages, self->source_->conversations());
                self->serverFailed_.clear();
                // A reply can be partial: with three accounts and one failure, the hits of two are
                // shown and the third is named. An id the source does not know is left out.
                for (const auto& id : answer->failed)
                    if (auto account = self->source_->mailAccount(id))
                        self->serverFailed_.append(account->name);
            }
            // Reached for every kind of answer; otherwise searchServer would refuse all later
            // requests.
            self->serverSearching_ = false;
            Q_EMIT self->serverChanged();
            self->rebuildRows();
        });
}

std::vector<PaletteSection> PaletteModel::sections(const std::vector<PaletteAction>& actions,
                                                   bool hasConversation) const {
    SectionInputs in;
    in.query = query_;
    if (source_) {
        // With an empty term the recent conversations stand in for hits. Otherwise hits_ still
        // holds the previous answer until the new one arrives, so the list need not go blank
        // between keystrokes.
        in.conversationHits = term().isEmpty() ? recentHits(source_->conversations(), accountId_) : hits_;
        // The function takes its own share of the source and stays valid if setApp replaces
        // source_.
        auto source = source_;
        in.knowsAccount = [source](const QString& id) {
            return source->mailAccount(id).has_value();
        };
    }
    in.serverTerm = serverTerm_;
    in.serverSearching = serverSearching_;
    in.serverHits = serverHits_;
    return paletteSections(in, actions, hasConversation);
}

std::vector<PaletteSection> PaletteModel::currentSections() const {
    return sections(actions_, hasConversation_);
}

// Walks the sections in the same order as rebuildRows, so index n here is the item whose row
// carries position n. The two have to be changed together.
std::vector<PaletteItem> PaletteModel::items() const {
    std::vector<PaletteItem> out;
    for (auto& section : currentSections())
        for (auto& item : section.items)
            out.push_back(std::move(item));
    return out;
}

bool PaletteModel::handle(Key key) {
    // The count comes from the last rebuildRows, so the arrows move over the rows the view was
    // given.
    const int n = itemCount_;
    // From here on a late search answer no longer moves the active item back to the start
    // position.
    if (key == Key::up || key == Key::down)
        activeChosen_ = true;
    switch (key) {
    case Key::up:
        // Both directions wrap. With five items, up from 0 gives (0 + 5 - 1) % 5 = 4, and down
        // from 4 gives 0. With nothing active, up starts at 4 and down at 0. An empty list is
        // handled apart, since the remainder by 0 is undefined.
        setActive(n == 0 ? std::nullopt : std::optional((active_.value_or(0) + n - 1) % n));
        break;
    case Key::down:
        setActive(n == 0 ? std::nullopt : std::optional((active_.value_or(-1) + 1) % n));
        break;
    case Key::enter:
        // The active position can outlast rows that have since become fewer, so its range is
        // checked before opening.
        if (active_ && *active_ >= 0 && *active_ < n)
            openAt(*active_);
        break;
    case Key::escape:
        Q_EMIT closeRequested();
        break;
    }
    // True even when there was nothing to open: PaletteKeyMonitor then consumes the key, and it
    // does not reach the search field.
    return true;
}

bool PaletteModel::handleKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Up:
        return handle(Key::up);
    case Qt::Key_Down:
        return handle(Key::down);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return handle(Key::enter);
    case Qt::Key_Escape:
        return handle(Key::escape);
    default:
        // PaletteKeyMonitor returns this from its event filter, so false lets the key go on.
        return false;
    }
}

void PaletteModel::openAt(int position) {
    // The items are built anew and the position is checked against them, not against the stored
    // count. The item also lives in this local list, so it stays valid while receivers of the
    // signals change the palette.
    const auto list = items();
    if (position < 0 || position >= int(list.size()))
        return;
    open(list[std::size_t(position)]);
}

void PaletteModel::open(const PaletteItem& item) {
    if (item.kind == PaletteItem::Kind::serverSearch) {
        searchServer(); // the palette stays open
        return;
    }
    // Sent before the action or the hit, so directly connected receivers hear of the closing first
    // and whatever the action opens comes after it.
    Q_EMIT closeRequested();
    if (item.kind == PaletteItem::Kind::action)
        Q_EMIT actionRun(item.action.id);
    else
        Q_EMIT hitOpened(item.hit.id, item.hit.accountId, item.hit.threadId,
                         item.hit.messageId.value_or(QString()), item.hit.outside);
}

// Works as a switch: choosing the account already selected clears the filter. An empty id, carried
// by the chip for all accounts, clears it too.
void PaletteModel::chooseAccount(const QString& id) {
    if (id.isEmpty())
        setAccountId(std::nullopt);
    else
        setAccountId(accountId_ == id ? std::nullopt : std::optional(id));
}

void PaletteModel::openGmailSearch(const QString& accountId) {
    if (!source_)
        return;
    for (const auto& account : source_->accounts())
        if (account.id == accountId) {
            // The search opens for the address of the account asked for, whatever the filter is.
            // An unknown id falls through the loop and opens nothing.
            const QUrl url = gmailSearchUrl(term(), account.address);
            if (url.isValid())
                source_->openUrl(url);
            return;
        }
}

QString PaletteModel::emptyText() const {
    // A failure is named before a running search, and the text for no results is left for when
    // neither holds.
    if (failed_)
        return QStringLiteral("Não foi possível buscar agora. Tente de novo.");
    if (searching_)
        return QStringLiteral("Buscando…");
    return QStringLiteral("Nada encontrado para “") + term() + QStringLiteral("”.");
}

namespace {

// Used for the chips and for the conversation rows, so both describe an account with the same
// keys.
QVariantMap accountMap(const MailAccount& account) {
    return {{QStringLiteral("id"), account.id},
            {QStringLiteral("name"), account.name},
            {QStringLiteral("address"), account.address},
            {QStringLiteral("provider"), account.provider},
            {QStringLiteral("color"), account.color}};
}

} // namespace

QVariantList PaletteModel::accountChips() const {
    QVariantList chips;
    if (commandMode() || !source_ || !source_->hasSnapshot())
        return chips;
    const auto accounts = source_->accounts();
    // With fewer than two accounts there is nothing to choose between, so not even the chip for
    // all accounts is offered.
    if (accounts.size() < 2)
        return chips;
    chips.append(QVariantMap{{QStringLiteral("id"), QString()},
                             {QStringLiteral("label"), QStringLiteral("Todas as contas")},
                             {QStringLiteral("selected"), !accountId_.has_value()}});
    for (const auto& account : accounts)
        chips.append(QVariantMap{{QStringLiteral("id"), account.id},
                                 {QStringLiteral("label"), account.name},
                                 {QStringLiteral("account"), accountMap(account)},
                                 {QStringLiteral("selected"), accountId_ == account.id}});
    return chips;
}

QVariantList PaletteModel::gmailButtons() const {
    QVariantList buttons;
    const QString current = term();
    if (current.isEmpty() || !source_)
        return buttons;
    for (const auto& account : source_->accounts()) {
        // Only these two providers get a button. With a filter set, at most the chosen account's
        // button is left, and none if it has another provider.
        if (account.provider != QLatin1String("gmail") && account.provider != QLatin1String("gmail_password"))
            continue;
        if (accountId_ && account.id != *accountId_)
            continue;
        buttons.append(
            QVariantMap{{QStringLiteral("accountId"), account.id},
                        {QStringLiteral("label"), QStringLiteral("Buscar no Gmail de ") + account.name}});
    }
    return buttons;
}

// Turns an item position into a row index, which also counts headers. Sections of two items and
// one item give the rows header, item, item, header, item, so the map is {1, 2, 4} and position 2
// is row 4. Nothing active, or a position past the end, gives -1.
int PaletteModel::rowOfActive() const {
    if (!active_ || *active_ < 0 || std::size_t(*active_) >= rowOfPosition_.size())
        return -1;
    return rowOfPosition_[std::size_t(*active_)];
}

void PaletteModel::rebuildRows() {
    QVariantList rows;
    std::vector<int> rowOfPosition;
    int position = 0;
    const auto list = currentSections();
    // Read once, so all date labels of one build are relative to the same moment.
    const QDateTime now = source_ ? source_->now() : QDateTime::currentDateTime();
    for (const auto& section : list) {
        QString failedLine;
        // The names of accounts that did not answer hang on the header of the server section, so
        // they show only while that section exists.
        if (section.title == serverTitle && !serverFailed_.isEmpty())
            failedLine = QStringLiteral("Sem resposta de ") + QLocale().createSeparatedList(serverFailed_);
        rows.append(
            QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                        {QStringLiteral("title"), section.title},
                        {QStringLiteral("spinner"), section.title == conversationsTitle && searching_},
                        {QStringLiteral("failedLine"), failedLine}});
        for (const auto& item : section.items) {
            // Taken before the row is appended, when the size of the list is exactly the index the
            // row will get.
            rowOfPosition.push_back(int(rows.size()));
            QVariantMap row{{QStringLiteral("position"), position++}, {QStringLiteral("id"), item.id()}};
            switch (item.kind) {
            case PaletteItem::Kind::conversation: {
                const auto& hit = item.hit;
                row[QStringLiteral("kind")] = QStringLiteral("conversation");
                row[QStringLiteral("title")] = hit.title;
                row[QStringLiteral("subject")] = hit.subject.value_or(QString());
                // Rich text only where a run is highlighted: a plain snippet is laid out far more cheaply,
                // and every keystroke makes rows anew.
                const bool highlighted = std::any_of(hit.snippet.begin(), hit.snippet.end(),
                                                     [](const SnippetRun& run) { return run.highlighted; });
                QString plain;
                if (!highlighted)
                    for (const auto& run : hit.snippet)
                        plain += run.text;
                // At most one of the two snippet keys is filled, and the view can tell by it which
                // kind of text to lay out.
                row[QStringLiteral("snippetHtml")] = highlighted ? snippetHtml(hit.snippet) : QString();
                row[QStringLiteral("snippetText")] = plain;
                row[QStringLiteral("dateLabel")] = hit.date ? shortDateLabel(*hit.date, now) : QString();
                row[QStringLiteral("outside")] = hit.outside;
                // The hit may belong to an account the source does not know; the row then carries
                // an invalid QVariant in its place.
                const auto account = source_ ? source_->mailAccount(hit.accountId) : std::nullopt;
                row[QStringLiteral("account")] = account ? QVariant(accountMap(*account)) : QVariant();
                break;
            }
            case PaletteItem::Kind::action:
                row[QStringLiteral("kind")] = QStringLiteral("action");
                row[QStringLiteral("title")] = item.action.title;
                row[QStringLiteral("symbol")] = item.action.symbol;
                row[QStringLiteral("shortcut")] = item.action.shortcut.value_or(QString());
                break;
            case PaletteItem::Kind::serverSearch:
                row[QStringLiteral("kind")] = QStringLiteral("serverSearch");
                row[QStringLiteral("title")] =
                    QStringLiteral("Buscar “") + item.term + QStringLiteral("” em todas as pastas");
                break;
            }
            rows.append(row);
        }
    }
    // All fields are stored before the row model and the signal tell anyone: a receiver may call
    // rowOfActive or handle at once, and these read the position map and the count.
    rows_ = rows;
    rowOfPosition_ = std::move(rowOfPosition);
    itemCount_ = position;
    sectionsEmpty_ = list.empty();
    rowModel_->update(rows_);
    Q_EMIT rowsChanged();
    // As hits arrive the active item follows the start position, until an arrow key has been used.
    // With an empty query it is left as it is.
    if (!activeChosen_ && !query_.isEmpty())
        setActive(palette::startPosition(list));
    // Rows are rebuilt at every keystroke, while chips and buttons seldom change. Comparing them
    // first spares the view from making them again each time.
    QVariantList chips = accountChips();
    if (chips != chips_) {
        chips_ = std::move(chips);
        Q_EMIT chipsChanged();
    }
    QVariantList buttons = gmailButtons();
    if (buttons != buttons_) {
        buttons_ = std::move(buttons);
        Q_EMIT gmailButtonsChanged();
    }
}

} // namespace corvella::app
