#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>

// Which frames on screen show the reading view as it stands since it was made or last restarted
// (another conversation came). The window's render thread synchronizes a frame from the items,
// renders it and swaps it a while later: a frame that was synchronized before the view's cards were
// made, one still in flight when a row is clicked, reaches the screen after the click and shows
// the old state. Counted as the view's first frame, it would let the cards below the window and
// the pointer areas be made before the frame that shows the cards, and that frame would wait for
// them. So a frame counts once it is swapped only if it was synchronized after the last restart.
//
// The render thread's two steps come through `synchronized()` (the GUI thread is blocked while a
// frame is synchronized, so the restart it reads is the one the frame shows) and `swapped()`; the
// count itself runs on the GUI thread.
namespace corvella::app {

class DrawnFrames : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)

public:
    explicit DrawnFrames(QObject* parent = nullptr);
    ~DrawnFrames() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    // A frame synchronized since the last restart is on screen.
    bool drawn() const { return drawn_; }

    // What the view shows changed as a whole: frames synchronized before now no longer count.
    Q_INVOKABLE void restart();

    // A frame was synchronized from the items (render thread, the GUI thread blocked), and the frame
    // synchronized last is on screen (render thread, or the GUI thread where the window renders there).
    // The window's signals call these; a test plays a frame's steps with them.
    void synchronized();
    void swapped();

signals:
    void windowChanged();
    void drawnChanged();
    // A frame synchronized since the last restart is on screen: sent on the GUI thread, once for each.
    void frameDrawn();

private:
    // Shared with the window's connections, which run on the render thread and may outlive this
    // object's last frame: the restart count and the one the last synchronized frame showed.
    struct Frames {
        std::atomic<quint64> restarts{0};
        // The restarts the last synchronized frame showed; none before the first.
        std::atomic<quint64> synchronizedAt{none};
        // Read and written on the GUI thread alone; null once this object is gone.
        DrawnFrames* owner = nullptr;
        static constexpr quint64 none = ~quint64(0);
    };
    // Where the render thread reports a frame on screen: the GUI thread hears of it through `context`.
    static void report(const std::shared_ptr<Frames>& frames, QObject* context);
    void arrived(quint64 restartsShown);

    std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection synchronizedConnection_;
    QMetaObject::Connection swappedConnection_;
    bool drawn_ = false;
};

} // namespace corvella::app
