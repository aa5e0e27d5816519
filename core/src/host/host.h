#pragma once
// The engine's one way back to the application: events for the screens, notifications and
// opening things. Every engine thread may call it, several at once.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvella::host {

// A sign-in code found in new mail, carried by its notification and handed back when the
// user takes the "Copiar código" action. `sender` and `account` only serve the display.
struct CodeNotice {
    std::string account_id; // "a"
    std::string message_id; // "m"
    std::string thread_id;  // "t"
    std::string code;       // "c"
    std::string sender;
    std::string account;
};

class Host {
public:
    virtual ~Host() = default;
    // Tells the application that something changed ("gmail:sync", "tasks:changed", ...).
    virtual void emit(std::string_view event, nlohmann::json payload) = 0;
    // Posts a system notification; true when it was posted.
    virtual bool notify(std::string_view title, std::string_view body) = 0;
    // Posts a sign-in code notification carrying `notice`; true when it was posted.
    virtual bool notify_code(std::string_view locale, std::string_view title, std::string_view body,
                             const CodeNotice& notice) = 0;
    virtual bool open_url(std::string_view address) = 0;
    virtual bool open_path(const std::filesystem::path& path) = 0;
    virtual bool reveal_path(const std::filesystem::path& path) = 0;
    virtual void focus() = 0;
    // Puts `text` on the system clipboard as plain text; true when it is there. The engine keeps
    // no clipboard of its own: on Linux a selection lives only while a window of the application
    // serves it. A host without a clipboard answers false.
    virtual bool copy_text(std::string_view text) {
        (void)text;
        return false;
    }
};

} // namespace corvella::host
