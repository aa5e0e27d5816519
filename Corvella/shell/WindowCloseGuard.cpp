/*
 * Holds back a window's close or the program's quit until the user has answered for the drafts.
 * Guards register themselves in one process-wide list, which the quit walks. A close is settled
 * through confirmed_, a quit through quitAnswer_, and discard() tells the two apart by whether
 * quitAnswer_ is set.
 */
#include "shell/WindowCloseGuard.h"

namespace corvella::app {

namespace {
QList<WindowCloseGuard*>& guards() {
    static QList<WindowCloseGuard*> all;
    return all;
}
} // namespace

WindowCloseGuard::WindowCloseGuard(QObject* parent) : QObject(parent) {
    guards().append(this);
}

WindowCloseGuard::~WindowCloseGuard() {
    guards().removeAll(this);
}

void WindowCloseGuard::setShouldConfirm(bool value) {
    if (value == shouldConfirm_)
        return;
    shouldConfirm_ = value;
    Q_EMIT shouldConfirmChanged();
}

void WindowCloseGuard::setWindow(QWindow* window) {
    if (window == window_)
        return;
    window_ = window;
    Q_EMIT windowChanged();
}

bool WindowCloseGuard::allowClose() {
    // discard() sets confirmed_ and then calls close(), which comes back here: the close passes
    // without raising discarded again. Clearing the flag below makes the next close ask anew.
    if (!confirmed_) {
        if (shouldConfirm_) {
            Q_EMIT ask();
            return false;
        }
        Q_EMIT discarded();
    }
    confirmed_ = false;
    return true;
}

void WindowCloseGuard::keepWriting() {
    // Emptied before the call, so one question is answered at most once.
    if (auto answer = std::exchange(quitAnswer_, nullptr))
        answer(false);
}

void WindowCloseGuard::discard() {
    if (auto answer = std::exchange(quitAnswer_, nullptr)) {
        // A quit: the drafts go, the window goes with the process.
        Q_EMIT discarded();
        answer(true);
        return;
    }
    confirmed_ = true;
    Q_EMIT discarded();
    if (window_)
        window_->close();
}

void WindowCloseGuard::askBeforeQuit(std::function<void(bool)> done) {
    auto queue = std::make_shared<QList<QPointer<WindowCloseGuard>>>();
    // A snapshot of weak pointers: a guard destroyed while an earlier dialog is open turns null
    // and is skipped.
    for (WindowCloseGuard* g : guards())
        queue->append(g);
    askNext(std::move(queue), std::move(done));
}

void WindowCloseGuard::askNext(std::shared_ptr<QList<QPointer<WindowCloseGuard>>> queue,
                               std::function<void(bool)> done) {
    while (!queue->isEmpty()) {
        QPointer<WindowCloseGuard> g = queue->takeFirst();
        if (!g || !g->shouldConfirm_)
            continue;
        // The walk pauses here until the dialog answers. With guards A, B, C and drafts in A and
        // C, discarding in A skips B and asks C; discarding there reaches done(true).
        g->quitAnswer_ = [queue, done](bool proceed) {
            if (!proceed) {
                done(false);
                return;
            }
            askNext(queue, done);
        };
        if (g->window_) {
            g->window_->show();
            g->window_->raise();
            g->window_->requestActivate();
        }
        Q_EMIT g->ask();
        return;
    }
    done(true);
}

} // namespace corvella::app
