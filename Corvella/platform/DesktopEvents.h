#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

class QScreen;

// What the desktop tells a floating window: the machine going to sleep and waking, the user's
// session becoming inactive and active again, screens coming, going and changing, a screen reader
// starting or stopping; and where the pointer is.
namespace corvella::app {

// One screen: its whole geometry and the part free of panels and docks (y grows downwards).
struct PanelScreen {
    QString name;
    QRect full;
    QRect usable;
    bool primary = false;
};

class DesktopEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QPoint pointer() const = 0;
    virtual bool screenReaderActive() const = 0;
    virtual std::vector<PanelScreen> screens() const = 0;

signals:
    // Sleep or an inactive session, and their end.
    void sleeping();
    void awake();
    void screensChanged();
    void screenReaderChanged();
};

// logind's PrepareForSleep and its session's Active property on the system bus (no events and no
// error without them), the application's screens and Qt's accessibility activation.
class LinuxDesktopEvents : public DesktopEvents {
    Q_OBJECT
public:
    explicit LinuxDesktopEvents(QObject* parent = nullptr);
    ~LinuxDesktopEvents() override;
    QPoint pointer() const override;
    bool screenReaderActive() const override;
    std::vector<PanelScreen> screens() const override;

private Q_SLOTS:
    void prepareForSleep(bool going);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);

private:
    void watchScreen(QScreen* screen);
    struct Observer;
    Observer* observer_ = nullptr;
};

// Qt's platform for a session with an X display: "xcb" when QT_QPA_PLATFORM is unset and DISPLAY is
// set, so that floating windows can place themselves and stay above (on Wayland through XWayland);
// a value the user set wins, and without DISPLAY nothing is chosen.
QByteArray x11PlatformChoice(const QByteArray& current, const QByteArray& display);
// Sets QT_QPA_PLATFORM by that choice; call before the application object exists.
void preferX11Platform();

// Events sent by hand, a settable pointer, screens and screen reader.
class FakeDesktopEvents : public DesktopEvents {
    Q_OBJECT
public:
    using DesktopEvents::DesktopEvents;
    QPoint pointer() const override { return pointerAt; }
    bool screenReaderActive() const override { return reader; }
    std::vector<PanelScreen> screens() const override { return screenList; }
    QPoint pointerAt;
    bool reader = false;
    std::vector<PanelScreen> screenList{
        {QStringLiteral("one"), QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900), true}};
};

} // namespace corvella::app
