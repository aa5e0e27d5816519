/*
 * Feeds the tray's small window and draws the tray icon. MenuBarModel works out its lists and
 * counts from the application model at each read, and its single changed signal makes QML read
 * every property again. The hand-overs to the main window hide the popup, leave a navigation or
 * open request in the application model and then show the window, in that order. TrayIcon owns the
 * MenuBarModel, passes its callbacks on, builds the popup at the first click and repaints the icon
 * when the unread count moves.
 */
#include "shell/MenuBar.h"

#include "model/AppModel.h"
#include "model/assistant/TurnLists.h"
#include "model/mail/FolderSuggestions.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QSystemTrayIcon>

namespace corvella::app {

namespace {

// Keys are plain ASCII and compared as Latin-1; the two texts hold accents and typographic quotes,
// so they must go through fromUtf8.
struct Text {
    const char* key;
    const char* portuguese;
    const char* english;
};

// Every text of the window, with its English twin.
constexpr Text textTable[] = {
    {"header", "Corvella", "Corvella"},
    {"assistantTip", "Abrir assistente", "Open assistant"},
    {"newMailTip", "Novo e-mail", "New email"},
    {"empty", "Abra o Corvella para conectar suas contas.", "Open Corvella to connect your accounts."},
    {"openApp", "Abrir Corvella", "Open Corvella"},
    {"options", "Opções", "Options"},
    {"settings", "Ajustes…", "Settings…"},
    {"quit", "Sair do Corvella", "Quit Corvella"},
    {"myDayTitle", "O que precisa de mim hoje?", "What needs me today?"},
    {"myDaySubtitle", "Prazos, tarefas e retornos", "Deadlines, tasks and follow-ups"},
    {"myDayQuestion", "Meu dia", "My day"},
    {"picker", "Pendências", "Follow-ups"},
    {"mine", "Sua vez · ", "Your turn · "},
    {"theirs", "Vez deles · ", "Their turn · "},
    {"emptyList", "Nenhuma conversa indicada nesta visão da caixa.",
     "No conversations indicated in this inbox view."},
    {"viewAllBefore", "Ver todas as ", "View all "},
    {"viewAllAfter", " conversas", " conversations"},
    {"unread", "Não lida", "Unread"},
    {"suggestions", "Guardar em pastas", "File into folders"},
    {"moveBefore", "Mover para “", "Move to “"},
    {"moveAfter", "”", "”"},
    {"openConversation", "Abrir conversa", "Open conversation"},
    {"notNow", "Agora não", "Not now"},
    {"askAssistant", "Consultar o assistente", "Ask the assistant"},
};

// Caps rows() and the height; viewAllText() offers the whole list only above this number.
constexpr int shownRows = 6;
constexpr int shownSuggestions = 5;

// The platform's clock wins when there is one, so whoever supplies it decides what "now" means for
// turns and suggestions.
QDateTime nowOf(const AppModel& model) {
    return model.platform().clock ? model.platform().clock->now() : QDateTime::currentDateTime();
}

} // namespace

// Takes the instance registered at this moment. With none, model_ stays null, the getters give
// empty values and nothing is connected, so an instance set later does not reach this object.
MenuBarModel::MenuBarModel(QObject* parent) : QObject(parent), model_(AppModelType::instance()) {
    wire();
}

MenuBarModel::MenuBarModel(AppModel& model, QLocale locale, QObject* parent)
    : QObject(parent), model_(&model), locale_(std::move(locale)) {
    wire();
}

// The task store's time is watched too, because the waiting labels in rows() depend on it and can
// change while the conversations stay the same.
void MenuBarModel::wire() {
    if (!model_)
        return;
    connect(model_, &AppModel::conversationsChanged, this, &MenuBarModel::changed);
    connect(model_, &AppModel::snapshotChanged, this, &MenuBarModel::changed);
    connect(&model_->tasks(), &TaskStore::nowChanged, this, &MenuBarModel::changed);
}

// 0 is the user's turn, any other value the other side's. An unchanged value emits nothing, which
// spares QML a needless reread of every property.
void MenuBarModel::setSelected(int selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    Q_EMIT changed();
}

bool MenuBarModel::english() const {
    // The language alone: en-US and en-GB alike.
    return locale_.language() == QLocale::English;
}

// An unknown key gives a null string.
QString MenuBarModel::text(const QString& key) const {
    for (const Text& t : textTable)
        if (key == QLatin1String(t.key))
            return QString::fromUtf8(english() ? t.english : t.portuguese);
    return {};
}

QVariantMap MenuBarModel::texts() const {
    QVariantMap map;
    for (const Text& t : textTable)
        map.insert(QLatin1String(t.key), QString::fromUtf8(english() ? t.english : t.portuguese));
    return map;
}

// Also false while the model has no snapshot yet.
bool MenuBarModel::hasAccounts() const {
    return model_ && model_->snapshotValue() && !model_->snapshotValue()->accounts.empty();
}

namespace {
// Keeps the conversations whose account is in the snapshot: with accounts a and b, one of account
// c is dropped. Without a snapshot the set is empty, and so is the result.
std::vector<Conversation> windowConversations(const AppModel& model) {
    QSet<QString> accounts;
    if (model.snapshotValue())
        for (const auto& a : model.snapshotValue()->accounts)
            accounts.insert(a.id);
    std::vector<Conversation> out;
    for (const auto& c : model.conversationValues())
        if (accounts.contains(c.accountId))
            out.push_back(c);
    return out;
}

// Counts the whole selection, not the shown part: with 8 matches the tab says 8 while rows() gives
// 6.
int countOf(const AppModel& model, TurnQuery query) {
    const auto list = windowConversations(model);
    return int(selectConversations(list, query, std::nullopt, nowOf(model)).size());
}
} // namespace

int MenuBarModel::mineCount() const {
    return model_ ? countOf(*model_, TurnQuery::mine) : 0;
}

int MenuBarModel::theirsCount() const {
    return model_ ? countOf(*model_, TurnQuery::theirs) : 0;
}

QVariantList MenuBarModel::rows() const {
    QVariantList out;
    if (!model_)
        return out;
    const QDateTime now = nowOf(*model_);
    // Waiting labels follow the task store's time once it is valid; the choice of conversations
    // below uses the clock.
    const QDateTime taskNow = model_->tasks().now().isValid() ? model_->tasks().now() : now;
    // selectConversations hands back pointers, so the list is kept in a local that lives as long
    // as they are used.
    const auto list = windowConversations(*model_);
    const auto shownList =
        selectConversations(list, selected_ == 0 ? TurnQuery::mine : TurnQuery::theirs, std::nullopt, now);
    for (size_t i = 0; i < shownList.size() && i < size_t(shownRows); ++i) {
        const Conversation& c = *shownList[i];
        const auto account = model_->mailAccount(c.accountId);
        // A waiting label takes precedence as the row's detail; without one, the row tells where
        // the turn comes from, in the window's language.
        const auto waiting = c.waitingLabel(taskNow);
        out.append(QVariantMap{
            {QStringLiteral("id"), c.id},
            {QStringLiteral("title"), c.title},
            {QStringLiteral("subject"), c.subject},
            {QStringLiteral("account"), account ? account->name : QString()},
            {QStringLiteral("detail"), waiting ? *waiting : turnSourceLabel(turnSource(c, now), english())},
            {QStringLiteral("unread"), c.unread >= 1},
        });
    }
    return out;
}

QVariantList MenuBarModel::suggestions() const {
    QVariantList out;
    if (!model_)
        return out;
    const QDateTime now = nowOf(*model_);
    for (const Conversation* c : model_->folderSuggestions()) {
        // The limit counts rows already added, not conversations visited, so one skipped below
        // does not use up a place.
        if (out.size() >= shownSuggestions)
            break;
        const auto s = folderSuggestion(*c, now);
        if (!s)
            continue;
        // For the subject "Fatura" and the folder "Contas", title is "Fatura → Contas" and move is
        // "Mover para “Contas”" in Portuguese.
        out.append(QVariantMap{
            {QStringLiteral("id"), c->id},
            {QStringLiteral("title"), c->subject + QStringLiteral(" → ") + s->hint.title},
            {QStringLiteral("move"),
             text(QStringLiteral("moveBefore")) + s->hint.title + text(QStringLiteral("moveAfter"))},
        });
    }
    return out;
}

// Each row takes 94 and the suggestions 100, held between 90 and 310. Two rows with suggestions
// give 288; three with them would give 382 and are cut to 310; nothing at all still gives 90.
int MenuBarModel::scrollHeightFor(int rows, bool suggestions) {
    const int height = std::min(rows, shownRows) * 94 + (suggestions ? 100 : 0);
    return std::clamp(height, 90, 310);
}

int MenuBarModel::scrollHeight() const {
    const int rowCount = int(rows().size());
    return scrollHeightFor(rowCount, model_ && !model_->folderSuggestions().empty());
}

// Empty up to six conversations, since the window already shows them all; seven give "Ver todas as
// 7 conversas".
QString MenuBarModel::viewAllText() const {
    const int length = selected_ == 0 ? mineCount() : theirsCount();
    if (length <= shownRows)
        return {};
    return text(QStringLiteral("viewAllBefore")) + QString::number(length) +
           text(QStringLiteral("viewAllAfter"));
}

// Counts conversations, not messages: one with five unread messages adds 1. Unlike the window's
// counts, this does not filter by the snapshot's accounts.
int MenuBarModel::unreadTurns(const AppModel& model) {
    const QDateTime now = nowOf(model);
    int count = 0;
    for (const auto& c : model.conversationValues())
        if (c.isInInbox(now) && c.currentTurn(now) == Turn::mine && c.unread > 0)
            ++count;
    return count;
}

// ---- hand-overs ----

void MenuBarModel::close() {
    if (dismiss)
        dismiss();
}

// view is the number of an InboxView. The open request is cleared first, so a conversation asked
// for earlier does not compete with the chosen view.
void MenuBarModel::openMainWindow(int view) {
    close();
    model_->setOpenRequest(std::nullopt);
    model_->setNavigationRequest(InboxView(view));
    model_->showMainWindow();
}

void MenuBarModel::openAssistant() {
    openMainWindow(int(InboxView::assistant));
}

void MenuBarModel::newMail() {
    close();
    const QVariant account = model_->composeAccountValue();
    ComposeSeed seed;
    // An invalid account value leaves the seed without an account instead of giving it an empty
    // id.
    seed.accountId = account.isValid() ? std::optional(account.toString()) : std::nullopt;
    model_->compose(seed);
}

void MenuBarModel::myDay() {
    // All accounts, then the day's overview asked in the window's language.
    model_->assistant().setAccountId(std::nullopt);
    // Submitted before the navigation request, so the question is already with the assistant when
    // its view is asked for.
    model_->assistant().submit(text(QStringLiteral("myDayQuestion")), AssistantQuery::today(), *model_, false,
                               {});
    close();
    model_->setOpenRequest(std::nullopt);
    model_->setNavigationRequest(InboxView::assistant);
    model_->showMainWindow();
}

// The reverse of openMainWindow: the navigation request is cleared and the conversation's id set,
// so just one of the two is pending.
void MenuBarModel::openRow(const QString& id) {
    close();
    model_->setNavigationRequest(std::nullopt);
    model_->setOpenRequest(id);
    model_->showMainWindow();
}

void MenuBarModel::viewAll() {
    openMainWindow(int(selected_ == 0 ? InboxView::yourTurn : InboxView::theirTurn));
}

// QML holds only the id, so the conversation is looked up again; if it has left the model in the
// meantime, nothing happens. The popup stays open.
void MenuBarModel::suggestionMove(const QString& id) {
    for (const auto& c : model_->conversationValues())
        if (c.id == id) {
            model_->acceptFolderSuggestion(c);
            // Leaves the loop at once, so it does not walk on through a list that the call may
            // have changed.
            return;
        }
}

void MenuBarModel::suggestionOpen(const QString& id) {
    close();
    model_->setOpenRequest(id);
    model_->showMainWindow();
}

void MenuBarModel::suggestionNotNow(const QString& id) {
    for (const auto& c : model_->conversationValues())
        if (c.id == id) {
            model_->dismissFolderSuggestion(c);
            return;
        }
}

void MenuBarModel::openApp() {
    openMainWindow(int(InboxView::inbox));
}

void MenuBarModel::settings() {
    close();
    if (openSettings)
        openSettings();
}

void MenuBarModel::quitApp() {
    if (quit)
        quit();
}

// ---- the tray icon ----

TrayIcon::TrayIcon(AppModel& model, QQmlEngine& engine, UserDefaults* defaults, QObject* parent)
    : QObject(parent), model_(model), engine_(engine), defaults_(defaults),
      content_(new MenuBarModel(model, QLocale::system(), this)) {
    content_->dismiss = [this] {
        if (popup_)
            popup_->hide();
    };
    // These lambdas read TrayIcon's own callbacks when they run, so openSettings and quit can be
    // assigned after construction.
    content_->openSettings = [this] {
        if (openSettings)
            openSettings();
    };
    content_->quit = [this] {
        if (quit)
            quit();
    };
    connect(&model_, &AppModel::conversationsChanged, this, &TrayIcon::redraw);
    // Without defaults there is no setting to watch, and follow() treats the icon as wanted.
    if (defaults_)
        connect(defaults_, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == QLatin1String("menuBar"))
                follow();
        });
    follow();
}

TrayIcon::~TrayIcon() {
    // The popup is created without a parent, so it is deleted here. This happens before the
    // QObject base deletes content_, which the window's bindings read. Before the first click the
    // pointer is null and the delete does nothing.
    delete popup_;
}

bool TrayIcon::isShown() const {
    return icon_ && icon_->isVisible();
}

QIcon TrayIcon::icon() const {
    return icon_ ? icon_->icon() : QIcon();
}

void TrayIcon::follow() {
    const bool wanted = (!defaults_ || defaults_->flag(QStringLiteral("menuBar"), true)) &&
                        QSystemTrayIcon::isSystemTrayAvailable();
    // The icon is hidden, not destroyed, so turning the setting back on reuses it and its
    // connection.
    if (!wanted) {
        if (icon_)
            icon_->hide();
        if (popup_)
            popup_->hide();
        return;
    }
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setToolTip(QStringLiteral("Corvella"));
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                togglePopup();
        });
    }
    // No count is -1, so redraw() is sure to paint, and the icon has its picture before it is
    // shown.
    drawn_ = -1;
    redraw();
    icon_->show();
}

// Runs at every change of the conversations; comparing with the drawn count avoids painting the
// same picture again.
void TrayIcon::redraw() {
    if (!icon_)
        return;
    const int count = MenuBarModel::unreadTurns(model_);
    if (count == drawn_)
        return;
    drawn_ = count;
    icon_->setIcon(iconFor(count));
}

QIcon TrayIcon::iconFor(int count) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // "envelope": a rounded body with its flap.
    const QRectF body(6, 14, 52, 36);
    p.setPen(QPen(QColor(0x44, 0x44, 0x48), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 5, 5);
    QPainterPath flap;
    // On this body the flap runs from (9, 17) down to (32, 34) and up to (55, 17).
    flap.moveTo(body.topLeft() + QPointF(3, 3));
    flap.lineTo(body.center().x(), body.center().y() + 2);
    flap.lineTo(body.topRight() + QPointF(-3, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    if (count > 0) {
        // "envelope.badge.fill": a filled badge with the count.
        const QRectF badge(30, 0, 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd9, 0x30, 0x25));
        p.drawEllipse(badge);
        QFont font;
        font.setBold(true);
        // Three digits or more need the smaller type to fit the badge: 99 is drawn at 22, 100 at
        // 14, and from 1000 on the text is "999+".
        font.setPixelSize(count > 99 ? 14 : 22);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, count > 999 ? QStringLiteral("999+") : QString::number(count));
    }
    // Painting must end before the pixmap is handed to the icon, as the painter itself lives until
    // the function returns.
    p.end();
    return QIcon(pixmap);
}

void TrayIcon::togglePopup() {
    if (!popup_) {
        QQmlComponent component(&engine_, QStringLiteral("qrc:/Corvella/MenuBarContent.qml"));
        // Passed as an initial property so that content is already set when the window's bindings
        // are first evaluated.
        QObject* made = component.createWithInitialProperties(
            {{QStringLiteral("content"), QVariant::fromValue(content_)}});
        popup_ = qobject_cast<QQuickWindow*>(made);
        // Reached when the component fails to load or its root is not a window. popup_ stays null,
        // so the next click tries again.
        if (!popup_) {
            qWarning("tray window: %s", qPrintable(component.errorString()));
            delete made;
            return;
        }
        // Closes when it loses focus, like a menu.
        connect(popup_, &QQuickWindow::activeChanged, this, [this] {
            if (popup_ && !popup_->isActive() && popup_->isVisible())
                popup_->hide();
        });
    }
    if (popup_->isVisible()) {
        popup_->hide();
        return;
    }
    // Beside the icon: below it when the tray is at the top of the screen, above it otherwise.
    const QRect at = icon_ ? icon_->geometry() : QRect();
    QScreen* screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // On a free area of 1920 by 1080, with a popup 360 wide and a 24-pixel icon at (1800, 0), x is
    // 1811 - 180 = 1631 and y is 23 + 4 = 27; the clamp below then pulls x back to 1559.
    int x = at.isValid() ? at.center().x() - popup_->width() / 2 : area.right() - popup_->width();
    int y = at.isValid() && at.center().y() < area.center().y() ? at.bottom() + 4
                                                                : area.bottom() - popup_->height();
    // Replaces y for an icon in the lower half: with its top at 1050 and a popup 400 high, y is
    // 646.
    if (at.isValid() && at.center().y() >= area.center().y())
        y = at.top() - popup_->height() - 4;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a popup larger than the area starts at its left or top edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - popup_->width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - popup_->height()));
    popup_->setPosition(x, y);
    popup_->show();
    // The popup closes by losing activation, so it has to gain it first.
    popup_->requestActivate();
}

} // namespace corvella::app
