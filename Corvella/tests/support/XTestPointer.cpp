/*
 * Performs a mouse drag through the X server's XTEST extension, on a thread and connection of its
 * own. The constructor returns while the gesture is under way, leaving the caller free to run its
 * event loop; the destructor waits for the end. The caller's `arrived` flag tells the thread that
 * it can release the button.
 */
#include "tests/support/XTestPointer.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace corvella::app::test {

namespace {

using namespace std::chrono_literals;

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    Display() {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The screen number comes from the display name; the iterator starts at screen 0 and is
        // stepped on to it.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data ? it.data->root : XCB_NONE;
    }
    ~Display() { xcb_disconnect(connection); }
    bool usable() const {
        if (xcb_connection_has_error(connection) || root == XCB_NONE)
            return false;
        // A null reply means XTEST cannot be used here. xcb allocates replies with malloc, hence
        // std::free.
        std::unique_ptr<xcb_test_get_version_reply_t, decltype(&std::free)> version(
            xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 2), nullptr),
            &std::free);
        return version != nullptr;
    }
    // One synthetic event, checked so a refused request ends the gesture instead of passing silently.
    bool send(uint8_t type, uint8_t detail, QPoint at = {}) {
        auto cookie = xcb_test_fake_input_checked(connection, type, detail, XCB_CURRENT_TIME, root,
                                                  int16_t(at.x()), int16_t(at.y()), 0);
        // Waiting for the check makes a round trip to the server, so each event has been handled
        // before the next is sent.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, cookie), &std::free);
        return !error;
    }
    bool moveTo(QPoint at) { return send(XCB_MOTION_NOTIFY, 0, at); }
};

} // namespace

// Only the pointer is copied, so the flag must outlive this object. The thread can run before the
// constructor ends: members it writes must be declared before `thread_`.
PointerDrag::PointerDrag(QPoint from, QPoint to, const std::atomic<bool>* arrived, int patienceMs)
    : thread_([=, this] { run(from, to, arrived, patienceMs); }) {}

PointerDrag::~PointerDrag() {
    thread_.join();
}

void PointerDrag::run(QPoint from, QPoint to, const std::atomic<bool>* arrived, int patienceMs) {
    Display display;
    if (!display.usable()) {
        reached_ = false;
        finished_ = true;
        return;
    }
    // The pauses only give the application's event loop time to see each step; nothing is measured.
    display.moveTo(from);
    std::this_thread::sleep_for(150ms);
    display.send(XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(150ms);
    const int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the path even and ends exactly on `to`: a 48 pixel
        // drag moves 2 pixels a step.
        display.moveTo(from + (to - from) * i / steps);
        std::this_thread::sleep_for(25ms);
    }
    // The drop target answers the drag's position only when the pointer moves over it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    // Alternates between `to` and one pixel to its right, so every nudge is a real motion. With a
    // null `arrived` it goes on for the whole patience.
    for (int nudge = 0; !(arrived && *arrived) && std::chrono::steady_clock::now() < until; ++nudge) {
        display.moveTo(to + QPoint(nudge % 2, 0));
        std::this_thread::sleep_for(50ms);
    }
    // The last nudge may have left the pointer a pixel off, so it returns to `to` before the
    // release.
    display.moveTo(to);
    std::this_thread::sleep_for(100ms);
    display.send(XCB_BUTTON_RELEASE, 1);
    xcb_flush(display.connection);
    finished_ = true;
}

} // namespace corvella::app::test
