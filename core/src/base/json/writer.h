#pragma once
// A compact JSON writer that appends straight into one growing text, for the answers of commands
// and the records they carry. Keys come out in the order they are written; nothing is reordered.
//
// Strings follow one escaping rule everywhere: the quotation mark and the reverse solidus get a
// reverse solidus, U+0008/9/A/C/D become \b \t \n \f \r, every other control character below
// U+0020 becomes \u00XX (lower-case hex), and everything else, U+007F, U+2028 and U+2029
// included, is written as its raw UTF-8 bytes. Bytes that are not UTF-8 are replaced with U+FFFD,
// so one damaged text never costs a whole answer.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::json {

class Writer {
public:
    Writer() { out_.reserve(128); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // The key of the next value inside an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void boolean(bool value);
    void number(std::uint64_t value);
    // The shortest decimal text that reads back to the same double; null when not finite.
    void real(double value);
    void null();
    // A whole value another writer wrote (its `text()`), appended as it stands: a value kept
    // between answers as text is written again without being made again.
    void raw(std::string_view value);

    // `key` followed by the value, written by the `write` overload for its type.
    template <class T> void member(std::string_view name, const T& value);

    // Calls `body` between braces.
    template <class F> void object(F&& body) {
        begin_object();
        body();
        end_object();
    }

    // Room for `bytes` more of text: a writer that knows its answer will be large saves the copies
    // (and the fresh memory) of growing it step by step. Only a hint; nothing is written.
    void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void open(char bracket);
    void close(char bracket);
    void before_value();

    std::string out_;
    std::vector<bool> has_member_; // one entry per open object or array
    bool after_key_ = false;
};

// The escaped form of `text` between quotation marks, appended to `out`.
void append_string(std::string& out, std::string_view text);

inline void write(Writer& w, std::string_view text) {
    w.string(text);
}
inline void write(Writer& w, const std::string& text) {
    w.string(text);
}
inline void write(Writer& w, const char* text) {
    w.string(text);
}
inline void write(Writer& w, bool value) {
    w.boolean(value);
}
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) void write(Writer& w, T value) {
    w.number(value);
}
inline void write(Writer& w, double value) {
    w.real(value);
}
inline void write(Writer& w, std::nullopt_t) {
    w.null();
}

template <class T> void write(Writer& w, const std::optional<T>& value);
template <class T> void write(Writer& w, const std::vector<T>& values);

template <class T> void write(Writer& w, const std::optional<T>& value) {
    if (value)
        write(w, *value);
    else
        w.null();
}

template <class T> void write(Writer& w, const std::vector<T>& values) {
    w.begin_array();
    for (const auto& value : values)
        write(w, value);
    w.end_array();
}

template <class T> void Writer::member(std::string_view name, const T& value) {
    key(name);
    write(*this, value);
}

// The whole JSON text of one value.
template <class T> std::string to_text(const T& value) {
    Writer w;
    write(w, value);
    return w.take();
}

} // namespace corvella::json
