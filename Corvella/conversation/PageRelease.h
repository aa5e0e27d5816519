#pragma once

// Handing back the memory of mail pages once they are let go. A page's view, its browser side and
// the scene it drew are freed inside the program when the view goes, but the C library keeps freed
// heap in its arenas (the web engine's many threads each have one), so the program's size would
// only grow from one designed message to the next. A while after the last page of a burst is let go
// (leaving a conversation lets go of all its pages at once), the freed heap is handed back to the
// system, once, away from the main thread.

#include <QObject>
#include <functional>
#include <memory>

namespace corvella::app {

class TimerSource;

class PageRelease {
public:
    // Quiet time after the last page let go: the engine's side of a page (its renderer's channel,
    // the compositor's frames) is freed over the next turns of the event loop.
    static constexpr int quietMs = 2000;

    PageRelease(TimerSource* timers, std::function<void()> release);
    // The program's: Qt's timers, and the C library's trim on a pool thread.
    static PageRelease& shared();

    // A mail page's view was destroyed: (re)starts the quiet time.
    void pageLetGo();
    bool pending() const { return pending_ != nullptr; }

private:
    TimerSource* timers_;
    std::function<void()> release_;
    std::unique_ptr<QObject> pending_;
};

} // namespace corvella::app
