#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace corvella::storage {

// The five ways a storage operation can fail. Callers that must tell them apart (the engine's
// start separates a database from a newer build) switch on `kind`; everyone else shows `message()`.
enum class StorageErrorKind {
    sqlite,         // the database library failed (open, statement, constraint, bind, column conversion)
    serialization,  // a JSON value could not be encoded or decoded
    file_system,    // an operating-system file error (folders, moving files)
    schema_too_new, // the database was written by a newer build
    invalid_state,  // the storage cannot be used (poisoned lock, batch for another folder identity, ...)
};

// Texts of the invalid-state kind used by the storage layer.
inline constexpr const char* kPoisonedLock = "mutex do armazenamento envenenado";

struct StorageError {
    StorageErrorKind kind = StorageErrorKind::sqlite;
    std::string detail;          // the carried text of every kind except schema_too_new
    std::uint32_t found = 0;     // schema_too_new: the version in the file
    std::uint32_t supported = 0; // schema_too_new: the highest version this build opens

    static StorageError sqlite(std::string detail) { return {StorageErrorKind::sqlite, std::move(detail)}; }
    static StorageError serialization(std::string detail) {
        return {StorageErrorKind::serialization, std::move(detail)};
    }
    static StorageError file_system(std::string detail) {
        return {StorageErrorKind::file_system, std::move(detail)};
    }
    static StorageError schema_too_new(std::uint32_t found, std::uint32_t supported) {
        return {StorageErrorKind::schema_too_new, {}, found, supported};
    }
    static StorageError invalid_state(std::string detail) {
        return {StorageErrorKind::invalid_state, std::move(detail)};
    }

    bool is_schema_too_new() const { return kind == StorageErrorKind::schema_too_new; }

    // The Portuguese display text, e.g. "erro SQLite: no such table: x". The commands that report
    // storage failures verbatim answer exactly this text.
    std::string message() const;

    friend bool operator==(const StorageError&, const StorageError&) = default;
};

template <class T> using StorageResult = std::expected<T, StorageError>;

// A refusal of the invalid-state kind carrying `text`; converts to any StorageResult.
inline std::unexpected<StorageError> refusal(std::string text) {
    return std::unexpected(StorageError::invalid_state(std::move(text)));
}

// The outcome of a step whose value nobody needs (such as a statement's count of changed rows).
template <class T> StorageResult<void> without_value(const StorageResult<T>& result) {
    if (!result)
        return std::unexpected(result.error());
    return {};
}

} // namespace corvella::storage
