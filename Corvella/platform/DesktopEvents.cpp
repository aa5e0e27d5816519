/*
 * Turns signals from logind, the application's screens and Qt's accessibility into the four
 * signals of DesktopEvents. The constructor makes all the connections; the screen and
 * accessibility parts need a QGuiApplication to exist by then. The signals carry no details, so a
 * listener asks screens or screenReaderActive for the new state. The two functions at the end
 * choose Qt's platform and share nothing with the class.
 */
#include "platform/DesktopEvents.h"

#include <QAccessible>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>

namespace corvella::app {

// Qt calls this observer through a plain pointer. The new state is not passed on; listeners read
// screenReaderActive.
struct LinuxDesktopEvents::Observer : QAccessible::ActivationObserver {
    explicit Observer(LinuxDesktopEvents* owner) : owner(owner) {}
    void accessibilityActiveChanged(bool) override { Q_EMIT owner->screenReaderChanged(); }
    LinuxDesktopEvents* owner;
};

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
} // namespace

LinuxDesktopEvents::LinuxDesktopEvents(QObject* parent) : DesktopEvents(parent) {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(login1, QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                       this, SLOT(prepareForSleep(bool)));
        // logind answers for the caller's own session at this path.
        system.connect(login1, QStringLiteral("/org/freedesktop/login1/session/auto"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                       this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A screen added later needs its own geometry connections, made before listeners hear of
        // it.
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            watchScreen(s);
            Q_EMIT screensChanged();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &DesktopEvents::screensChanged);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &DesktopEvents::screensChanged);
        for (QScreen* s : QGuiApplication::screens())
            watchScreen(s);
        observer_ = new Observer(this);
        QAccessible::installActivationObserver(observer_);
    }
}

LinuxDesktopEvents::~LinuxDesktopEvents() {
    if (observer_) {
        // Unregistered before it is deleted, or Qt would keep a pointer to a dead observer.
        QAccessible::removeActivationObserver(observer_);
        delete observer_;
    }
}

void LinuxDesktopEvents::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &DesktopEvents::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &DesktopEvents::screensChanged);
}

// logind sends true just before the machine sleeps and false after it wakes.
void LinuxDesktopEvents::prepareForSleep(bool going) {
    if (going)
        Q_EMIT sleeping();
    else
        Q_EMIT awake();
}

// PropertiesChanged reports several properties, so a change without "Active" is dropped. Sleep and
// session changes use the same two signals and no state is kept: a session that goes inactive
// before the machine sleeps gives sleeping twice.
void LinuxDesktopEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList&) {
    if (interface != u"org.freedesktop.login1.Session" || !changed.contains(QStringLiteral("Active")))
        return;
    if (changed.value(QStringLiteral("Active")).toBool())
        Q_EMIT awake();
    else
        Q_EMIT sleeping();
}

// QCursor needs a GUI application; without one the answer is the point (0, 0).
QPoint LinuxDesktopEvents::pointer() const {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QCursor::pos() : QPoint();
}

bool LinuxDesktopEvents::screenReaderActive() const {
    return QAccessible::isActive();
}

std::vector<PanelScreen> LinuxDesktopEvents::screens() const {
    std::vector<PanelScreen> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens())
        list.push_back({s->name(), s->geometry(), s->availableGeometry(), s == primary});
    return list;
}

// With nothing chosen and display ":0" the result is "xcb"; with "wayland" chosen it stays
// "wayland"; with both empty it stays empty.
QByteArray x11PlatformChoice(const QByteArray& current, const QByteArray& display) {
    if (!current.isEmpty() || display.isEmpty())
        return current;
    return QByteArrayLiteral("xcb");
}

void preferX11Platform() {
    // qgetenv gives an empty value for an unset variable and for an empty one, so both count as no
    // choice.
    const QByteArray current = qgetenv("QT_QPA_PLATFORM");
    const QByteArray chosen = x11PlatformChoice(current, qgetenv("DISPLAY"));
    if (chosen != current)
        qputenv("QT_QPA_PLATFORM", chosen);
}

} // namespace corvella::app
