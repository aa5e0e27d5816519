/*
 * Keeps the cards on show, sign-in cards ahead of turn cards, and drives the panel from them. An
 * operation that alters the cards goes through setItems and then, except in clear,
 * afterItemsChanged, which trims the copy state, places the panel and restarts the expiry in that
 * order. Outside suspension, updatePanel ends in clear once neither a card nor a composer is left.
 * Expiry and hover exit each wait on a cancel token, so a callback that comes too late does
 * nothing. An open composer holds off the expiry and fixes the expansion.
 */
#include "model/turns/TurnAlertController.h"

#include "platform/DesktopEvents.h"

#include <QVariantMap>
#include <algorithm>

namespace corvella::app {

TurnAlertController::TurnAlertController(QObject* parent) : QObject(parent) {}

// The waiting callbacks share ownership of their tokens, so dropping the handles alone would not
// cancel them.
TurnAlertController::~TurnAlertController() {
    cancelExpiry();
    cancelHoverExit();
}

QVariantList TurnAlertController::itemValues() const {
    QVariantList list;
    for (const auto& card : items_) {
        QVariantMap m{
            {QStringLiteral("id"), card.id},           {QStringLiteral("conversation"), card.conversation},
            {QStringLiteral("message"), card.message}, {QStringLiteral("sender"), card.sender},
            {QStringLiteral("body"), card.body},       {QStringLiteral("signIn"), card.isSignIn()}};
        // These keys exist only on sign-in cards; signIn tells the reader of the map whether to
        // expect them.
        if (card.signIn) {
            m.insert(QStringLiteral("code"), card.signIn->code);
            m.insert(QStringLiteral("displayCode"), card.signIn->displayCode());
            m.insert(QStringLiteral("account"), card.signIn->account);
        }
        list.append(m);
    }
    return list;
}

bool TurnAlertController::anySignIn() const {
    return std::any_of(items_.begin(), items_.end(), [](const TurnAlert& c) { return c.isSignIn(); });
}

bool TurnAlertController::hasTurnCard() const {
    return std::any_of(items_.begin(), items_.end(), [](const TurnAlert& c) { return !c.isSignIn(); });
}

// The pointer leads into items_ and dies with the next setItems, so callers copy the card before
// they change the list.
const TurnAlert* TurnAlertController::find(const QString& id) const {
    for (const auto& card : items_)
        if (card.id == id)
            return &card;
    return nullptr;
}

void TurnAlertController::setItems(std::vector<TurnAlert> items) {
    if (items == items_)
        return;
    items_ = std::move(items);
    Q_EMIT itemsChanged();
}

void TurnAlertController::setExpandedValue(bool value) {
    if (value == expanded_)
        return;
    expanded_ = value;
    Q_EMIT expandedChanged();
}

// The three sets share one signal, so they are replaced together and announced once.
void TurnAlertController::setCopyState(QSet<QString> copied, QSet<QString> copying, QSet<QString> failed) {
    if (copied == copied_ && copying == copying_ && failed == copyFailed_)
        return;
    copied_ = std::move(copied);
    copying_ = std::move(copying);
    copyFailed_ = std::move(failed);
    Q_EMIT copyStateChanged();
}

void TurnAlertController::setComposer(std::unique_ptr<QObject> composer) {
    if (!composer && !composer_)
        return;
    // The pointer is released first; otherwise the assignment below would delete the old composer
    // at once.
    if (composer_)
        composer_.release()->deleteLater(); // the view may still be drawing it
    composer_ = std::move(composer);
    Q_EMIT composerChanged();
}

// ---- cards ----

void TurnAlertController::show(const TurnAlert& card) {
    // A card that arrives during suspension is dropped, not queued; resume() does not bring it
    // back.
    if (suspended_)
        return;
    std::vector<TurnAlert> rest;
    for (const auto& old : items_) {
        // Two turn cards match by conversation, so a newer message replaces the older card. As
        // soon as one of the two is a sign-in card the id decides, and both kinds can stand side
        // by side for one conversation.
        const bool matches =
            card.isSignIn() || old.isSignIn() ? old.id == card.id : old.conversation == card.conversation;
        if (!matches)
            rest.push_back(old);
    }
    // The new card goes first and both passes below keep the order, so each group stays newest
    // first: showing T3 over S1, T1, T2 gives S1, T3, T1, T2.
    rest.insert(rest.begin(), card);
    std::vector<TurnAlert> next;
    for (const auto& c : rest)
        if (c.isSignIn())
            next.push_back(c);
    // Only turn cards raise the counter. With 21 of them it reads 20 at the last, which fails the
    // test and drops out; sign-in cards have no cap.
    int turns = 0;
    for (const auto& c : rest)
        if (!c.isSignIn() && turns++ < maxTurnCards)
            next.push_back(c);
    setItems(std::move(next));
    afterItemsChanged();
}

void TurnAlertController::dismiss(const QString& id) {
    std::vector<TurnAlert> next;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(next),
                 [&](const TurnAlert& c) { return c.id != id; });
    setItems(std::move(next));
    afterItemsChanged();
}

void TurnAlertController::clearTurns() {
    std::vector<TurnAlert> next;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(next),
                 [](const TurnAlert& c) { return c.isSignIn(); });
    setItems(std::move(next));
    afterItemsChanged();
}

// Expects the backer to leave cards out and not to alter them: an answer of the same size counts
// as no change.
void TurnAlertController::removeStale(const TurnAlertBacker& backer) {
    if (items_.empty())
        return; // the usual apply: nothing shown, nothing to look up
    std::vector<TurnAlert> next = backer.backedAlerts(items_);
    if (next.size() == items_.size())
        return;
    setItems(std::move(next));
    afterItemsChanged();
}

void TurnAlertController::removeStale(const std::function<bool(const TurnAlert&)>& backs) {
    std::vector<TurnAlert> next;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(next), backs);
    const bool changed = next.size() != items_.size();
    setItems(std::move(next));
    // Nothing to lay out when nothing went: a snapshot applied with no panel makes none.
    if (changed)
        afterItemsChanged();
}

// updatePanel may end in clear(), which resets hover, focus and expansion, so the expiry is
// decided after it, on the final state.
void TurnAlertController::afterItemsChanged() {
    pruneCopyState();
    updatePanel();
    scheduleExpiry();
}

// Without this, a card that came back under the same id would still carry its old copied or failed
// mark.
void TurnAlertController::pruneCopyState() {
    QSet<QString> ids;
    for (const auto& c : items_)
        ids.insert(c.id);
    setCopyState(copied_ & ids, copying_ & ids, copyFailed_ & ids);
}

// Uses setExpandedValue because setExpanded would lead through updatePanel back into here. The
// panel is only hidden and is used again; forgetting the screen lets the next show choose one
// afresh.
void TurnAlertController::clear() {
    setComposer(nullptr);
    setItems({});
    setExpandedValue(false);
    hovered_ = false;
    focused_ = false;
    setCopyState({}, {}, {});
    cancelHoverExit();
    targetFrame_.reset();
    cancelExpiry();
    if (panel_)
        panel_->hide();
    screen_.reset();
}

// ---- expiry, expansion, hover, focus ----

void TurnAlertController::cancelExpiry() {
    // The member is emptied before cancel() runs, so code that cancel() sets off already sees no
    // wait pending.
    if (const CancelHandle token = std::exchange(expiry_, nullptr))
        token->cancel();
}

void TurnAlertController::cancelHoverExit() {
    if (const CancelHandle token = std::exchange(hoverExit_, nullptr))
        token->cancel();
}

// One clock serves all turn cards. Every call starts it again at the full time or, while something
// holds the cards, leaves it stopped; when it runs out, clearTurns takes them all and leaves the
// sign-in cards.
void TurnAlertController::scheduleExpiry() {
    cancelExpiry();
    if (composer_)
        return;
    const auto seconds = durationSeconds(duration ? duration() : TurnAlertDuration::manual);
    if (!seconds || !hasTurnCard() || hovered_ || focused_ || expanded_ ||
        (screenReaderOn && screenReaderOn()))
        return;
    if (!sleep)
        return;
    auto token = std::make_shared<CancelToken>();
    expiry_ = token;
    QPointer<TurnAlertController> self(this);
    sleep(*seconds, token, [self, token](bool ok) {
        if (!ok || !self || token->cancelled())
            return;
        // Only its own token is dropped, so that a newer wait would keep its handle.
        if (self->expiry_ == token)
            self->expiry_.reset();
        self->clearTurns();
    });
}

void TurnAlertController::setExpanded(bool value) {
    if (composer_ || value == expanded_)
        return;
    setExpandedValue(value);
    updatePanel();
    scheduleExpiry();
}

void TurnAlertController::setHovering(bool inside) {
    if (items_.empty() && !composer_)
        return;
    if (inside) {
        // Coming back within the 0.25 s keeps the panel expanded.
        cancelHoverExit();
        hovered_ = true;
        setExpanded(true);
        // setExpanded returns early when the panel is already expanded or a composer is open, so
        // the running expiry is stopped here.
        scheduleExpiry();
        return;
    }
    // A second exit during the wait does not start the 0.25 s again.
    if (hoverExit_ || !sleep)
        return;
    auto token = std::make_shared<CancelToken>();
    hoverExit_ = token;
    QPointer<TurnAlertController> self(this);
    sleep(hoverExitSeconds, token, [self, token](bool ok) {
        if (!ok || !self || token->cancelled())
            return;
        if (self->hoverExit_ == token)
            self->hoverExit_.reset();
        // The pointer is looked up again after the wait. The panel may still be on its way to its
        // target, so being inside either frame counts as hovering.
        const QPoint at = self->mouseLocation ? self->mouseLocation() : QPoint();
        const bool inPanel = self->panel_ && self->panel_->frame().contains(at);
        const bool inTarget = self->targetFrame_ && self->targetFrame_->contains(at);
        if (inPanel || inTarget)
            return;
        self->hovered_ = false;
        // Keyboard focus alone is enough to keep the panel expanded.
        self->setExpanded(self->focused_);
        self->scheduleExpiry();
    });
}

void TurnAlertController::setFocused(bool value) {
    focused_ = value;
}

// With the pointer still over the panel the expansion stays; the later hover exit then folds it,
// as focused_ is false by then.
void TurnAlertController::resignedKey() {
    focused_ = false;
    if (!hovered_)
        setExpanded(false);
}

// ---- composer, copy, open, remind ----

void TurnAlertController::startCompose(const TurnAlert& card, TurnAlertComposeAction action) {
    if (composer_ || card.isSignIn() || !find(card.id) || !compose)
        return;
    // The view is built before any state changes, so a null answer leaves the panel as it was.
    std::unique_ptr<QObject> view(compose(card, action));
    if (!view)
        return;
    setComposer(std::move(view));
    cancelHoverExit();
    // setExpanded refuses once a composer is set, hence the direct setter.
    setExpandedValue(true);
    updatePanel();
    scheduleExpiry();
    // Comes after updatePanel, which may only now have made the panel.
    if (panel_ && !suspended_)
        panel_->activate();
}

void TurnAlertController::startCompose(const QString& id, const QString& action) {
    const TurnAlert* card = find(id);
    const auto chosen = composeActionFromRaw(action);
    // Passes a copy, since the found card lives in items_, which can be replaced while the call
    // runs.
    if (card && chosen)
        startCompose(TurnAlert(*card), *chosen);
}

void TurnAlertController::closeComposer() {
    setComposer(nullptr);
    updatePanel();
    scheduleExpiry();
}

void TurnAlertController::copyCode(const TurnAlert& card) {
    if (!card.isSignIn() || !find(card.id) || copying_.contains(card.id))
        return;
    const QString id = card.id;
    // The id in copying_ blocks a second copy until the answer comes. An earlier failure mark
    // goes, a copied mark stays.
    setCopyState(copied_, copying_ + QSet<QString>{id}, copyFailed_ - QSet<QString>{id});
    if (!copy) {
        setCopyState(copied_, copying_ - QSet<QString>{id}, copyFailed_ + QSet<QString>{id});
        return;
    }
    QPointer<TurnAlertController> self(this);
    copy(card, [self, id](bool ok) {
        if (!self)
            return;
        // The sets are read afresh because other cards may have changed them during the copy. A
        // card that has left meanwhile gets no mark.
        QSet<QString> copied = self->copied_, copying = self->copying_, failed = self->copyFailed_;
        copying.remove(id);
        if (self->find(id))
            (ok ? copied : failed).insert(id);
        self->setCopyState(std::move(copied), std::move(copying), std::move(failed));
    });
}

void TurnAlertController::copyCode(const QString& id) {
    if (const TurnAlert* card = find(id))
        copyCode(TurnAlert(*card));
}

void TurnAlertController::openCard(const QString& id) {
    const TurnAlert* found = find(id);
    if (!found)
        return;
    // Copied before dismiss(), which replaces the list that found points into.
    const TurnAlert card = *found;
    dismiss(id);
    if (open)
        open(card);
}

void TurnAlertController::remindCard(const QString& id) {
    const TurnAlert* found = find(id);
    if (!found)
        return;
    const TurnAlert card = *found;
    dismiss(id);
    if (remind)
        remind(card);
}

// ---- the panel ----

TurnAlertController::Layout TurnAlertController::layout() const {
    return {composer_ != nullptr, anySignIn(), expanded_, count()};
}

// Expanded without a composer, three cards give 100 * 3 + 56 = 356 px; from four cards on the
// height stays at 456.
QSize TurnAlertController::preferredSize(const Layout& l) {
    const int width = l.composer ? 680 : l.anySignIn ? 600 : l.expanded ? 480 : 380;
    const int height = l.expanded && !l.composer ? 100 * std::min(l.count, 4) + 56 : l.composer ? 640 : 80;
    return {width, height};
}

// A composer on an 800x600 screen with usable area 100,30 700x570 is cut to 676x558. Centring
// gives x = 62, which is moved to 112.
QRect TurnAlertController::frame(const Layout& layout, const QRect& full, const QRect& usable) {
    const QSize preferred = preferredSize(layout);
    const int top = std::max(full.y(), usable.y());
    const int width = std::min(usable.width() - 24, preferred.width());
    const int height = std::min(usable.y() + usable.height() - top - 12, preferred.height());
    int x = full.x() + (full.width() - width) / 2;
    if (x <= usable.x() + 12)
        x = usable.x() + 12;
    // The width leaves at least 24 px free, so this limit never undercuts the left margin set
    // above.
    x = std::min(x, usable.x() + usable.width() - width - 12);
    return {x, top, width, height};
}

std::optional<PanelScreen> TurnAlertController::chooseScreen(const std::optional<QString>& kept,
                                                             const std::vector<PanelScreen>& screens,
                                                             const QPoint& pointer) {
    if (kept)
        for (const auto& s : screens)
            if (s.name == *kept)
                return s;
    for (const auto& s : screens)
        if (s.full.contains(pointer))
            return s;
    for (const auto& s : screens)
        if (s.primary)
            return s;
    if (!screens.empty())
        return screens.front();
    return std::nullopt;
}

void TurnAlertController::updatePanel() {
    if (suspended_)
        return;
    if (items_.empty() && !composer_) {
        clear();
        return;
    }
    // The kept screen wins over the pointer, so the panel stays where it was first shown until
    // clear() forgets the screen.
    const auto chosen = chooseScreen(screen_, screens ? screens() : std::vector<PanelScreen>{},
                                     mouseLocation ? mouseLocation() : QPoint());
    if (!chosen)
        return;
    screen_ = chosen->name;
    const QRect target = frame(layout(), chosen->full, chosen->usable);
    targetFrame_ = target;
    if (!panel_ && makePanel)
        panel_ = makePanel(*this);
    if (panel_)
        panel_->present(target);
}

// A composer and the cards with it survive suspension, only hidden; without a composer everything
// is cleared.
void TurnAlertController::suspend() {
    suspended_ = true;
    if (!composer_) {
        clear();
        return;
    }
    cancelExpiry();
    cancelHoverExit();
    hovered_ = false;
    focused_ = false;
    if (panel_)
        panel_->hide();
}

void TurnAlertController::resume() {
    suspended_ = false;
    if (composer_)
        updatePanel();
}

void TurnAlertController::observe(DesktopEvents* events) {
    if (!events)
        return;
    connect(events, &DesktopEvents::sleeping, this, &TurnAlertController::suspend);
    connect(events, &DesktopEvents::awake, this, &TurnAlertController::resume);
    // The check keeps a screen change from running clear() when nothing is shown.
    connect(events, &DesktopEvents::screensChanged, this, [this] {
        if (!items_.empty() || composer_)
            updatePanel();
    });
    // A screen reader that starts stops the running clock; one that ends lets it start again.
    connect(events, &DesktopEvents::screenReaderChanged, this, &TurnAlertController::scheduleExpiry);
}

} // namespace corvella::app
