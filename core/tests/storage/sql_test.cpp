// The statement, bind and row helpers every storage module reads and writes through.

#include "storage/storage.h"
#include "support.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace corvella::storage {
namespace {

// Gives each test a new in-memory database with one table that has a column for each storage type.
// The handle stays owned by the fixture, and the Connection objects made from it are short-lived
// views without a statement cache.
class SqlHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = open_connection(":memory:", kReadWriteFlags);
        ASSERT_TRUE(connection);
        handle_ = std::move(*connection);
        ASSERT_TRUE(db().exec("CREATE TABLE t (k TEXT PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB)"));
    }
    Connection db() { return Connection(handle_.get()); }
    ConnectionHandle handle_;
};

TEST_F(SqlHelpers, BindsEveryKindOfValueInArgumentOrder) {
    std::optional<std::string> none;
    std::optional<std::int64_t> seven = 7;
    // The largest 32-bit unsigned value must arrive unchanged rather than as a negative number,
    // and the empty optional must become NULL. The expected 1 is the number of rows inserted.
    ASSERT_EQ(db().execute("INSERT INTO t (k, i, r, s) VALUES (?1, ?2, ?3, ?4)", "a",
                           std::uint32_t{4294967295u}, 2.5, none),
              1);
    // An optional that holds a value binds that value, and true binds as the integer 1. The TEXT
    // affinity of s then turns it into '1', hence 7/1 in the check below.
    ASSERT_EQ(db().execute("INSERT INTO t (k, i, s) VALUES (?1, ?2, ?3)", std::string("b"), seven, true), 1);
    ASSERT_EQ(db().execute("INSERT INTO t (k, i) VALUES (?1, ?2)", std::string_view("c"), nullptr), 1);

    auto row = db().query_row(
        "SELECT i, r, s FROM t WHERE k = ?1",
        [](const Row& row) -> StorageResult<std::tuple<std::uint32_t, double, std::optional<std::string>>> {
            auto i = row.integer<std::uint32_t>(0);
            auto r = row.real(1);
            auto s = row.optional_text(2);
            // Each column read can fail by itself, so all three are checked before any is
            // dereferenced. Whatever error the reader returns becomes the error of query_row.
            if (!i || !r || !s)
                return std::unexpected(StorageError::sqlite("read"));
            return std::tuple{*i, *r, *s};
        },
        "a");
    ASSERT_TRUE(row && *row);
    // The first dereference unwraps the result, the second the optional that says whether a row
    // was found.
    EXPECT_EQ(**row, std::make_tuple(4294967295u, 2.5, std::optional<std::string>{}));
    EXPECT_EQ(testing::scalar(handle_.get(), "SELECT i || '/' || s FROM t WHERE k = 'b'"), "7/1");
    EXPECT_EQ(testing::scalar(handle_.get(), "SELECT typeof(i) FROM t WHERE k = 'c'"), "null");
}

// Every empty text binds as the empty TEXT, whatever pointer it carries; only nullptr, an empty
// optional and a null C string bind NULL.
TEST_F(SqlHelpers, AnEmptyTextIsNeverBoundAsNull) {
    const char* no_string = nullptr;
    // Each case pairs the expected typeof with an insert. The keys '1' to '5' are written into the
    // SQL and must follow the order of the list, because the loop looks each row up by its running
    // number.
    const std::pair<std::string, std::function<StorageResult<int>(Connection)>> cases[] = {
        {"text",
         [](Connection db) {
             return db.execute("INSERT INTO t (k, s) VALUES ('1', ?1)", std::string_view{});
         }},
        {"text",
         [](Connection db) {
             return db.execute("INSERT INTO t (k, s) VALUES ('2', ?1)", std::string());
         }},
        {"text",
         [](Connection db) {
             return db.execute("INSERT INTO t (k, s) VALUES ('3', ?1)", "");
         }},
        {"text",
         [](Connection db) {
             return db.execute("INSERT INTO t (k, s) VALUES ('4', ?1)", std::optional<std::string_view>(""));
         }},
        {"null",
         [&](Connection db) {
             return db.execute("INSERT INTO t (k, s) VALUES ('5', ?1)", no_string);
         }},
    };
    int key = 0;
    for (const auto& [type, insert] : cases) {
        ++key;
        ASSERT_EQ(insert(db()), 1) << key;
        EXPECT_EQ(
            testing::scalar(handle_.get(), "SELECT typeof(s) FROM t WHERE k = '" + std::to_string(key) + "'"),
            type)
            << key;
    }
    // Matched by '' in a WHERE as well: a NULL there would silently match nothing.
    auto found = db().query_row(
        "SELECT k FROM t WHERE s = ?1 ORDER BY k", [](const Row& r) { return r.text(0); },
        std::string_view{});
    ASSERT_TRUE(found);
    // Rows 1 to 4 all hold the empty text, and query_row answers with the first in key order. Row
    // 5 holds NULL and is not matched.
    EXPECT_EQ(*found, std::optional<std::string>("1"));
}

TEST_F(SqlHelpers, QueryRowAnswersNoneAndQueryRowsKeepsOrder) {
    for (const char* key : {"b", "a", "c"})
        ASSERT_TRUE(db().execute("INSERT INTO t (k) VALUES (?1)", key));
    auto missing = db().query_row("SELECT k FROM t WHERE k = 'zz'", [](const Row& r) { return r.text(0); });
    ASSERT_TRUE(missing);
    // Finding no row is a success with an empty optional, not an error, so callers have to test
    // both levels.
    EXPECT_FALSE(*missing);
    auto keys = db().query_rows("SELECT k FROM t ORDER BY k DESC", [](const Row& r) { return r.text(0); });
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(SqlHelpers, ColumnReadersRefuseWrongTypesAndRanges) {
    // 4294967296 is one more than a 32-bit unsigned integer can hold but fits in 64 bits, so the
    // same stored value is accepted or refused depending on the type asked for.
    ASSERT_TRUE(db().exec(
        "INSERT INTO t VALUES ('x', 4294967296, 1.5, 'text', x'00'), ('n', NULL, NULL, NULL, NULL)"));
    // Selects a single column, so the reader always uses index 0 while the message still names the
    // real column. Gives "ok" or the full error text.
    auto read = [&](const char* column, auto reader) {
        auto value = db().query_row(std::string("SELECT ") + column + " FROM t WHERE k = 'x'", reader);
        return value.has_value() ? std::string("ok") : value.error().message();
    };
    EXPECT_EQ(read("i", [](const Row& r) { return r.integer<std::int64_t>(0); }), "ok");
    EXPECT_EQ(read("i", [](const Row& r) { return r.integer<std::uint32_t>(0); }),
              "erro SQLite: integer 4294967296 out of range at column 0 (i)");
    EXPECT_EQ(read("s", [](const Row& r) { return r.integer<std::int64_t>(0); }),
              "erro SQLite: invalid column type TEXT at column 0 (s), expected INTEGER");
    EXPECT_EQ(read("i", [](const Row& r) { return r.text(0); }),
              "erro SQLite: invalid column type INTEGER at column 0 (i), expected TEXT");
    EXPECT_EQ(read("b", [](const Row& r) { return r.optional_text(0); }),
              "erro SQLite: invalid column type BLOB at column 0 (b), expected TEXT");
    EXPECT_EQ(read("r", [](const Row& r) { return r.real(0); }), "ok");
    // text insists on a value and fails on NULL, whereas optional_text turns NULL into an empty
    // optional.
    auto null_text = db().query_row("SELECT s FROM t WHERE k = 'n'", [](const Row& r) { return r.text(0); });
    ASSERT_FALSE(null_text);
    EXPECT_EQ(null_text.error().kind, StorageErrorKind::sqlite);
}

TEST_F(SqlHelpers, JsonColumnsDecodeOrFailAsConversionErrors) {
    // The second text is an array cut off after its comma, so it is valid TEXT but not valid JSON.
    // The failure therefore comes from parsing and not from the column type.
    ASSERT_TRUE(db().exec("INSERT INTO t (k, s) VALUES ('good', '[1,{\"a\":null}]'), ('bad', '[1,')"));
    auto good = db().query_row("SELECT s FROM t WHERE k = 'good'", [](const Row& r) { return r.json(0); });
    ASSERT_TRUE(good && *good);
    EXPECT_EQ((**good)[1]["a"], nullptr);
    auto bad = db().query_row("SELECT s FROM t WHERE k = 'bad'", [](const Row& r) { return r.json(0); });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, StorageErrorKind::sqlite);
    // The detail must name the column, since a parser message alone would not tell which value was
    // bad.
    EXPECT_NE(bad.error().detail.find("column 0 (s)"), std::string::npos) << bad.error().detail;
}

// Two connections on one file: the cached one reads, the other writes with no wait for locks.
class KeptStatements : public ::testing::Test {
protected:
    void SetUp() override {
        auto reader = open_connection((dir_.path() / "kept.sqlite3").string(), kReadWriteFlags);
        auto writer = open_connection((dir_.path() / "kept.sqlite3").string(), kReadWriteFlags);
        ASSERT_TRUE(reader && writer);
        reader_ = std::move(*reader);
        writer_ = std::move(*writer);
        // With a zero timeout a lock conflict fails at once, so a read left open by the cached
        // connection shows up as an error instead of a delay.
        sqlite3_busy_timeout(writer_.get(), 0);
        ASSERT_TRUE(cached().exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT);"
                                  "INSERT INTO t VALUES (1, 'um'), (2, 'dois'), (3, 'três')"));
    }
    // Every call makes a new Connection, but all of them share cache_, which is how a statement
    // outlives the Connection that prepared it.
    Connection cached() { return Connection(reader_.get(), &cache_); }
    Connection writer() { return Connection(writer_.get()); }

    testing::TempDir dir_;
    ConnectionHandle reader_;
    ConnectionHandle writer_;
    StatementCache cache_; // declared last: gone before the connections close
};

TEST_F(KeptStatements, AStatementIsReusedWithoutItsBindingsOrItsRead) {
    const char* select = "SELECT v FROM t WHERE k >= ?1 ORDER BY k";
    // Kept only to compare addresses later; the statement itself belongs to the wrapper or to the
    // cache.
    sqlite3_stmt* first = nullptr;
    {
        auto statement = cached().prepare(select);
        ASSERT_TRUE(statement);
        statement->bind(2);
        ASSERT_EQ(statement->step(), true); // left midway, holding its read of the file
        EXPECT_EQ(statement->row().text(0).value(), "dois");
        // Asked with a null statement, SQLite returns the first one on the connection. Only one
        // exists here, so this is the statement just prepared.
        first = sqlite3_next_stmt(reader_.get(), nullptr);
    }
    // Leaving the scope gave the statement back to the cache instead of finalising it.
    EXPECT_EQ(cache_.size(), 1u);
    // Handed back, it was reset: the other connection may write at once.
    EXPECT_TRUE(writer().exec("INSERT INTO t VALUES (4, 'quatro')"));
    {
        auto again = cached().prepare(select);
        ASSERT_TRUE(again);
        EXPECT_EQ(cache_.size(), 0u); // taken out while in use
        // The same address as before shows that the statement was taken from the cache and not
        // compiled again.
        EXPECT_EQ(sqlite3_next_stmt(reader_.get(), nullptr), first);
        // No value is left bound: ?1 is NULL, and nothing is >= NULL.
        EXPECT_EQ(again->step(), false);
    }
    // Bound to 1, the reused statement starts from the beginning and also sees the row that the
    // other connection added.
    auto all = cached().query_rows(
        select, [](const Row& row) { return row.text(0); }, 1);
    EXPECT_EQ(all.value(), (std::vector<std::string>{"um", "dois", "três", "quatro"}));
    // Two in use at once with one text both run; one of them is kept.
    {
        // The cache holds one statement for this text. The first prepare takes it and the second
        // finds none, so it compiles its own, and the two keep separate bindings and positions.
        auto a = cached().prepare(select);
        auto b = cached().prepare(select);
        ASSERT_TRUE(a && b);
        a->bind(3);
        b->bind(4);
        ASSERT_EQ(a->step(), true);
        ASSERT_EQ(b->step(), true);
        EXPECT_EQ(a->row().text(0).value(), "três");
        EXPECT_EQ(b->row().text(0).value(), "quatro");
    }
    EXPECT_EQ(cache_.size(), 1u);
    // A text that does not compile is refused as before and nothing is kept for it.
    auto wrong = cached().prepare("SELECT nope FROM t");
    ASSERT_FALSE(wrong);
    // detail holds SQLite's bare text, while message() puts the "erro SQLite: " prefix in front of
    // it.
    EXPECT_EQ(wrong.error().detail, "no such column: nope");
    EXPECT_EQ(cache_.size(), 1u);
}

TEST_F(KeptStatements, TheLeastRecentlyUsedTextGoesFirstAndTheSchemaMayChange) {
    // Each number gives a different text, and so a separate cache entry.
    auto text = [](std::size_t n) {
        return "SELECT " + std::to_string(n) + " FROM t";
    };
    // Fills the cache exactly, with text(0) as the oldest entry. Running text(0) again makes
    // text(1) the oldest, so the one extra text below has to push out text(1).
    for (std::size_t n = 0; n < StatementCache::kCapacity; ++n)
        ASSERT_TRUE(cached().execute(text(n)));
    ASSERT_TRUE(cached().execute(text(0))); // now the most recent
    ASSERT_TRUE(cached().execute(text(StatementCache::kCapacity)));
    EXPECT_EQ(cache_.size(), StatementCache::kCapacity);
    std::size_t statements = 0;
    // Walks every statement still open on the connection. One dropped from the cache without being
    // finalised would make this count one higher than the capacity.
    for (sqlite3_stmt* s = sqlite3_next_stmt(reader_.get(), nullptr); s;
         s = sqlite3_next_stmt(reader_.get(), s))
        ++statements;
    EXPECT_EQ(statements, StatementCache::kCapacity); // the one pushed out was finalised
    EXPECT_EQ(cache_.take(text(1)), nullptr);
    // take removes the entry and leaves the statement with the caller, so it has to be given back
    // for the cache to own it again.
    sqlite3_stmt* kept = cache_.take(text(0));
    ASSERT_NE(kept, nullptr);
    cache_.give_back(text(0), kept);

    // A kept statement follows a change of the table it reads.
    const char* select = "SELECT * FROM t WHERE k = 1";
    // Index 2 exists only once the table has a third column. Until then SELECT * yields k and v,
    // and the read fails.
    auto third = [&] {
        return cached().query_row(select, [](const Row& row) { return row.text(2); });
    };
    EXPECT_FALSE(third()); // no third column yet
    // The change comes through the other connection, so the cached one learns of it only when it
    // next runs the statement. SELECT * must then expand to three columns.
    ASSERT_TRUE(writer().exec("ALTER TABLE t ADD COLUMN w TEXT; UPDATE t SET w = 'novo'"));
    EXPECT_EQ(third().value(), std::optional<std::string>("novo"));
}

TEST(JsonText, WritesCompactJsonOrFailsAsSerialisation) {
    // The library keeps object keys sorted, so address comes before name although it was given
    // second. Non-ASCII text stays as UTF-8 and is not escaped.
    EXPECT_EQ(json_text(nlohmann::json{{"name", "Zé"}, {"address", nullptr}}).value(),
              R"({"address":null,"name":"Zé"})");
    // The byte 0xFF can never occur in UTF-8, so the library refuses to write the string, and that
    // failure must come back as an error value.
    auto broken = json_text(nlohmann::json("\xff"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, StorageErrorKind::serialization);
    EXPECT_TRUE(broken.error().message().starts_with("erro de serialização: ")) << broken.error().message();
}

TEST_F(SqlHelpers, FailuresCarryTheLibraryMessage) {
    auto unknown = db().execute("INSERT INTO nowhere VALUES (1)");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "erro SQLite: no such table: nowhere");
    ASSERT_TRUE(db().execute("INSERT INTO t (k) VALUES ('dup')"));
    auto duplicate = db().execute("INSERT INTO t (k) VALUES (?1)", "dup");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().message(), "erro SQLite: UNIQUE constraint failed: t.k");
    // SQLite integers are signed 64-bit, so this value does not fit. It must be refused, since a
    // plain cast would store -1.
    auto too_large =
        db().execute("INSERT INTO t (k, i) VALUES ('big', ?1)", std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, StorageErrorKind::sqlite);
    EXPECT_EQ(testing::count(handle_.get(), "SELECT count(*) FROM t WHERE k = 'big'"), 0);
    // The statement has one placeholder and gets two arguments. The bind at index 2 fails, so
    // surplus arguments are reported rather than ignored.
    auto wrong_index = db().execute("INSERT INTO t (k) VALUES (?1)", "a", "b");
    ASSERT_FALSE(wrong_index);
    EXPECT_EQ(wrong_index.error().message(), "erro SQLite: column index out of range");
}

} // namespace
} // namespace corvella::storage
