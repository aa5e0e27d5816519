/*
 * Turns a StorageError into the Portuguese text shown to users, choosing the wording by kind.
 */
#include "storage/error.h"

#include <fmt/core.h>

namespace corvella::storage {

std::string StorageError::message() const {
    switch (kind) {
    case StorageErrorKind::sqlite:
        return fmt::format("erro SQLite: {}", detail);
    case StorageErrorKind::serialization:
        return fmt::format("erro de serialização: {}", detail);
    case StorageErrorKind::file_system:
        return fmt::format("erro de armazenamento: {}", detail);
    // This kind leaves detail empty, so its text is built from the two version numbers.
    case StorageErrorKind::schema_too_new:
        return fmt::format("banco usa o esquema {}, mas esta versão suporta até {}", found, supported);
    case StorageErrorKind::invalid_state:
        return fmt::format("estado inválido: {}", detail);
    }
    // Reached only when kind holds none of the five enumerators.
    return detail;
}

} // namespace corvella::storage
