/*
 * Keeps the state of one main window and decides what a key, menu or palette entry may do at the
 * moment. Key events come in through eventFilter(), which sorts them to the delete, undo and
 * letter handlers; these ask keyHolder() who owns the keyboard before they act through
 * MailOperations or InboxState. Requests left on the shared model are taken on its signals and
 * once more in firstShown(). Filter and selection live in state_, while composers, the task editor
 * and the connect sheet live here, and their changes end in touch().
 */
#include "shell/MainWindow.h"

#include "model/AppModel.h"
#include "model/compose/ComposeSeeds.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shell/ModelTypes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace corvella::app {

namespace {

// Set by CorvellaApp before it opens a window and null again once it is destroyed. A window copies
// the pointer when it is made, so a later change does not reach it, and the uses of operations_
// check for null.
MailOperations* defaultOperations = nullptr;

bool isOneOf(const InboxFilter& f, std::initializer_list<InboxView> views) {
    for (InboxView v : views)
        if (f.isView(v))
            return true;
    return false;
}

bool takesText(const QQuickItem* focus) {
    // Told by the input-method flag and not by class, so it covers single-line and multi-line
    // inputs alike.
    return focus && (focus->flags() & QQuickItem::ItemAcceptsInputMethod);
}

// A popup's item (the one the window's overlay shows) has the popup as its object parent.
bool isPopupItem(const QQuickItem* item) {
    // The class is private to Qt Quick Controls, so it can only be recognised by its name.
    return item->inherits("QQuickPopupItem");
}

bool insidePopup(const QQuickItem* focus) {
    // Climbs the visual parents, starting with the focused item itself.
    for (const QQuickItem* item = focus; item; item = item->parentItem())
        if (isPopupItem(item))
            return true;
    return false;
}

// An open popup that holds the window's input: a modal one (a dialog, a sheet, the file dialog) or
// one that takes the focus (a menu). Tool tips and other passive popups do not count.
bool popupInFront(const QQuickWindow* window) {
    if (!window || !window->contentItem())
        return false;
    // The overlay is a direct child of the content item and the popup items are direct children of
    // the overlay, so two levels are enough.
    for (const QQuickItem* layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (const QQuickItem* item : layer->childItems()) {
            // A closed popup's item can remain in the overlay, hence the check for visibility.
            if (!isPopupItem(item) || !item->isVisible() || !item->parent())
                continue;
            const QObject* popup = item->parent();
            // A property the popup lacks reads as an invalid value, which counts as false.
            if (popup->property("modal").toBool() || popup->property("focus").toBool())
                return true;
        }
    }
    return false;
}

bool commandModifiers(Qt::KeyboardModifiers m) {
    // Shift is left out on purpose of this test: Shift+J still counts as a plain letter.
    return m & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool inInbox(const Conversation& c) {
    // Both conditions are needed: a conversation can be out of the inbox by its folder or by its
    // hidden state.
    return !c.folder && !c.hidden;
}

bool isFound(const Conversation& c) {
    return c.folder && c.folder->kind == ConversationFolder::Kind::found;
}

bool inTrash(const Conversation& c) {
    // The trash shows up in two forms, as the folder a conversation was listed from or as its
    // hidden state when it has no folder.
    return (c.folder && c.folder->kind == ConversationFolder::Kind::trash) ||
           (!c.folder && c.hidden == ConversationHidden::trash);
}

} // namespace

// The order of the tests is the rule: a text field inside a dialog answers popup, not text, so the
// window's undo and letter keys stay out of it.
KeyHolder keyHolder(const QQuickWindow* window, const QQuickItem* focus) {
    if (window) {
        // With no focus window at all, as when the application is inactive, the keys still count
        // as this window's.
        const QWindow* key = QGuiApplication::focusWindow();
        if (key && key != window)
            return KeyHolder::otherWindow;
    }
    // The last test catches an open popup even when the focus has stayed on an item outside it.
    if (dialogUp() || insidePopup(focus) || popupInFront(window))
        return KeyHolder::popup;
    if (takesText(focus))
        return KeyHolder::text;
    return KeyHolder::window;
}

bool undoReachesWindow(const QQuickWindow* window, const QQuickItem* focus) {
    switch (keyHolder(window, focus)) {
    case KeyHolder::window:
        return true;
    case KeyHolder::text: {
        // Qt's text inputs take Ctrl+Z before any shortcut, even with an empty undo history, and then
        // do nothing with it.
        const QVariant fieldCanUndo = focus->property("canUndo");
        // A field with typing to undo keeps the key; one with an empty history lets it through. An
        // item without the canUndo property keeps it too.
        return fieldCanUndo.isValid() && !fieldCanUndo.toBool();
    }
    case KeyHolder::popup:
    case KeyHolder::otherWindow:
        return false;
    }
    return false;
}

bool commandKeyLeavesText(const QQuickItem* focus, const QKeyEvent& key) {
    // The selectedText property marks the item as a text control; only its presence counts, not
    // whether something is selected.
    if (!focus || !commandModifiers(key.modifiers()) || !focus->property("readOnly").toBool() ||
        !focus->property("selectedText").isValid())
        return false;
    // In a read-only mail text Ctrl+C and Ctrl+A stay with the text, while a key such as Ctrl+Z
    // goes on to the window.
    return !key.matches(QKeySequence::Copy) && !key.matches(QKeySequence::SelectAll);
}

// The state's initialiser reads model_, so model_ must stay declared before state_ in the class.
// Both the model and the operations may be null here.
MainWindowState::MainWindowState(QObject* parent)
    : QObject(parent), model_(AppModelType::instance()), operations_(defaultOperations),
      state_(new InboxState(model_ ? model_->platform().defaults : nullptr, this)) {
    wire();
}

MainWindowState::MainWindowState(AppModel& model, MailOperations& operations, QObject* parent)
    : QObject(parent), model_(&model), operations_(&operations),
      state_(new InboxState(model.platform().defaults, this)) {
    wire();
}

MainWindowState::~MainWindowState() {
    if (window_)
        window_->removeEventFilter(this);
}

void MainWindowState::setDefaultOperations(MailOperations* operations) {
    // The pointer is only borrowed: whoever sets it must keep the object alive while windows use
    // it.
    defaultOperations = operations;
}

void MainWindowState::wire() {
    agendaDate = QDateTime::currentDateTime();
    connect(state_, &InboxState::filterChanged, this, &MainWindowState::filterMoved);
    connect(state_, &InboxState::selectedIdChanged, this, &MainWindowState::selectionMoved);
    connect(state_, &InboxState::selectionChanged, this, &MainWindowState::touch);
    connect(state_, &InboxState::popoversChanged, this, &MainWindowState::touch);
    // The tasks area's detail follows the chosen task, and the list it is looked up in.
    connect(state_, &InboxState::taskIdChanged, this, &MainWindowState::touch);
    // Without a model the window still follows its own filter and selection.
    if (!model_)
        return;
    connect(&model_->tasks(), &TaskStore::tasksChanged, this, &MainWindowState::touch);
    for (auto signal : {&AppModel::conversationsChanged, &AppModel::snapshotChanged, &AppModel::clientChanged,
                        &AppModel::textModelChanged})
        connect(model_, signal, this, [this] {
            // The selected conversation is looked up in the new list, so the account it belongs to
            // may have changed or vanished.
            updateComposeAccount();
            // The conversation of a mail just sent opens once the snapshot brings it.
            if (const auto waiting = state_->waitingOpen(); waiting && operations_)
                operations_->open(*state_, *waiting);
            touch();
        });
    // Every window listens to these three. The first one to run takes the request and clears it,
    // and the others then find nothing.
    connect(model_, &AppModel::openRequestChanged, this, &MainWindowState::takeOpenRequest);
    connect(model_, &AppModel::navigationRequestChanged, this, &MainWindowState::takeNavigationRequest);
    connect(model_, &AppModel::composeRequestChanged, this, &MainWindowState::takeComposeRequest);
    // The cast fails under a plain QCoreApplication, which has no activation state to follow.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s != Qt::ApplicationActive || !model_)
                return;
            model_->didBecomeActive();
            // A hidden window does not count as use when the application comes to the front.
            if (window_ && window_->isVisible())
                model_->metrics().appActive();
        });
}

void MainWindowState::firstShown() {
    // A day of use: the window shows while the application is active.
    if (model_ && QGuiApplication::applicationState() == Qt::ApplicationActive)
        model_->metrics().appActive();
    updateComposeAccount();
    // Requests made before this window existed were signalled with nobody listening, so they are
    // looked up here. The composer comes last: opening a conversation or changing the filter
    // resets activeCompose_ and would put a new mail behind the list.
    takeOpenRequest();
    takeNavigationRequest();
    takeComposeRequest();
}

// ---- requests ----

void MainWindowState::takeOpenRequest() {
    if (!model_ || !model_->openRequestValue().isValid())
        return;
    // The id is copied out and the request cleared before the opening, so a change signalled on
    // the way cannot open it again.
    const QString id = model_->openRequestValue().toString();
    model_->setOpenRequest(std::nullopt);
    if (operations_)
        operations_->open(*state_, id);
}

void MainWindowState::takeNavigationRequest() {
    if (!model_)
        return;
    if (const auto view = model_->navigationRequest()) {
        // The filter's signal leads to filterMoved(), which puts a composer in front away.
        state_->setFilter(InboxFilter::of(*view));
        model_->setNavigationRequest(std::nullopt);
    }
}

void MainWindowState::takeComposeRequest() {
    if (!model_ || !model_->composeRequest())
        return;
    // Copied because clearing the request below would take it away; the id is noted before the
    // move empties the seed.
    ComposeSeed seed = *model_->composeRequest();
    activeCompose_ = seed.id;
    compositions_.push_back(std::move(seed));
    model_->setComposeRequest(std::nullopt);
    touch();
}

// ---- follow-up of the navigation ----

void MainWindowState::selectionMoved() {
    if (model_)
        model_->clearNotice();
    // Choosing a conversation only sends the composer to the back. Its seed stays in compositions_
    // and bringComposer() can show it again.
    activeCompose_.reset();
    updateComposeAccount();
    touch();
}

void MainWindowState::filterMoved() {
    activeCompose_.reset();
    // A conversation left selected would go on deciding the compose account through
    // accountInContext() while the agenda is shown.
    if (state_->filter().isView(InboxView::agenda))
        state_->setSelection({});
    updateComposeAccount();
    touch();
}

std::optional<QString> MainWindowState::accountInContext() const {
    // The place shown wins over the conversation chosen: in the list of account A, a selected
    // conversation of account B still gives A. Folders of other kinds than custom fall through to
    // the selection.
    const InboxFilter& f = state_->filter();
    if (f.kind == InboxFilter::Kind::account)
        return f.id;
    if (f.kind == InboxFilter::Kind::folder && f.folder.kind == ConversationFolder::Kind::custom)
        return f.folder.account;
    if (const Conversation* c = selected())
        return c->accountId;
    return std::nullopt;
}

void MainWindowState::updateComposeAccount() {
    if (model_)
        model_->setComposeAccount(accountInContext());
}

// ---- state ----

void MainWindowState::setPaletteOpen(bool open) {
    // An unchanged value stops here, so a binding that writes the same state back causes no
    // further update.
    if (open == paletteOpen_)
        return;
    paletteOpen_ = open;
    touch();
}

void MainWindowState::setShortcutsOpen(bool open) {
    if (open == shortcutsOpen_)
        return;
    shortcutsOpen_ = open;
    touch();
}

QStringList MainWindowState::composerIds() const {
    QStringList ids;
    // Composers exist only while there is an engine client to hand them.
    if (!model_ || !model_->hasClient())
        return ids;
    // The seeds outlast a missing client, so the same ids return with it and no draft is dropped
    // from the list.
    for (const auto& seed : compositions_)
        ids.append(seed.id.toString(QUuid::WithoutBraces));
    return ids;
}

QVariantMap MainWindowState::composeSeed(const QString& id) const {
    // Ids are compared in the form composerIds() gives, without braces; an unknown id yields an
    // empty map.
    for (const auto& seed : compositions_)
        if (seed.id.toString(QUuid::WithoutBraces) == id)
            return composeSeedJson(seed).toVariantMap();
    return {};
}

QString MainWindowState::activeComposeId() const {
    return activeCompose_ ? activeCompose_->toString(QUuid::WithoutBraces) : QString();
}

QVariantList MainWindowState::drafts() const {
    QVariantList out;
    // The labels follow the position, not the draft: when the first of three is closed, "Rascunho
    // 2" becomes "Rascunho 1".
    for (size_t i = 0; i < compositions_.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("Rascunho %1").arg(i + 1)},
                               {QStringLiteral("active"), compositions_[i].id == activeCompose_}});
    return out;
}

bool MainWindowState::showsComposers() const {
    return activeCompose_.has_value();
}

QVariant MainWindowState::editorValue() const {
    if (!editor_)
        return {};
    // The date alone is given for display; the full target goes along under "target", in the type
    // openEditor() accepts.
    return QVariantMap{{QStringLiteral("id"), editor_->id.toString(QUuid::WithoutBraces)},
                       {QStringLiteral("title"), editor_->title},
                       {QStringLiteral("due"), editor_->due ? QVariant(editor_->due->date()) : QVariant()},
                       {QStringLiteral("target"), QVariant::fromValue(*editor_)}};
}

void MainWindowState::closeEditor() {
    if (!editor_)
        return;
    editor_.reset();
    touch();
}

void MainWindowState::setConnectTarget(const QVariant& target) {
    // QML carries a target as its id; text that names no target closes the sheet.
    const auto value =
        target.isValid() && !target.isNull() ? ConnectTarget::fromId(target.toString()) : std::nullopt;
    if (value == connect_)
        return;
    connect_ = value;
    touch();
}

// ---- columns ----

const std::vector<Conversation>& MainWindowState::conversations() const {
    // Static, so that the reference returned without a model stays valid after the call.
    static const std::vector<Conversation> none;
    // A list set in source_ takes the place of the model's for selection, titles and actions
    // alike.
    if (source_)
        return *source_;
    return model_ ? model_->conversationValues() : none;
}

const Conversation* MainWindowState::selected() const {
    // The pointer belongs to the list of the moment. Ask again after anything that can change the
    // conversations instead of keeping it.
    return state_->selectedConversation(conversations());
}

QString MainWindowState::listKind() const {
    const InboxFilter& f = state_->filter();
    // These four views bring their own list column; the others share the conversation list.
    for (InboxView v : {InboxView::assistant, InboxView::agenda, InboxView::tasks, InboxView::subscriptions})
        if (f.isView(v))
            return inboxViewName(v);
    return QStringLiteral("conversations");
}

QString MainWindowState::detailKind() const {
    // The view is tested before the selection, since conversations may still be selected under a
    // view that does not show them.
    const InboxFilter& f = state_->filter();
    if (f.isView(InboxView::assistant))
        return QStringLiteral("assistant");
    if (f.isView(InboxView::agenda))
        return QStringLiteral("agenda");
    if (f.isView(InboxView::tasks)) {
        // The id can outlive its task: once the store no longer finds it, the column is shown as
        // empty.
        if (model_ && state_->taskId() && model_->tasks().task(*state_->taskId()))
            return QStringLiteral("task");
        return QStringLiteral("tasksEmpty");
    }
    // The newsletter items come with the newsletters view; until then none is loaded.
    if (f.isView(InboxView::subscriptions))
        return QStringLiteral("subscriptionsEmpty");
    if (state_->selectedConversations(conversations()))
        return QStringLiteral("multi");
    // A conversation whose account the model does not know is shown as empty as well.
    if (const Conversation* c = selected(); c && model_ && model_->mailAccount(c->accountId))
        return QStringLiteral("conversation");
    return QStringLiteral("empty");
}

QStringList MainWindowState::selectedTitles() const {
    QStringList titles;
    if (auto many = state_->selectedConversations(conversations())) {
        for (const Conversation* c : *many)
            titles.append(c->subject);
    } else if (const Conversation* c = selected()) {
        titles.append(c->subject);
    }
    return titles;
}

bool MainWindowState::showsBillAmounts() const {
    return state_->filter().isView(InboxView::bills);
}

int MainWindowState::listMinimum() const {
    // Minimum, ideal and maximum must stay in rising order for both cases: 420, 600 and 900 for
    // the agenda, 300, 360 and 480 elsewhere.
    return state_->filter().isView(InboxView::agenda) ? 420 : 300;
}
int MainWindowState::listIdeal() const {
    return state_->filter().isView(InboxView::agenda) ? 600 : 360;
}
int MainWindowState::listMaximum() const {
    return state_->filter().isView(InboxView::agenda) ? 900 : 480;
}

int MainWindowState::detailMinimum() const {
    // A composer in front needs the reading column's width whatever the list shows: the agenda's
    // narrower column cut the new mail at the window's edge.
    return state_->filter().isView(InboxView::agenda) && !activeCompose_ ? 300 : 400;
}
int MainWindowState::listWidthFor(int room) const {
    // The list gets what the detail leaves, between its minimum and its ideal. In the mail view a
    // room of 700 gives 300 and one of 1000 gives 360, not 600. In the agenda a room of 800 gives
    // 500, or 420 with a composer in front. When the room is short the list keeps its minimum and
    // the detail gets less than its own.
    return std::clamp(room - detailMinimum(), listMinimum(), std::max(listMinimum(), listIdeal()));
}

// ---- composers ----

void MainWindowState::closeComposer(const QString& id) {
    const QUuid uuid(id);
    std::erase_if(compositions_, [&](const ComposeSeed& s) { return s.id == uuid; });
    // Closing a composer at the back leaves the one in front alone. Closing the front one returns
    // to the list and brings up no other draft.
    if (activeCompose_ == uuid)
        activeCompose_.reset();
    touch();
}

void MainWindowState::showWorkspace() {
    if (!activeCompose_)
        return;
    // The drafts stay in compositions_; only the one in front steps back.
    activeCompose_.reset();
    touch();
}

void MainWindowState::bringComposer(int index) {
    // The index follows the order of drafts(). With two drafts 0 and 1 are taken and -1 or 2 does
    // nothing.
    if (index < 0 || size_t(index) >= compositions_.size())
        return;
    activeCompose_ = compositions_[size_t(index)].id;
    touch();
}

void MainWindowState::discardAllDrafts() {
    compositions_.clear();
    activeCompose_.reset();
    touch();
}

void MainWindowState::newMail() {
    if (!model_)
        return;
    // This is the account updateComposeAccount() last set; without one the seed names none.
    const QVariant account = model_->composeAccountValue();
    ComposeSeed seed;
    seed.accountId = account.isValid() ? std::optional(account.toString()) : std::nullopt;
    model_->compose(seed);
}

// ---- keys ----

bool MainWindowState::onlyNewAndTask() const {
    return isOneOf(state_->filter(),
                   {InboxView::agenda, InboxView::tasks, InboxView::subscriptions, InboxView::assistant});
}

bool MainWindowState::letterKey(const QString& text, Qt::KeyboardModifiers modifiers,
                                const QQuickItem* focus) {
    // A false answer leaves the key to whoever would get it next, so typing in a field, a popup,
    // the palette or a composer is never read as a command.
    if (commandModifiers(modifiers) || paletteOpen_ || keyHolder(window_, focus) != KeyHolder::window ||
        activeCompose_)
        return false;
    // Lowered so that Shift and Caps Lock make no difference.
    const QString key = text.toLower();
    if (onlyNewAndTask() && key != u"n" && key != u"t")
        return false;
    const Conversation* c = selected();
    if (key == u"j" || key == u"k") {
        if (operations_)
            operations_->moveSelection(*state_, key == u"j" ? 1 : -1);
    } else if (key == u"e") {
        archive();
    } else if (key == u"s") {
        star();
    } else if (key == u"f") {
        forward();
    } else if (key == u"b") {
        // The key is taken even when the conversation does not qualify: the method still answers
        // true and nothing opens. The same holds for V and L.
        if (c && !c->folder)
            state_->setSnoozeOpen(true);
    } else if (key == u"v") {
        if (c && !isFound(*c))
            state_->setMoveOpen(true);
    } else if (key == u"l") {
        if (c && !c->folder)
            state_->setTagsOpen(true);
    } else if (key == u"n") {
        newMail();
    } else if (key == u"t") {
        newTask();
    } else {
        return false;
    }
    return true;
}

bool MainWindowState::deleteKey(Qt::KeyboardModifiers modifiers, const QQuickItem* focus) {
    if (isOneOf(state_->filter(), {InboxView::agenda, InboxView::tasks, InboxView::subscriptions}))
        return false;
    if (activeCompose_ || commandModifiers(modifiers) || paletteOpen_)
        return false;
    // With several conversations chosen there may be no single selected one, so the size of the
    // selection is asked too. Nothing chosen leaves the key alone.
    if (!selected() && state_->selection().size() <= 1)
        return false;
    if (keyHolder(window_, focus) != KeyHolder::window)
        return false;
    if (operations_)
        operations_->trashSelection(*state_);
    return true;
}

bool MainWindowState::undoKey(const QQuickItem* focus) {
    // Where no field holds the focus the window's own shortcut has taken the key already.
    if (keyHolder(window_, focus) != KeyHolder::text || !undoReachesWindow(window_, focus))
        return false;
    // Without an offer, or with one that can no longer be undone, the key goes on to the field.
    if (!undoOffer_ || !undoOffer_->canUndo())
        return false;
    undoOffer_->undo();
    return true;
}

UndoToast* MainWindowState::undoOffer() const {
    return undoOffer_;
}

void MainWindowState::setUndoOffer(UndoToast* offer) {
    if (undoOffer_ == offer)
        return;
    undoOffer_ = offer;
    touch();
}

void MainWindowState::attachWindow(QQuickWindow* window) {
    if (window_ == window)
        return;
    // The filter leaves the old window first, or its keys would go on arriving here.
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

bool MainWindowState::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return false;
    // Comes before the other steps, so a separate dialog stops shortcuts and plain keys alike.
    if (keysHeldByDialog(event))
        return true;
    // Qt sends this event before the key press to ask whether the focused item wants the key for
    // itself; an accepted one starts no shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        // Left unclaimed, the key goes on to the window's shortcuts.
        if (!commandKeyLeavesText(window_->activeFocusItem(), *static_cast<QKeyEvent*>(event)))
            return false;
        // Ignoring marks the key as unclaimed and returning true keeps the text item from seeing
        // the event and claiming it.
        event->ignore();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QQuickItem* focus = window_->activeFocusItem();
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return deleteKey(key->modifiers(), focus);
    if (key->matches(QKeySequence::Undo))
        return undoKey(focus);
    // Keys such as the arrows carry no letter, and Ctrl+J carries a control character, so neither
    // gets to letterKey().
    const QString text = key->text();
    if (text.size() == 1 && text.at(0).isLetter())
        return letterKey(text, key->modifiers(), focus);
    return false;
}

bool MainWindowState::keysHeldByDialog(QEvent* event) const {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // A dialog shown inside this window (a popup) takes its own keys.
    if (!dialogUp() || insidePopup(window_->activeFocusItem()))
        return false;
    // An accepted override keeps the key from every shortcut of the window; the press that follows
    // is then taken here too.
    event->accept();
    return true;
}

// ---- actions ----

bool MainWindowState::hasConversation() const {
    // With a composer in front the selection still exists behind it but is not what the person
    // sees, so it does not count.
    return !activeCompose_ && selected() &&
           !isOneOf(state_->filter(), {InboxView::tasks, InboxView::subscriptions, InboxView::agenda});
}

bool MainWindowState::muted() const {
    const Conversation* c = selected();
    return c && c->muted;
}

bool MainWindowState::canSummarize() const {
    return hasConversation() && model_ && model_->textModel() == QLatin1String("available");
}

bool MainWindowState::canCompose() const {
    // Three steps have to be reached: a client, a loaded snapshot and at least one account in it.
    return model_ && model_->hasClient() && model_->snapshotValue() &&
           !model_->snapshotValue()->accounts.empty();
}

void MainWindowState::show(const QString& view) {
    // A name that matches no view leaves the filter as it is.
    if (auto v = inboxViewFromName(view))
        state_->setFilter(InboxFilter::of(*v));
}

void MainWindowState::archive() {
    if (operations_)
        operations_->archiveSelection(*state_);
}

void MainWindowState::trash() {
    if (operations_)
        operations_->trashSelection(*state_);
}

void MainWindowState::star() {
    if (operations_)
        operations_->starSelection(*state_);
}

void MainWindowState::move() {
    if (selected())
        state_->setMoveOpen(true);
}

void MainWindowState::forward() {
    if (const Conversation* c = selected(); c && operations_)
        operations_->forward(*c);
}

void MainWindowState::print() {
    if (const Conversation* c = selected(); c && operations_)
        operations_->print(*c);
}

void MainWindowState::mute() {
    const Conversation* c = selected();
    // Search results of the found kind cannot be muted from here.
    if (!c || isFound(*c) || !operations_)
        return;
    if (c->muted)
        operations_->unmute(*c);
    else
        operations_->mute(*c);
}

void MainWindowState::snooze() {
    if (const Conversation* c = selected(); c && !c->folder)
        state_->setSnoozeOpen(true);
}

void MainWindowState::tags() {
    if (const Conversation* c = selected(); c && !c->folder)
        state_->setTagsOpen(true);
}

void MainWindowState::newTask() {
    TaskEditorTarget target;
    // A fresh id for each opening tells this editor apart from the one before, even for the same
    // source.
    target.id = QUuid::createUuid();
    if (state_->filter().isView(InboxView::agenda)) {
        // The agenda's day, with no time of day.
        target.due = agendaDate.toLocalTime().date().startOfDay();
    } else if (const Conversation* c = selected()) {
        // The conversation's subject, the conversation and its newest message as the source.
        target = TaskEditorTarget::fromConversation(*c);
    }
    // An editor that is already open is replaced.
    editor_ = std::move(target);
    touch();
}

void MainWindowState::openTask(const QString& taskId) {
    state_->setArea(WorkspaceArea::tasks);
    state_->setTaskId(taskId);
}

void MainWindowState::openInvite(const QString& conversationId) {
    state_->setArea(WorkspaceArea::mail);
    state_->select(conversationId);
}

void MainWindowState::editTask(const QString& taskId) {
    const MailTask* task = model_ ? model_->tasks().task(taskId) : nullptr;
    if (!task)
        return;
    TaskEditorTarget target;
    target.id = QUuid::createUuid();
    // The editor gets its own copy, so it does not depend on the store's task, which may change or
    // go while the editor is open.
    target.task = std::make_shared<const MailTask>(*task);
    editor_ = std::move(target);
    touch();
}

void MainWindowState::openEditor(const QVariant& target) {
    // Reading another type as a target would give a default one and open an empty editor, so
    // anything else is turned away.
    if (target.metaType() != QMetaType::fromType<TaskEditorTarget>())
        return;
    editor_ = target.value<TaskEditorTarget>();
    touch();
}

void MainWindowState::turn(const QString& turn) {
    const Conversation* c = selected();
    if (!c || !operations_)
        return;
    // Stays empty for any text but the three below, which hands the turn back to automatic. The
    // palette's "turn-auto" relies on this by passing an empty text.
    std::optional<Turn> value;
    if (turn == u"mine")
        value = Turn::mine;
    else if (turn == u"theirs")
        value = Turn::theirs;
    else if (turn == u"none")
        value = Turn::none;
    operations_->setTurn(*c, value);
}

void MainWindowState::summarize() {
    // A counter and not a flag, so that asking twice in a row is still seen as a change.
    ++summarizeSignal_;
    touch();
}

// ---- the palette ----

std::vector<PaletteAction> MainWindowState::paletteActions() const {
    // The ids made here are the ones runPaletteAction() compares, so a new entry needs a branch
    // there. The last value is true for the entries that act on the conversation.
    std::vector<PaletteAction> out;
    out.push_back({QStringLiteral("mail-new"), QStringLiteral("Novo e-mail"),
                   QStringLiteral("square.and.pencil"), QStringLiteral("N"), false});
    const Conversation* c = activeCompose_ ? nullptr : selected();
    if (c) {
        // Anything outside the inbox turns the archive entry into its opposite, under the same id
        // and key.
        const bool inbox = inInbox(*c);
        out.push_back({QStringLiteral("archive"),
                       inbox ? QStringLiteral("Arquivar") : QStringLiteral("Voltar para a Caixa"),
                       inbox ? QStringLiteral("archivebox") : QStringLiteral("tray.and.arrow.up"),
                       QStringLiteral("E"), true});
        if (!inTrash(*c))
            out.push_back({QStringLiteral("trash"), QStringLiteral("Mover para a Lixeira"),
                           QStringLiteral("trash"), QStringLiteral("⌫"), true});
        // Both entries act on a sender, so they need a counterpart with an address.
        if (!isFound(*c) && c->counterpartAddress()) {
            out.push_back({QStringLiteral("spam"),
                           QStringLiteral("Denunciar spam"),
                           QStringLiteral("xmark.bin"),
                           {},
                           true});
            out.push_back({QStringLiteral("block"),
                           QStringLiteral("Bloquear remetente"),
                           QStringLiteral("hand.raised"),
                           {},
                           true});
        }
        out.push_back({QStringLiteral("move"), QStringLiteral("Mover para…"), QStringLiteral("folder"),
                       QStringLiteral("V"), true});
        if (!c->folder)
            out.push_back({QStringLiteral("snooze"), QStringLiteral("Adiar…"), QStringLiteral("clock"),
                           QStringLiteral("B"), true});
        out.push_back({QStringLiteral("forward"), QStringLiteral("Encaminhar"),
                       QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("F"), true});
        // A conversation listed from a folder gets neither star nor turn entries, just as it gets
        // no snooze.
        if (!c->folder) {
            out.push_back({QStringLiteral("star"),
                           c->starred ? QStringLiteral("Tirar a estrela") : QStringLiteral("Pôr estrela"),
                           c->starred ? QStringLiteral("star.slash") : QStringLiteral("star"),
                           QStringLiteral("S"), true});
            const QDateTime now = model_ ? model_->tasks().now() : QDateTime::currentDateTime();
            // The turn is worked out for this time. The one that holds now is left out: under
            // Turn::mine the palette offers the other two, and with no current turn it offers all
            // three.
            const std::optional<Turn> current = c->currentTurn(now);
            struct Candidate {
                Turn turn;
                const char* name;
                const char* title;
                const char* symbol;
            };
            for (const Candidate& k :
                 {Candidate{Turn::mine, "mine", "Marcar como Sua vez", "arrowshape.turn.up.left"},
                  Candidate{Turn::theirs, "theirs", "Marcar como Vez deles", "hourglass"},
                  Candidate{Turn::none, "none", "Marcar como nada pendente", "checkmark"}})
                if (current != k.turn)
                    out.push_back({QStringLiteral("turn-") + QLatin1String(k.name),
                                   QString::fromUtf8(k.title),
                                   QLatin1String(k.symbol),
                                   {},
                                   true});
            // Offered only when the conversation stores a turn of its own, as otherwise there is
            // nothing to hand back.
            if (c->turn)
                out.push_back({QStringLiteral("turn-auto"),
                               QStringLiteral("Voltar a vez ao automático"),
                               QStringLiteral("arrow.uturn.backward"),
                               {},
                               true});
        }
    }
    out.push_back({QStringLiteral("settings"), QStringLiteral("Ajustes"), QStringLiteral("gearshape"),
                   QStringLiteral("Ctrl+,"), false});
    out.push_back({QStringLiteral("shortcuts"), QStringLiteral("Atalhos de teclado"),
                   QStringLiteral("keyboard"), QStringLiteral("Ctrl+/"), false});
    return out;
}

QVariantList MainWindowState::paletteList() const {
    QVariantList out;
    for (const auto& a : paletteActions())
        out.append(QVariantMap{{QStringLiteral("id"), a.id},
                               {QStringLiteral("title"), a.title},
                               {QStringLiteral("symbol"), a.symbol},
                               {QStringLiteral("shortcut"), a.shortcut}});
    return out;
}

void MainWindowState::runPaletteAction(const QString& id) {
    // Looked up anew, as the selection may have changed since the list was made. The ids that need
    // no conversation are tested first; past the check for null the rest may use it. A turn id
    // loses its first five characters, so "turn-mine" becomes "mine", while "turn-auto" passes an
    // empty text.
    const Conversation* c = activeCompose_ ? nullptr : selected();
    if (id == u"mail-new")
        newMail();
    else if (id == u"settings") {
        if (operations_)
            operations_->openSettings();
    } else if (id == u"shortcuts")
        shortcuts();
    else if (!c)
        return;
    else if (id == u"archive")
        archive();
    else if (id == u"trash")
        trash();
    else if (id == u"spam") {
        if (operations_)
            operations_->moveToSpam(*state_, *c);
    } else if (id == u"block") {
        if (operations_)
            operations_->blockSender(*c);
    } else if (id == u"move")
        state_->setMoveOpen(true);
    else if (id == u"snooze")
        state_->setSnoozeOpen(true);
    else if (id == u"forward")
        forward();
    else if (id == u"star")
        star();
    else if (id.startsWith(QLatin1String("turn-")))
        turn(id == u"turn-auto" ? QString() : id.mid(5));
}

} // namespace corvella::app
