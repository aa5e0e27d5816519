#include "conversation/PageRelease.h"

#include "platform/Timers.h"

#include <QThreadPool>
#include <malloc.h>

namespace corvella::app {

PageRelease::PageRelease(TimerSource* timers, std::function<void()> release)
    : timers_(timers), release_(std::move(release)) {}

PageRelease& PageRelease::shared() {
    static PageRelease* release = new PageRelease(&SystemTimers::shared(), [] {
        // The trim walks every arena, taking each one's lock in turn: on a pool thread the main
        // thread waits at most for the arena it allocates from, never for the whole walk.
        QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
    });
    return *release;
}

void PageRelease::pageLetGo() {
    pending_ = timers_->start(quietMs, false, [this] {
        // The handle is dropped after the call: destroying it from inside is allowed, but the
        // release may run long enough for the next page to come and go.
        auto done = std::move(pending_);
        if (release_)
            release_();
    });
}

} // namespace corvella::app
