#pragma once
// The application's callbacks as the engine sees them, whatever carries them: the C callback
// table (ffi.cpp) or, in tests, a C++ object. Calls come from any engine thread, several at
// once.

#include "host/text_model.h"

#include <string>

namespace corvella::engine {

class AppHost {
public:
    virtual ~AppHost() = default;
    virtual void emit(std::string event, std::string payload) = 0;
    virtual bool notify(std::string title, std::string body) = 0;
    virtual bool notify_code(std::string locale, std::string title, std::string body, std::string notice) = 0;
    virtual bool open_url(std::string url) = 0;
    virtual bool open_path(std::string path) = 0;
    virtual bool reveal_path(std::string path) = 0;
    virtual void focus() = 0;
    virtual std::string text_availability() = 0;
    virtual host::TextReply text_generate(std::string instructions, std::string prompt) = 0;
    virtual bool copy_text(std::string text) = 0;
};

} // namespace corvella::engine
