/*
 * Adds two scalar functions to a SQLite connection and turns SQLite's status code into a
 * StorageResult. After registration SQLite calls the file-local callbacks itself while a statement
 * runs, so they hand back values and errors through the context, not by returning them. The
 * hexadecimal rule is kept apart from its callback, so C++ code can apply it without a connection.
 * No state is shared between calls.
 */
#include "storage/functions.h"

#include "base/text/utf8.h"
#include "storage/sql.h"

#include <charconv>
#include <cstdint>

namespace corvella::storage::functions {

namespace {

// Registered with -1 arguments, meaning SQLite accepts any count, so the minimum of two has to be
// enforced here.
void concat_ws(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 2) {
        sqlite3_result_error(context, "wrong number of arguments to function concat_ws()", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is asked for before the byte count, because the text call may convert the value and
    // the count must describe the converted form.
    auto* sep_bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string separator(sep_bytes ? sep_bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    std::string joined;
    // Tracks whether an argument was already joined, which joined.empty() could not tell: with ','
    // the arguments '', 'a' give ',a', while NULL, 'a' give 'a'.
    bool first = true;
    for (int i = 1; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        // sqlite3_value_text renders numbers and blobs the way SQLite casts them to text.
        auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        int size = sqlite3_value_bytes(argv[i]);
        if (!first)
            joined += separator;
        first = false;
        if (bytes)
            joined.append(bytes, static_cast<std::size_t>(size));
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because joined is destroyed on
    // return.
    sqlite3_result_text64(context, joined.data(), joined.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void gmail_message_id_sql(sqlite3_context* context, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_TEXT: {
        auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        std::string_view text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
        if (!text::is_valid_utf8(text)) {
            sqlite3_result_error(context, "gmail_message_id: argument is not valid UTF-8", -1);
            return;
        }
        // Text that is valid UTF-8 but not an acceptable id gives NULL, so one odd row does not
        // abort the whole statement as an error would.
        if (auto decimal = gmail_message_id(text))
            sqlite3_result_text64(context, decimal->data(), decimal->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else
            sqlite3_result_null(context);
        return;
    }
    case SQLITE_INTEGER:
        sqlite3_result_error(context, "gmail_message_id: unsupported argument type INTEGER", -1);
        return;
    case SQLITE_FLOAT:
        sqlite3_result_error(context, "gmail_message_id: unsupported argument type REAL", -1);
        return;
    default:
        sqlite3_result_error(context, "gmail_message_id: unsupported argument type BLOB", -1);
        return;
    }
}

// Must run right after the call that gave the code, since the connection keeps only its latest
// error.
StorageResult<void> check(sqlite3* db, int code) {
    if (code != SQLITE_OK)
        return std::unexpected(last_error(db));
    return {};
}

} // namespace

std::optional<std::string> gmail_message_id(std::string_view hex) {
    // Sixteen hex digits are exactly 64 bits, so this limit is what keeps the sum below from
    // overflowing.
    if (hex.empty() || hex.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Shifts the earlier digits one hex place and adds the new one: "1f" goes 1, then 1 * 16 +
        // 15 = 31, returned as "31".
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    // Catches zero in every spelling, such as "0" and "0000".
    if (value == 0)
        return std::nullopt;
    return std::to_string(value);
}

StorageResult<void> register_concat_ws(sqlite3* db) {
    // INNOCUOUS: the function is used inside a view and triggers, which SQLite only allows for
    // innocuous functions when the schema is untrusted.
    return check(db, sqlite3_create_function_v2(db, "concat_ws", -1,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, concat_ws, nullptr, nullptr, nullptr));
}

StorageResult<void> register_gmail_message_id(sqlite3* db) {
    return check(db, sqlite3_create_function_v2(db, "gmail_message_id", 1,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, gmail_message_id_sql, nullptr, nullptr, nullptr));
}

} // namespace corvella::storage::functions
