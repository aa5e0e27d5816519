#include "conversation/DrawnFrames.h"

#include <QThread>

namespace corvella::app {

DrawnFrames::DrawnFrames(QObject* parent) : QObject(parent) {
    frames_->owner = this;
}

DrawnFrames::~DrawnFrames() {
    frames_->owner = nullptr;
    QObject::disconnect(synchronizedConnection_);
    QObject::disconnect(swappedConnection_);
}

void DrawnFrames::setWindow(QQuickWindow* window) {
    if (window == window_)
        return;
    QObject::disconnect(synchronizedConnection_);
    QObject::disconnect(swappedConnection_);
    window_ = window;
    // A frame synchronized before these connections is one this object never saw: it does not count.
    frames_->synchronizedAt = Frames::none;
    if (window) {
        // Both run where the window renders; they hold the shared frames, never this object, which
        // the GUI thread may delete meanwhile.
        const std::shared_ptr<Frames> frames = frames_;
        synchronizedConnection_ = connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [frames] { frames->synchronizedAt = frames->restarts.load(); }, Qt::DirectConnection);
        swappedConnection_ = connect(
            window, &QQuickWindow::frameSwapped, window, [frames, window] { report(frames, window); },
            Qt::DirectConnection);
    }
    Q_EMIT windowChanged();
}

void DrawnFrames::restart() {
    ++frames_->restarts;
    if (drawn_) {
        drawn_ = false;
        Q_EMIT drawnChanged();
    }
}

void DrawnFrames::synchronized() {
    frames_->synchronizedAt = frames_->restarts.load();
}

void DrawnFrames::swapped() {
    report(frames_, window_ ? static_cast<QObject*>(window_.data()) : this);
}

void DrawnFrames::report(const std::shared_ptr<Frames>& frames, QObject* context) {
    const quint64 shown = frames->synchronizedAt.load();
    if (QThread::currentThread() == context->thread()) {
        if (frames->owner)
            frames->owner->arrived(shown);
        return;
    }
    // The window lives on the GUI thread: the call runs there, and not at all once it is gone.
    QMetaObject::invokeMethod(
        context,
        [frames, shown] {
            if (frames->owner)
                frames->owner->arrived(shown);
        },
        Qt::QueuedConnection);
}

void DrawnFrames::arrived(quint64 restartsShown) {
    if (restartsShown != frames_->restarts.load())
        return;
    if (!drawn_) {
        drawn_ = true;
        Q_EMIT drawnChanged();
    }
    Q_EMIT frameDrawn();
}

} // namespace corvella::app
