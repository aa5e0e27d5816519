#include "components/Appearance.h"

#include "platform/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQuickWindow>

namespace corvella::app {

namespace {
// Text is drawn with the desktop's hinted glyphs rather than Qt Quick's scalable distance-field
// ones: sharper at the fixed sizes a desktop window shows, and cheaper to draw, which matters under
// a software OpenGL (llvmpipe), where the distance-field shader took about a quarter of each frame
// of a scrolling list. Set as the application object is made, before any window or text item, in
// every program that shows these views, so tests and benchmarks draw as the product does.
void drawTextWithDesktopGlyphs() {
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}
Q_COREAPP_STARTUP_FUNCTION(drawTextWithDesktopGlyphs)

QPointer<UserDefaults> theDefaults;
QPointer<Appearance> theInstance;
std::optional<bool> systemOverride;

// The roles of a Qt Quick palette by the names QML gives them.
struct PaletteRole {
    const char* name;
    QPalette::ColorRole role;
};
constexpr PaletteRole paletteRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"brightText", QPalette::BrightText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"placeholderText", QPalette::PlaceholderText},
    {"toolTipBase", QPalette::ToolTipBase},
    {"toolTipText", QPalette::ToolTipText},
    {"link", QPalette::Link},
};

// Writes the colours into the root's palette (an Item's or a Window's): every role, then the texts
// of disabled controls, faded to the secondary colour so they read as off on either background.
void paint(QObject* root, const QPalette& colours) {
    auto* palette = root->property("palette").value<QObject*>();
    if (!palette)
        return;
    for (const PaletteRole& r : paletteRoles)
        palette->setProperty(r.name, colours.color(QPalette::Active, r.role));
    if (auto* disabled = palette->property("disabled").value<QObject*>())
        for (const char* name : {"text", "windowText", "buttonText"})
            disabled->setProperty(name, colours.color(QPalette::Active, QPalette::PlaceholderText));
}
} // namespace

Appearance::Appearance(Made, QObject* parent) : QObject(parent) {}

Appearance* Appearance::instance() {
    if (!theInstance)
        theInstance = new Appearance(Made{}, QCoreApplication::instance());
    return theInstance;
}

Appearance* Appearance::create(QQmlEngine*, QJSEngine*) {
    Appearance* a = instance();
    QJSEngine::setObjectOwnership(a, QJSEngine::CppOwnership);
    return a;
}

void Appearance::setDefaults(UserDefaults* defaults) {
    theDefaults = defaults;
}

void Appearance::setSystemDark(std::optional<bool> dark) {
    systemOverride = dark;
}

QString Appearance::choice() const {
    return theDefaults ? theDefaults->value(QStringLiteral("appearance")).toString() : QString();
}

void Appearance::setChoice(const QString& choice) {
    const QString before = this->choice();
    const bool wasDark = dark_;
    if (theDefaults)
        theDefaults->setValue(QStringLiteral("appearance"), choice);
    applyAppearance();
    // The choice is shown for itself (the general tab's picker and footer), not only through the
    // colours: "light" chosen while the system is light changes no colour, yet must be told.
    if (dark_ == wasDark && this->choice() != before)
        Q_EMIT changed();
}

bool Appearance::systemDark() const {
    if (systemOverride)
        return *systemOverride;
    // 1 is "prefer dark"; 0 (no preference) and 2 (prefer light) are light.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QVariant v = reply.arguments().first();
    // The value comes wrapped in one or two variants.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt() == 1;
}

void Appearance::applyAppearance() {
    const QString c = choice();
    bool dark = dark_;
    if (c == u"system")
        dark = systemDark();
    else if (c == u"light")
        dark = false;
    else if (c == u"dark")
        dark = true;
    else
        return;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setPalette(palette(dark));
    if (dark == dark_)
        return;
    dark_ = dark;
    Q_EMIT changed();
}

void Appearance::follow(QObject* root) {
    if (!root)
        return;
    paint(root, palette(dark_));
    // The root is the connection's context: it ends with the root.
    connect(this, &Appearance::changed, root, [this, root] { paint(root, palette(dark_)); });
}

namespace {

QPalette makePalette(bool dark) {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QColor c) {
        p.setColor(QPalette::All, role, c);
    };
    if (dark) {
        set(QPalette::Window, QColor(0x1e, 0x1f, 0x22));
        set(QPalette::Base, QColor(0x28, 0x29, 0x2d));
        set(QPalette::AlternateBase, QColor(0x2f, 0x30, 0x35));
        set(QPalette::WindowText, QColor(0xec, 0xec, 0xee));
        set(QPalette::Text, QColor(0xec, 0xec, 0xee));
        set(QPalette::ButtonText, QColor(0xec, 0xec, 0xee));
        set(QPalette::Button, QColor(0x34, 0x35, 0x3a));
        set(QPalette::PlaceholderText, QColor(0x9a, 0x9b, 0xa3));
        set(QPalette::Highlight, QColor(0x4c, 0x8d, 0xf6));
        set(QPalette::HighlightedText, Qt::white);
        set(QPalette::Mid, QColor(0x3c, 0x3d, 0x43));
        set(QPalette::Light, QColor(0x45, 0x46, 0x4c));
        set(QPalette::Midlight, QColor(0x3f, 0x40, 0x46));
        set(QPalette::Dark, QColor(0x15, 0x15, 0x18));
        set(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0c));
        set(QPalette::BrightText, Qt::white);
        set(QPalette::Link, QColor(0x4c, 0x8d, 0xf6));
        set(QPalette::ToolTipBase, QColor(0x34, 0x35, 0x3a));
        set(QPalette::ToolTipText, QColor(0xec, 0xec, 0xee));
    } else {
        set(QPalette::Window, QColor(0xf5, 0xf5, 0xf7));
        set(QPalette::Base, Qt::white);
        set(QPalette::AlternateBase, QColor(0xef, 0xef, 0xf2));
        set(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
        set(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
        set(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
        set(QPalette::Button, QColor(0xe8, 0xe8, 0xec));
        set(QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x73));
        set(QPalette::Highlight, QColor(0x1f, 0x6f, 0xeb));
        set(QPalette::HighlightedText, Qt::white);
        set(QPalette::Mid, QColor(0xd6, 0xd6, 0xdb));
        set(QPalette::Light, Qt::white);
        set(QPalette::Midlight, QColor(0xe6, 0xe6, 0xea));
        set(QPalette::Dark, QColor(0xa0, 0xa0, 0xa6));
        set(QPalette::Shadow, QColor(0x6e, 0x6e, 0x73));
        set(QPalette::BrightText, Qt::white);
        set(QPalette::Link, QColor(0x1f, 0x6f, 0xeb));
        set(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe8));
        set(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f));
    }
    return p;
}

} // namespace

// Every colour a binding reads goes through here (a conversation of fifty cards reads about a
// thousand): the two palettes are made once, not once per read.
QPalette Appearance::palette(bool dark) {
    static const QPalette light = makePalette(false);
    static const QPalette darkPalette = makePalette(true);
    return dark ? darkPalette : light;
}

QColor Appearance::focusRingColor(bool dark) {
    return dark ? QColor(0x8a, 0xb4, 0xf8) : QColor(0x0a, 0x5c, 0xd6);
}

} // namespace corvella::app
