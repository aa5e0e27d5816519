/*
 * Hosts the panel's QML window and adapts it to the desktop. The constructor loads the window
 * hidden or shown as the QML says; present then prepares the native window once, before handing
 * the frame to QML. If loading fails, window_ stays null and the other methods do nothing or
 * return empty values. maker ties creation to a living engine and reads the motion setting for
 * each panel.
 */
#include "turns/TurnPanelWindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <xcb/xcb.h>

namespace corvella::app {

TurnPanelWindow::TurnPanelWindow(QQmlEngine& engine, TurnAlertController& controller, bool reduceMotion) {
    QQmlComponent component(&engine, QStringLiteral("qrc:/Corvella/TurnPanel.qml"));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(&controller)},
         {QStringLiteral("reduceMotion"), reduceMotion}});
    // A root object that is not a QQuickWindow casts to null and is deleted below, as nothing else
    // would hold it; deleting null is harmless when creation itself failed.
    window_ = qobject_cast<QQuickWindow*>(made);
    if (!window_) {
        qWarning() << component.errorString();
        delete made;
    }
}

// The QPointer is null if the window was already destroyed elsewhere, so it is not deleted twice.
TurnPanelWindow::~TurnPanelWindow() {
    delete window_.data();
}

namespace {

// Waits for the X server's reply. The 0 asks for the atom to be created if it does not exist; a
// failed request gives XCB_ATOM_NONE. The reply is malloc'd by xcb and must be freed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

} // namespace

void TurnPanelWindow::prepareFirstMap() {
    if (mapped_ || !window_)
        return;
    // Set before the platform check, so the preparation is not tried again off X11 either.
    mapped_ = true;
    // Mapped without taking focus from whatever the user works in.
    window_->setProperty("_q_showWithoutActivating", true);
    // Creates the native window without showing it, so the properties below can be set on its id
    // before it is mapped. Window managers read them at mapping; later changes would have to be
    // requested by client message.
    window_->create();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return; // not on X11: a plain frameless window the compositor places
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(window_->winId());
    // Every desktop, and out of the taskbar and the pager.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Appended rather than replaced, to keep the states already on the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    // xcb queues requests; this sends them before present goes on to QML.
    xcb_flush(c);
}

void TurnPanelWindow::present(const QRect& frame) {
    if (!window_)
        return;
    prepareFirstMap();
    // The arguments are QVariant because untyped parameters of a QML function have that type;
    // plain ints would not match its signature.
    QMetaObject::invokeMethod(window_, "present", Q_ARG(QVariant, frame.x()), Q_ARG(QVariant, frame.y()),
                              Q_ARG(QVariant, frame.width()), Q_ARG(QVariant, frame.height()));
}

void TurnPanelWindow::hide() {
    if (window_)
        window_->hide();
}

bool TurnPanelWindow::isVisible() const {
    return window_ && window_->isVisible();
}

QRect TurnPanelWindow::frame() const {
    return window_ ? window_->geometry() : QRect();
}

void TurnPanelWindow::activate() {
    if (!window_)
        return;
    // The composer types into the panel: it may take focus now.
    window_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    // Requested after the flag is cleared, since a window that refuses focus cannot be activated.
    // The flag is not set again here, so later presents keep it cleared.
    window_->requestActivate();
}

std::function<std::unique_ptr<TurnPanel>(TurnAlertController&)> TurnPanelWindow::maker(QQmlEngine& engine) {
    // The returned function may outlive the engine; it then returns null instead of a panel.
    QPointer<QQmlEngine> guard(&engine);
    return [guard](TurnAlertController& controller) -> std::unique_ptr<TurnPanel> {
        if (!guard)
            return nullptr;
        return std::make_unique<TurnPanelWindow>(*guard, controller, desktopReducesMotion());
    };
}

bool TurnPanelWindow::desktopReducesMotion() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Blocks the calling thread for up to 500 ms; an error, a timeout or an empty reply counts as
    // motion allowed.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QVariant v = reply.arguments().front();
    // The portal's Read can wrap the value in more than one variant, so they are peeled off until
    // a plain value is left.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    // Only a real boolean false reduces motion: false gives true, while true or a value of another
    // type gives false.
    return v.typeId() == QMetaType::Bool && !v.toBool();
}

} // namespace corvella::app
