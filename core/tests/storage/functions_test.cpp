// concat_ws and gmail_message_id as the engine's connections see them.

#include "storage/functions.h"
#include "storage/storage.h"
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage {
namespace {

// Evaluates `expression` on a fresh engine connection: its text value, "NULL", or "error: ...".
std::string evaluate(Storage& storage, const std::string& expression) {
    // The value comes back wrapped twice: the outer result carries an SQL error, the inner
    // optional tells whether there was a row.
    auto value = storage.transaction([&](Connection& db) {
        return db.query_row("SELECT " + expression, [](const Row& row) -> StorageResult<std::string> {
            if (row.is_null(0))
                return std::string("NULL");
            // A value that cannot be read as text comes back with the prefix "type ", so a
            // function returning another type fails the comparison instead of passing as its
            // digits.
            auto text = row.text(0);
            return text ? *text : "type " + text.error().detail;
        });
    });
    if (!value)
        return "error: " + value.error().detail;
    // A SELECT without FROM yields one row, so the inner optional is filled here.
    return **value;
}

TEST(ConcatWs, JoinsTheNonNullArgumentsLikeTheBuiltIn) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    // A NULL separator makes the whole result NULL, while NULL arguments are skipped, so having
    // nothing left to join gives an empty string. Numbers and blobs are joined as text: x'41' is
    // the byte for A. A separator alone is refused for its argument count.
    const std::pair<const char*, const char*> cases[] = {
        {"concat_ws(' ', 'a', 'b', 'c')", "a b c"},
        {"concat_ws(' ', NULL, 'a', NULL, 'b')", "a b"},
        {"concat_ws(', ', 'a')", "a"},
        {"concat_ws('-', NULL, NULL)", ""},
        {"concat_ws(NULL, 'a', 'b')", "NULL"},
        {"concat_ws('', 'a', 'b')", "ab"},
        {"concat_ws('+', 1, 2.5, x'41')", "1+2.5+A"},
        {"concat_ws(' ', 'ção', 'ü')", "ção ü"},
        {"concat_ws(' ')", "error: wrong number of arguments to function concat_ws()"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(evaluate(*storage, expression), expected) << expression;
}

TEST(GmailMessageId, TurnsHexadecimalIdsIntoDecimal) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    // Digits of either case are read in base 16: 'ABC' is 10*256 + 11*16 + 12 = 2748. Sixteen F's
    // give 2^64 - 1, which exceeds SQLite's signed 64-bit integer, so the answer is text. Zero, an
    // empty string, a stray character, a sign or a 65-bit value gives NULL; an argument that is
    // neither text nor NULL is an error, as is text holding the byte ff, which UTF-8 never uses.
    const std::pair<const char*, const char*> cases[] = {
        {"gmail_message_id('ff')", "255"},
        {"gmail_message_id('00FF')", "255"},
        {"gmail_message_id('ABC')", "2748"},
        {"gmail_message_id('18d3c4a5b6e7f801')", "1788989693013522433"},
        {"gmail_message_id('FFFFFFFFFFFFFFFF')", "18446744073709551615"},
        {"gmail_message_id('0000000000000001')", "1"},
        {"gmail_message_id(NULL)", "NULL"},
        {"gmail_message_id('0')", "NULL"},
        {"gmail_message_id('0000')", "NULL"},
        {"gmail_message_id('')", "NULL"},
        {"gmail_message_id('12g4')", "NULL"},
        {"gmail_message_id(' ff')", "NULL"},
        {"gmail_message_id('-1')", "NULL"},
        {"gmail_message_id('1FFFFFFFFFFFFFFFF')", "NULL"},
        {"gmail_message_id(255)", "error: gmail_message_id: unsupported argument type INTEGER"},
        {"gmail_message_id(2.5)", "error: gmail_message_id: unsupported argument type REAL"},
        {"gmail_message_id(x'6666')", "error: gmail_message_id: unsupported argument type BLOB"},
        {"gmail_message_id(CAST(x'66ff' AS TEXT))", "error: gmail_message_id: argument is not valid UTF-8"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(evaluate(*storage, expression), expected) << expression;
}

TEST(GmailMessageId, IsNotAvailableToTheMigrationSteps) {
    // The ladder runs before the function exists, so no step may call it.
    auto connection = testing::database_at_step(":memory:", 58);
    // SQLite looks functions up while preparing, so the failure shows here without a step being
    // run.
    auto prepared = Statement::prepare(connection.get(), "SELECT gmail_message_id('ff')");
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().detail, "no such function: gmail_message_id");
}

} // namespace
} // namespace corvella::storage
