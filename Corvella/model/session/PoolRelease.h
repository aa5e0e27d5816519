#pragma once

#include "bindings/Calls.h"

#include <memory>
#include <utility>

namespace corvella::app {

// A whole snapshot or conversation list is many thousand small allocations: freed on the pool, so
// the main thread does not spend a frame or more on what it no longer shows.
template <class T> void releaseOnPool(T value) {
    ffi::postToPool([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

} // namespace corvella::app
