#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace corvella::app {

// An optional value kept behind a shared, copy-on-write pointer. Records carry a few large parts that
// most messages lack (an invitation, an alert, a deadline); holding them this way keeps every
// message small, and copying a message into its conversation copies a pointer instead of the part.
// Reads look like std::optional; a write through -> or * first takes a private copy.
template <class T> class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(T value) : p_(std::make_shared<T>(std::move(value))) {}
    SharedOptional(std::optional<T> value) {
        if (value)
            p_ = std::make_shared<T>(std::move(*value));
    }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    T& operator*() { return *detach(); }
    T* operator->() { return detach(); }
    const T& value() const {
        if (!p_)
            throw std::bad_optional_access();
        return *p_;
    }
    void reset() { p_.reset(); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        return a.p_ == b.p_ || (a.p_ && b.p_ && *a.p_ == *b.p_);
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.p_; }

private:
    T* detach() {
        if (p_ && p_.use_count() > 1)
            p_ = std::make_shared<T>(*p_);
        return p_.get();
    }
    std::shared_ptr<T> p_;
};

} // namespace corvella::app
