#pragma once

// Handing back the memory of mail pages once they are let go. A page's view, its browser side and
// the scene it drew are freed inside the program when the view goes, but the C library keeps freed
// heap in its arenas (the web engine's many threads each have one), so the program's size would
// only grow from one designed message to the next. A while after the last page of a burst is let go
// (leaving a conversation lets go of all its pages at once), the freed heap is handed back to the
// system, once, away from the main thread. So are the web engine library's pages of code and
// read-only data: the first page brings in some 40 MiB of them, which would stay resident in the
// program for the rest of the run (a web engine in processes of its own gives them back when its
// process ends); the kernel reads them from the file again when the next page needs them.

#include <QByteArrayView>
#include <QObject>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace corvella::app {

class TimerSource;

// Addresses [start, end).
struct AddressRange {
    quintptr start = 0;
    quintptr end = 0;
    bool operator==(const AddressRange&) const = default;
};

// The private mappings that are never written of the file named `library` (its last path part
// begins with it, as "libQt6WebEngineCore.so" names "libQt6WebEngineCore.so.6.4.2") in a
// /proc/<pid>/maps text: its code and read-only data, which the kernel can drop and read back.
std::vector<AddressRange> readOnlyMappings(QByteArrayView maps, QByteArrayView library);

// Asks the kernel to take back the resident pages of those mappings of this process. Answers the
// bytes asked for.
std::size_t pageOutLibrary(QByteArrayView library);

// Sets the C library's heap so that what a thread frees can be handed back. Left to itself, glibc
// raises its threshold for mapping a large block on its own each time such a block is freed (up to
// 32 MiB), and the threshold for giving back the free top of a heap to twice that: a page's large
// blocks then come from the arenas, and each arena of the web engine's threads keeps up to 64 MiB
// free at its top, which no trim reaches (malloc_trim gives back only the main heap's top, and the
// free pages inside the arenas). Fixed thresholds keep large blocks in mappings of their own, given
// back as they are freed, and an arena's free top above the trim threshold is given back at once.
// Called once, early in the program's main.
void keepFreedHeapReturnable();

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
