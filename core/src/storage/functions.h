#pragma once

// Application-defined SQL functions of the engine's connections.

#include "storage/error.h"

#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace corvella::storage::functions {

// concat_ws(SEP, X, ...): the non-NULL arguments after the first joined by SEP, as SQLite 3.44's
// built-in does (NULL when SEP is NULL, the empty text when every other argument is NULL, at least
// two arguments). Debian 12 ships SQLite 3.40, which lacks it, and the full-text view needs it, so it
// is registered on every connection before the migrations run.
StorageResult<void> register_concat_ws(sqlite3* db);

// gmail_message_id(X): a Gmail message id in hexadecimal (1 to 16 hex digits, not zero) as the same
// number in decimal; NULL for NULL and for every other text; an error for a non-text argument or
// text that is not UTF-8.
StorageResult<void> register_gmail_message_id(sqlite3* db);

// The text rule of gmail_message_id: the decimal text, or none.
std::optional<std::string> gmail_message_id(std::string_view hex);

} // namespace corvella::storage::functions
