/*
 * Checks the exact Portuguese text that message() returns for errors built through StorageError's
 * factory functions, and which of them is_schema_too_new() recognises.
 */
#include "storage/error.h"

#include <gtest/gtest.h>

namespace corvella::storage {
namespace {

TEST(StorageError, DisplaysEachKindWithItsPortugueseText) {
    struct Case {
        StorageError error;
        const char* text;
    };
    // The schema case passes 52, then 51, and expects them in that order, so swapped arguments
    // would fail. The empty detail shows that the prefix keeps its trailing space.
    const Case cases[] = {
        {StorageError::sqlite("no such table: x"), "erro SQLite: no such table: x"},
        {StorageError::serialization("bad json"), "erro de serialização: bad json"},
        {StorageError::file_system("/d: Permission denied"), "erro de armazenamento: /d: Permission denied"},
        {StorageError::schema_too_new(52, 51), "banco usa o esquema 52, mas esta versão suporta até 51"},
        {StorageError::invalid_state(kPoisonedLock), "estado inválido: mutex do armazenamento envenenado"},
        {StorageError::invalid_state(""), "estado inválido: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.text);
    EXPECT_TRUE(StorageError::schema_too_new(52, 51).is_schema_too_new());
    EXPECT_FALSE(StorageError::sqlite("x").is_schema_too_new());
}

} // namespace
} // namespace corvella::storage
