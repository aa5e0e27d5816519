#include "conversation/PageRelease.h"

#include "platform/Timers.h"
#include "platform/WorkPool.h"

#include <QFile>
#include <malloc.h>
#include <sys/mman.h>

namespace corvella::app {

std::vector<AddressRange> readOnlyMappings(QByteArrayView maps, QByteArrayView library) {
    std::vector<AddressRange> ranges;
    qsizetype at = 0;
    while (at < maps.size()) {
        qsizetype end = maps.indexOf('\n', at);
        if (end < 0)
            end = maps.size();
        const QByteArrayView line = maps.sliced(at, end - at);
        at = end + 1;
        // "start-end perms offset device inode path"
        const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
        if (fields.size() < 6)
            continue;
        const QByteArray& perms = fields[1];
        if (perms.size() != 4 || perms[0] != 'r' || perms[1] != '-' || perms[3] != 'p')
            continue;
        // The path may hold spaces: it is everything from the sixth field on.
        const QByteArray path = fields.mid(5).join(' ');
        if (!path.startsWith('/'))
            continue;
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (!name.startsWith(library.toByteArray()))
            continue;
        const QList<QByteArray> bounds = fields[0].split('-');
        bool startOk = false, endOk = false;
        const quintptr start = bounds.size() == 2 ? bounds[0].toULongLong(&startOk, 16) : 0;
        const quintptr stop = bounds.size() == 2 ? bounds[1].toULongLong(&endOk, 16) : 0;
        if (startOk && endOk && start < stop)
            ranges.push_back({start, stop});
    }
    return ranges;
}

std::size_t pageOutLibrary(QByteArrayView library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    std::size_t asked = 0;
    for (const AddressRange& range : readOnlyMappings(maps.readAll(), library)) {
        // Only a hint: where the kernel cannot take a page back, it stays.
        if (::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_PAGEOUT) == 0)
            asked += range.end - range.start;
    }
    return asked;
}

void keepFreedHeapReturnable() {
    // Setting either threshold turns off glibc's raising of both.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

PageRelease::PageRelease(TimerSource* timers, std::function<void()> release)
    : timers_(timers), release_(std::move(release)) {}

PageRelease& PageRelease::shared() {
    static PageRelease* release = new PageRelease(&SystemTimers::shared(), [] {
        // The trim walks every arena, taking each one's lock in turn: on a pool thread the main
        // thread waits at most for the arena it allocates from, never for the whole walk. The
        // program's own pool: Qt's shared one is its painter's.
        workPool().start([] {
            ::malloc_trim(0);
            pageOutLibrary("libQt6WebEngineCore.so");
        });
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
