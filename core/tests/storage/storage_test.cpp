// The operation convention: one transaction per operation, rollback on failure, poisoning.

#include "storage/storage.h"
#include "support.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace corvella::storage {
namespace {

// Counts the settings in a transaction of its own, so it sees only what earlier operations
// committed. A count query always yields one row, which is why the inner optional is dereferenced
// without a check.
StorageResult<std::int64_t> count_settings(Storage& storage) {
    auto n = storage.transaction([](Connection& db) {
        return db.query_row("SELECT count(*) FROM app_settings",
                            [](const Row& r) { return r.integer<std::int64_t>(0); });
    });
    if (!n)
        return std::unexpected(n.error());
    return **n;
}

TEST(StorageOperations, CommitOnSuccessAndRollBackEverythingOnFailure) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    // This row stays committed and is what the next operation collides with.
    auto written = storage->transaction([](Connection& db) -> StorageResult<int> {
        return db.execute("INSERT INTO app_settings(key, value) VALUES ('a', '1')");
    });
    ASSERT_TRUE(written);

    // A failing statement after a successful one: the whole operation is undone.
    auto failed = storage->transaction([](Connection& db) -> StorageResult<void> {
        // This insert succeeds within the transaction, so b would survive if only the failing
        // statement were undone.
        if (auto r = db.execute("INSERT INTO app_settings(key, value) VALUES ('b', '2')"); !r)
            return std::unexpected(r.error());
        if (auto r = db.execute("INSERT INTO app_settings(key, value) VALUES ('a', 'again')"); !r)
            return std::unexpected(r.error());
        return {};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "erro SQLite: UNIQUE constraint failed: app_settings.key");

    // An operation's own refusal (a decoding failure, a validation) rolls back too.
    auto refused = storage->transaction([](Connection& db) -> StorageResult<void> {
        (void)db.execute("INSERT INTO app_settings(key, value) VALUES ('c', '3')");
        // No statement failed here; the returned error alone decides that the insert of c is
        // undone.
        return std::unexpected(StorageError::invalid_state("recusado"));
    });
    ASSERT_FALSE(refused);
    // Only a is left: b went with the constraint failure and c with the refusal.
    EXPECT_EQ(count_settings(*storage), 1);
    // An error returned by an operation leaves the storage usable; only an exception, tested
    // further down, poisons it.
    EXPECT_EQ(storage->poisoned(), false);
}

TEST(StorageOperations, AFailedCommitRollsBack) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->transaction([](Connection& db) -> StorageResult<void> {
        return db.exec("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                       "CREATE TABLE child (p TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    }));
    // A deferred foreign key is only checked by COMMIT.
    auto committed = storage->transaction([](Connection& db) -> StorageResult<int> {
        // The insert itself succeeds and the operation returns 1, but transaction must report the
        // failure of the commit instead of that value.
        return db.execute("INSERT INTO child VALUES ('missing')");
    });
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), "erro SQLite: FOREIGN KEY constraint failed");
    // SQLite keeps a transaction open when a deferred constraint makes COMMIT fail. Without an
    // explicit rollback, the orphan row would still be visible here and a new transaction could
    // not begin.
    auto rows = storage->transaction([](Connection& db) {
        return db.query_row("SELECT count(*) FROM child", [](const Row& r) { return r.integer<int>(0); });
    });
    ASSERT_TRUE(rows);
    EXPECT_EQ(**rows, 0);
}

TEST(StorageOperations, APoisonedLockFailsEveryLaterOperation) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    // The exception passes through transaction to the caller unchanged instead of becoming an
    // error value, and marks the storage as poisoned on its way.
    EXPECT_THROW(storage->transaction([](Connection& db) -> StorageResult<void> {
        (void)db.execute("INSERT INTO app_settings(key, value) VALUES ('half', 'done')");
        throw std::runtime_error("thread died");
    }),
                 std::runtime_error);
    EXPECT_TRUE(storage->poisoned());

    const auto poisoned = StorageError::invalid_state("mutex do armazenamento envenenado");
    bool ran = false;
    // The flag shows that the refusal comes before the operation is called, and not from its
    // result.
    auto after = storage->transaction([&](Connection&) -> StorageResult<void> {
        ran = true;
        return {};
    });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), poisoned);
    EXPECT_EQ(after.error().message(), "estado inválido: mutex do armazenamento envenenado");
    // The named operations answer with the same error as transaction, so a poisoned storage gives
    // no partial answers, not even for a plain read.
    EXPECT_EQ(storage->schema_version().error(), poisoned);
    EXPECT_EQ(storage->setting("half").error(), poisoned);
    EXPECT_EQ(storage->set_setting("k", "v").error(), poisoned);
    EXPECT_EQ(storage->diagnostic_counts().error(), poisoned);
}

TEST(StorageOperations, InMemoryDatabasesAreIndependentAndCurrent) {
    auto first = Storage::in_memory();
    auto second = Storage::in_memory();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->schema_version(), 58u);
    EXPECT_EQ(second->schema_version(), 58u);
    // Writing to one and reading from the other shows that two in-memory storages do not share a
    // database.
    ASSERT_TRUE(first->set_setting("only", "first"));
    EXPECT_EQ(second->setting("only").value(), std::optional<std::string>{});
}

TEST(StorageOperations, ForeignKeysAreEnforced) {
    auto storage = Storage::in_memory();
    ASSERT_TRUE(storage);
    // SQLite by default leaves foreign keys unenforced until a connection turns them on, so this
    // insert is refused only if opening the storage did that. No account named nobody exists.
    auto orphan = storage->transaction([](Connection& db) {
        return db.execute(
            "INSERT INTO sync_state(account_id, scope, updated_at) VALUES ('nobody', 'INBOX', 'x')");
    });
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().message(), "erro SQLite: FOREIGN KEY constraint failed");
}

TEST(StorageOperations, FromConnectionRefusesANewerSchemaWithoutTouchingIt) {
    auto connection = open_connection(":memory:", kReadWriteFlags);
    ASSERT_TRUE(connection);
    // Sets the stored version to 59, one above the 58 that a new storage reports, which is the
    // smallest step that counts as too new.
    testing::exec(connection->get(), "CREATE TABLE future (x); PRAGMA user_version = 59;");
    auto storage = Storage::from_connection(std::move(*connection));
    ASSERT_FALSE(storage);
    // The error carries the version found first and the supported one second.
    EXPECT_EQ(storage.error(), StorageError::schema_too_new(59, 58));
}

} // namespace
} // namespace corvella::storage
