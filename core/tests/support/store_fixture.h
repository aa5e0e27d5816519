#pragma once

// Pieces the storage test fixtures share: a store on a real database file in a fresh temporary
// folder, SQL literals for the rows the tests insert by hand, and a one-value query reader.

#include "storage/storage.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace corvella::storage::testing {

// `text` as an SQL string literal (quotes doubled), or NULL when there is none.
inline std::string sql_literal(const std::optional<std::string>& text) {
    if (!text)
        return "NULL";
    std::string out = "'";
    for (char c : *text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// A new empty folder under the system's temporary folder, named `prefix` and a unique suffix.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The store on `file`, migrated to the current version; throws when it cannot be opened.
inline Storage open_store(const std::filesystem::path& file) {
    auto connection = open_connection(file.string(), kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    auto storage = Storage::from_connection(std::move(*connection));
    if (!storage)
        throw std::runtime_error(storage.error().message());
    return std::move(*storage);
}

// The first column as text: "NULL" for NULL, integers in decimal.
inline StorageResult<std::string> scalar_text(const Row& row) {
    if (row.is_null(0))
        return std::string("NULL");
    auto text = row.text(0);
    if (text)
        return text;
    auto number = row.integer<std::int64_t>(0);
    if (!number)
        return std::unexpected(number.error());
    return std::to_string(*number);
}

} // namespace corvella::storage::testing
