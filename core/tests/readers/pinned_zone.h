#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Pins the process's TZ for the lifetime of the object, so no test depends on the machine's zone.
class PinnedZone {
public:
    explicit PinnedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~PinnedZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::optional<std::string> previous_;
};
