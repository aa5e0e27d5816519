#pragma once

#include <QPoint>
#include <atomic>
#include <thread>

// Real pointer events for tests under a virtual display: the X server's XTEST extension moves the
// pointer and presses its first button, so a drag goes through the platform's own drag and drop, as
// a user's would. A platform drag runs a nested event loop on the main thread until the button goes
// up, so the gesture runs on a thread of its own while the test keeps the event loop turning.
namespace corvella::app::test {

class PointerDrag {
public:
    // The gesture from `from` to `to` (screen coordinates). Once the pointer is over `to`, it keeps
    // nudging there until `arrived` is set by the test (the target saw the drag) or `patienceMs` has
    // passed, then lets go.
    PointerDrag(QPoint from, QPoint to, const std::atomic<bool>* arrived, int patienceMs = 15000);
    ~PointerDrag();
    PointerDrag(const PointerDrag&) = delete;
    PointerDrag& operator=(const PointerDrag&) = delete;

    // Whether the button has been let go (or the display could not be reached).
    bool finished() const { return finished_; }
    // False when the display or its XTEST extension could not be reached.
    bool reached() const { return reached_; }

private:
    void run(QPoint from, QPoint to, const std::atomic<bool>* arrived, int patienceMs);
    std::atomic<bool> finished_{false};
    std::atomic<bool> reached_{true};
    std::thread thread_;
};

} // namespace corvella::app::test
