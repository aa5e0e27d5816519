/*
 * Helpers shared by the invitation tests: a guard that sets TZ for a scope, a loader for fixture
 * files and a builder of small calendars. The guard changes the environment of the whole process,
 * so it must live as long as the code that depends on the zone.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace invite_test {

// Pins the computer's zone for one test and puts the previous one back.
class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        // A null zone removes TZ, leaving the system's default zone in force.
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        // The C library keeps its own copy of the zone, so it has to be told to read TZ again
        // after each change.
        tzset();
    }
    ~ScopedTz() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    // Empty means TZ was not set at all, which is restored by unsetting it, not by an empty value.
    std::optional<std::string> previous_;
};

inline std::string fixture(const std::string& name) {
    // Binary mode keeps the line ends as stored, which matters for the lone CR and CR LF cases.
    std::ifstream file(std::string(INVITE_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A calendar around the given event lines (CR LF line ends).
inline std::string calendar(const std::string& event_lines, const std::string& calendar_lines = "") {
    // `calendar_lines` goes in as given, so it must bring its own CR LF; only `event_lines` is
    // converted.
    std::string text = "BEGIN:VCALENDAR\r\n" + calendar_lines + "BEGIN:VEVENT\r\n";
    std::size_t start = 0;
    while (start < event_lines.size()) {
        std::size_t end = event_lines.find('\n', start);
        if (end == std::string::npos)
            end = event_lines.size();
        text += event_lines.substr(start, end - start) + "\r\n";
        // Steps over the '\n', so a final one adds no empty line: "a\nb" and "a\nb\n" both give
        // "a\r\nb\r\n".
        start = end + 1;
    }
    return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace invite_test
