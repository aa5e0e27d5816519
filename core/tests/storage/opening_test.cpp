// The safe opening of a data folder: health check, recovery, pre-update and daily backups.

#include "storage/health.h"
#include "storage/lock.h"
#include "storage/storage.h"
#include "support.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pinned_clock;
using testing::pinned_time;

// Runs the safe opening against real files in a temporary folder and checks what it leaves on
// disk. A typical test writes a database and backups, sets the backups' modification times, opens
// with a pinned clock, then compares the notice, the schema version and the file names. Two clocks
// meet here: the pinned one stamps names and measures age, while new files carry the machine's
// real time. A test that depends on a backup's age must therefore set that time before it opens.
class SafeOpening : public ::testing::Test {
protected:
    fs::path data() const { return dir_.path(); }
    fs::path db() const { return dir_.path() / "corvella.sqlite3"; }
    fs::path backups() const { return dir_.path() / "backups"; }

    // The default instant appears in expected names as 20250115T093000. A test passes a later time
    // to act as a later start over the same folder.
    StorageResult<OpenedStorage> open(std::chrono::system_clock::time_point at = pinned_time()) {
        return Storage::open_safely(data(), pinned_clock(at));
    }
    // Names come newest first, so front() is the newest backup and a change of front() means that
    // a new one was made.
    std::vector<std::string> backup_names() const { return health::backup_names(data()); }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list. With
    // the error code, a missing folder gives an empty list instead of an exception.
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
    // A database file with `setting` stored, stopped at `step`.
    void write_database(const fs::path& path, std::uint32_t step, const std::string& setting = "") {
        auto connection = testing::database_at_step(path.string(), step);
        // Below step 30 the setting is dropped without failing, so a caller that needs the mark
        // must ask for step 30 or later.
        if (!setting.empty() && step >= 30)
            testing::exec(connection.get(), "INSERT INTO app_settings VALUES ('mark', '" + setting + "')");
    }
    // Missing parent folders are created, so writing a backup also makes the backups folder. The
    // stream is a temporary that closes within its statement, so the bytes are on disk before the
    // opening reads them.
    void write_bytes(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The seed is fixed, so the same size gives the same bytes on each call. A test can then
    // rebuild the content it wrote and compare it with the copy that was moved aside.
    std::string random_bytes(std::size_t size) {
        std::mt19937 generator(42);
        std::string bytes(size, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(generator());
        return bytes;
    }
    // Keeps three outcomes apart: the stored text, nothing when the mark was never set, and
    // "<error>" when the read failed. A failed read thus cannot pass for a missing mark.
    std::optional<std::string> mark(Storage& storage) {
        auto value = storage.setting("mark");
        return value ? *value : std::optional<std::string>{"<error>"};
    }

    // GoogleTest builds a new fixture for each test, so no test sees files left by another.
    testing::TempDir dir_;
};

TEST_F(SafeOpening, FirstStartCreatesTheDatabaseAndOneDailyBackup) {
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message();
    // A notice reports a recovery. Creating the database on a first start is not one, so it stays
    // unset.
    EXPECT_FALSE(opened->notice);
    EXPECT_EQ(opened->storage.schema_version(), 58u);
    EXPECT_EQ(backup_names(), std::vector<std::string>{"20250115T093000-v58-daily.sqlite3"});
    EXPECT_EQ(health::check(backups() / "20250115T093000-v58-daily.sqlite3"),
              (health::FileHealth{health::FileHealth::State::healthy, 58}));
    EXPECT_FALSE(fs::exists(data() / "damaged"));
}

TEST_F(SafeOpening, TheDailyBackupWaitsADayByTheNewestBackupsAge) {
    ASSERT_TRUE(open());
    auto first = backups() / "20250115T093000-v58-daily.sqlite3";
    struct Case {
        std::chrono::seconds age; // of the newest backup when the engine starts again
        bool backup;
    };
    // The limit is 86,400 seconds, inclusive: one second less makes no backup, exactly a day makes
    // one. An age of -60 seconds, a backup dated in the future, also counts as due, so a clock
    // that was set back cannot hold backups off.
    const Case cases[] = {{10s, false}, {86'399s, false}, {86'400s, true}, {-60s, true}};
    // Counts the backup of the first opening. The first three cases run at 48 hours past the
    // pinned time; the third makes a backup, so the fourth runs at 72 hours and its new name
    // cannot collide.
    int made = 1;
    for (const auto& c : cases) {
        // The backup's modification time says how old it is, whatever its name.
        auto at = pinned_time() + std::chrono::hours(24 * (made + 1));
        // All backups get the same age, including one just made, which still carries the real time
        // of its writing.
        for (const auto& name : backup_names())
            fs::last_write_time(backups() / name, std::chrono::file_clock::from_sys(at - c.age));
        auto before = backup_names().front();
        auto opened = open(at);
        ASSERT_TRUE(opened);
        EXPECT_EQ(backup_names().front() != before, c.backup) << "age " << c.age.count();
        made += c.backup ? 1 : 0;
    }
    EXPECT_EQ(backup_names().size(), 3u);
    EXPECT_TRUE(fs::exists(first)) << "three backups: none pruned yet";
}

TEST_F(SafeOpening, APoisonedLockSkipsTheDailyBackupQuietly) {
    auto opened = open();
    ASSERT_TRUE(opened);
    // The exception leaves through the transaction to the caller and poisons the storage's lock,
    // the state that the next call must cope with.
    EXPECT_THROW(
        opened->storage.transaction([](Connection&) -> StorageResult<void> { throw std::bad_alloc(); }),
        std::bad_alloc);
    // The existing backup carries the real time, which is later than this clock, so its age is
    // negative and a backup would be due. The unchanged count therefore comes from the poisoned
    // lock, and the call reports nothing.
    opened->storage.daily_backup(data(), pinned_clock(pinned_time() + 48h));
    EXPECT_EQ(backup_names().size(), 1u);
}

TEST_F(SafeOpening, AnOlderDatabaseIsCopiedBeforeItIsMigrated) {
    write_database(db(), 30, "antes");
    // The real clock here: the fresh copy's modification time is what keeps the daily backup away.
    auto opened = Storage::open_safely(data());
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_FALSE(opened->notice);
    EXPECT_EQ(opened->storage.schema_version(), 58u);
    EXPECT_EQ(mark(opened->storage), "antes");
    // The copy is the newest backup and is fresh, so no daily backup follows it.
    ASSERT_EQ(backup_names().size(), 1u);
    // The stamp comes from the real clock here, so just the version and the reason in the name can
    // be compared.
    EXPECT_TRUE(backup_names().front().ends_with("-v30-before-update.sqlite3")) << backup_names().front();
    // Version 30 inside the copy proves that it was taken before the migration changed the
    // database to 58.
    EXPECT_EQ(health::check(backups() / backup_names().front()),
              (health::FileHealth{health::FileHealth::State::healthy, 30}));
}

TEST_F(SafeOpening, AStoreOfThePreviousVersionOpensAndKeepsItsWrittenDomainsFromThenOn) {
    {
        // The inner block closes this connection before the opening under test takes the file.
        auto old = testing::database_at_step(db().string(), 53);
        testing::exec(old.get(), R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'imap', 'x', 'A', 'a@x', 'blue', 'connected');
INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES ('a', 'thread:1', 'email', 't', '[]');
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope)
  VALUES ('a', 'thread:1', 'm1', 1, 'd', 'b', '[{"name":"Ana","address":"ana@cliente.com.br"}]', '[]', '[]', 'INBOX');
)sql");
    }
    auto opened = Storage::open_safely(data());
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->storage.schema_version(), 58u);
    ASSERT_EQ(backup_names().size(), 1u);
    EXPECT_TRUE(backup_names().front().ends_with("-v53-before-update.sqlite3")) << backup_names().front();
    // Counts the stored rows directly, to tell a domain that was saved from one that was merely
    // computed for an answer.
    auto kept = [&] {
        return opened->storage.with_connection([](Connection& db) {
            return db.query_row("SELECT count(*) FROM mail_written_domains",
                                [](const Row& row) { return row.integer<std::int64_t>(0); });
        });
    };
    // The order of these three checks matters. After the migration the table is still empty; the
    // first request for written domains derives one from the recipient of the account's own
    // message and stores it, so the count goes from 0 to 1.
    EXPECT_EQ(kept().value(), std::optional<std::int64_t>(0));
    EXPECT_EQ(opened->storage.written_domains("a").value(), std::set<std::string>{"cliente.com.br"});
    EXPECT_EQ(kept().value(), std::optional<std::int64_t>(1));
}

TEST_F(SafeOpening, ANewerDatabaseIsRefusedAndNothingIsTouched) {
    write_database(db(), 58, "futuro");
    {
        // Raising just the version number gives a database one step ahead of the supported 58,
        // with its tables otherwise unchanged. The block closes the connection before the first
        // snapshot is taken.
        auto connection = open_connection(db().string(), kReadWriteFlags);
        testing::exec(connection->get(), "PRAGMA user_version = 59");
    }
    write_bytes(backups() / "20240101T000000-v58-daily.sqlite3", "old backup");
    // At 100 hours old this backup would make a daily one due, so an unchanged folder also shows
    // that the refusal comes before any backup or pruning.
    fs::last_write_time(backups() / "20240101T000000-v58-daily.sqlite3",
                        std::chrono::file_clock::from_sys(pinned_time() - 100h));
    // Bytes and modification time are joined for each path, so a rewrite with identical content
    // still shows as a change.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(data()))
            if (entry.is_regular_file())
                files[entry.path().string()] =
                    testing::file_bytes(entry.path()) + "@" +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
        return files;
    };
    auto before = snapshot();
    auto opened = open();
    auto after = snapshot();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is_schema_too_new());
    EXPECT_EQ(opened.error().message(), "banco usa o esquema 59, mas esta versão suporta até 58");
    for (const auto& [path, content] : after)
        EXPECT_TRUE(before.contains(path)) << path << " appeared";
    // With no new paths and equal counts, both maps hold the same paths. The lookup below uses
    // operator[], which would otherwise insert an empty entry for a missing file.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, content] : before)
        EXPECT_TRUE(after[path] == content) << path << " changed";
}

TEST_F(SafeOpening, AnEmptyFileIsANewDatabase) {
    // SQLite accepts a file of zero bytes as an empty database, so this is neither damage nor an
    // older store that needs a copy before its update.
    write_bytes(db(), "");
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_FALSE(opened->notice);
    EXPECT_EQ(opened->storage.schema_version(), 58u);
    EXPECT_EQ(backup_names(), std::vector<std::string>{"20250115T093000-v58-daily.sqlite3"});
}

TEST_F(SafeOpening, ADamagedFileIsReplacedByTheNewestHealthyBackup) {
    write_bytes(db(), random_bytes(8192));
    // The newest backup is damaged too, so the search must pass over 20250110, accept 20250109 and
    // never reach 20250108. The different marks show which one was restored.
    write_bytes(backups() / "20250110T000000-v58-daily.sqlite3", random_bytes(4096));
    write_database(backups() / "20250109T000000-v58-daily.sqlite3", 58, "salvo");
    write_database(backups() / "20250108T000000-v58-daily.sqlite3", 58, "mais velho");
    // An age of one hour keeps the daily backup away, so the count at the end shows the effect of
    // recovery alone.
    for (const auto& name : backup_names())
        fs::last_write_time(backups() / name, std::chrono::file_clock::from_sys(pinned_time() - 1h));
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message();
    ASSERT_TRUE(opened->notice);
    EXPECT_EQ(*opened->notice,
              (StartupNotice{StartupNotice::Kind::restored, "20250109T000000-v58-daily.sqlite3"}));
    EXPECT_EQ(mark(opened->storage), "salvo");
    EXPECT_EQ(listing(data() / "damaged"), std::vector<std::string>{"20250115T093000-corvella.sqlite3"});
    EXPECT_EQ(testing::file_bytes(data() / "damaged" / "20250115T093000-corvella.sqlite3"),
              random_bytes(8192));
    EXPECT_EQ(backup_names().size(), 3u) << "both backups stay; no daily backup within the day";
}

TEST_F(SafeOpening, ADamagedFileMovesAsideWithItsSideFiles) {
    write_bytes(db(), random_bytes(4096));
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        write_bytes(db().string() + suffix, std::string("side ") + suffix);
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message();
    // The fresh kind carries no backup name, since nothing was restored.
    EXPECT_EQ(opened->notice, (StartupNotice{StartupNotice::Kind::fresh, ""}));
    EXPECT_EQ(listing(data() / "damaged"),
              (std::vector<std::string>{
                  "20250115T093000-corvella.sqlite3", "20250115T093000-corvella.sqlite3-journal",
                  "20250115T093000-corvella.sqlite3-shm", "20250115T093000-corvella.sqlite3-wal"}));
    EXPECT_EQ(testing::file_bytes(data() / "damaged" / "20250115T093000-corvella.sqlite3-wal"), "side -wal");
    // A journal or log left behind would sit beside the new database under the name SQLite looks
    // for, and could be applied to a file it does not belong to.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(db().string() + suffix)) << suffix;
    EXPECT_EQ(opened->storage.schema_version(), 58u);
    EXPECT_EQ(backup_names(), std::vector<std::string>{"20250115T093000-v58-daily.sqlite3"});
}

TEST_F(SafeOpening, NoHealthyBackupGivesAFreshDatabase) {
    write_bytes(db(), random_bytes(4096));
    write_bytes(backups() / "20250110T000000-v58-daily.sqlite3", random_bytes(100));
    write_database(backups() / "20250109T000000-v58-daily.sqlite3", 58);
    {
        // This backup is a well-formed database, but its version 59 is newer than the supported
        // 58. Recovery has to pass over it just as it does over the random bytes.
        auto future =
            open_connection((backups() / "20250109T000000-v58-daily.sqlite3").string(), kReadWriteFlags);
        testing::exec(future->get(), "PRAGMA user_version = 59");
    }
    // At 48 hours old these files do not hold off the daily backup, although recovery could use
    // neither of them.
    for (const auto& name : backup_names())
        fs::last_write_time(backups() / name, std::chrono::file_clock::from_sys(pinned_time() - 48h));
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->notice, (StartupNotice{StartupNotice::Kind::fresh, ""}));
    EXPECT_EQ(opened->storage.schema_version(), 58u);
    EXPECT_EQ(mark(opened->storage), std::nullopt);
    // The unusable backups stay; the new daily backup is the newest.
    EXPECT_EQ(backup_names(), (std::vector<std::string>{"20250115T093000-v58-daily.sqlite3",
                                                        "20250110T000000-v58-daily.sqlite3",
                                                        "20250109T000000-v58-daily.sqlite3"}));
}

TEST_F(SafeOpening, OnlyTheThreeNewestBackupsAreKept) {
    fs::create_directories(backups());
    for (const char* name : {"20250101T000000-v58-daily.sqlite3", "20250102T000000-v58-daily.sqlite3",
                             "20250103T000000-v58-daily.sqlite3"})
        write_database(backups() / name, 58);
    // Neither name has the form of a backup. The second sorts before all the real ones, so pruning
    // that took the first names in the folder would delete it.
    write_bytes(backups() / "notes.txt", "keep me");
    write_bytes(backups() / "00000000T000000-v1-daily.sqlite3.bak", "keep me too");
    for (const auto& name : backup_names())
        fs::last_write_time(backups() / name, std::chrono::file_clock::from_sys(pinned_time() - 48h));
    ASSERT_TRUE(open());
    // Three backups and the new one make four, so the oldest, 20250101, is removed. Both foreign
    // files stay and do not count toward the three.
    EXPECT_EQ(listing(backups()),
              (std::vector<std::string>{
                  "00000000T000000-v1-daily.sqlite3.bak", "20250102T000000-v58-daily.sqlite3",
                  "20250103T000000-v58-daily.sqlite3", "20250115T093000-v58-daily.sqlite3", "notes.txt"}));
}

TEST_F(SafeOpening, APreUpdateBackupThatCannotBeWrittenStopsTheOpening) {
    write_database(db(), 30, "intacto");
    // This is the exact name that the pre-update copy takes at the pinned time and version 30. The
    // existing file is not accepted as that copy, so the opening fails.
    write_bytes(backups() / "20250115T093000-v30-before-update.sqlite3", "already here");
    auto before = testing::file_bytes(db());
    auto opened = open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, StorageErrorKind::sqlite);
    // Without a copy to go back to, the migration must not start, so the database keeps its bytes.
    EXPECT_EQ(testing::file_bytes(db()), before);
}

// A writer killed in the middle of a transaction leaves a hot rollback journal. That is a crash, not
// damage: the next start must roll it back and open the last committed data, with no notice.
TEST_F(SafeOpening, ACrashedWriterIsRolledBackNotTreatedAsDamage) {
    ASSERT_TRUE(open());
    {
        auto opened = open(pinned_time() + 1h);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->storage.set_setting("mark", "committed"));
    }
    // The block above has closed its storage, so no open SQLite connection is carried across the
    // fork. The child opens one of its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(this->db().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            _exit(2);
        // A tiny page cache makes SQLite write changed pages into the database file before COMMIT,
        // so the file on disk really holds half a transaction.
        sqlite3_exec(db,
                     "PRAGMA cache_size = 1; BEGIN IMMEDIATE; UPDATE app_settings SET value = 'torn';"
                     "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                     "FROM n WHERE i < 20000) INSERT INTO filler SELECT randomblob(200) FROM n;",
                     nullptr, nullptr, nullptr);
        ::kill(::getpid(), SIGKILL);
        // Reached just if the kill failed. Leaving by _exit skips destructors, so the child cannot
        // delete the temporary folder that the parent still uses.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Accepts death by SIGKILL and nothing else, so a child that could not open the database, exit
    // code 2, fails here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(db().string() + "-journal")) << "the killed writer left its journal";
    ASSERT_GT(fs::file_size(db().string() + "-journal"), 0u);

    auto opened = open(pinned_time() + 2h);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_FALSE(opened->notice);
    EXPECT_EQ(mark(opened->storage), "committed");
    EXPECT_FALSE(fs::exists(data() / "damaged"));
    // The filler table was created inside the killed transaction, so finding none shows that the
    // schema change was undone along with the torn setting.
    auto filler = opened->storage.transaction([](Connection& db) {
        return db.query_row("SELECT count(*) FROM sqlite_schema WHERE name = 'filler'",
                            [](const Row& r) { return r.integer<int>(0); });
    });
    EXPECT_EQ(**filler, 0);
}

// Every file under the data folder with its bytes and modification time.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = testing::file_bytes(entry.path()) + "@" +
                                           std::to_string(entry.last_write_time().time_since_epoch().count());
    return files;
}

// A database that cannot be read now is not damaged: nothing may be moved aside or restored, or
// data committed after the last backup would be lost.
TEST_F(SafeOpening, ALockedDatabaseIsUnavailableAndStaysInPlace) {
    {
        auto opened = open();
        ASSERT_TRUE(opened);
        // Written after the opening made its backup, so a restore would lose this value and the
        // last checks would notice.
        ASSERT_TRUE(opened->storage.set_setting("mark", "after the backup"));
    }
    // Another connection holds a write transaction with a change not yet committed.
    auto holder = open_connection(db().string(), kReadWriteFlags);
    ASSERT_TRUE(holder);
    // An exclusive transaction keeps other connections from even reading a database in
    // rollback-journal mode, so the health check itself meets the lock.
    testing::exec(holder->get(), "BEGIN EXCLUSIVE; INSERT INTO app_settings VALUES ('other', 'pending')");
    // Taken once the lock is held, so files that the holder's transaction created are part of the
    // expected state.
    const auto before = snapshot(data());

    auto opened = open(pinned_time() + 48h);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, StorageErrorKind::sqlite);
    EXPECT_EQ(opened.error().message(), "erro SQLite: database is locked");
    EXPECT_EQ(snapshot(data()), before);
    EXPECT_FALSE(fs::exists(data() / "damaged"));

    // The other process's commit still succeeds, and the next start sees both changes.
    testing::exec(holder->get(), "COMMIT");
    holder->reset();
    auto reopened = open(pinned_time() + 48h);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_FALSE(reopened->notice);
    EXPECT_EQ(mark(reopened->storage), "after the backup");
    EXPECT_EQ(reopened->storage.setting("other").value(), "pending");
}

TEST_F(SafeOpening, ADatabaseWithoutReadPermissionIsUnavailableAndStaysInPlace) {
    {
        auto opened = open();
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->storage.set_setting("mark", "kept"));
    }
    fs::permissions(data(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(db(), fs::perms::none);
    // Root reads every file, so the opening runs in a child process as an unprivileged user, whose
    // own folder and files these are (another user's would be refused before any open).
    if (geteuid() == 0) {
        ASSERT_EQ(chown(data().c_str(), 65534, 65534), 0);
        for (const auto& entry : fs::recursive_directory_iterator(data()))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    const auto before = snapshot(data());
    // The child's assertions would not reach the parent's test result, so it sends its answer
    // through this pipe and the parent checks the text.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        // The group is changed first, because a process that has given up root can no longer
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        auto opened = open(pinned_time() + 48h);
        const std::string answer = opened ? std::string("opened") : opened.error().message();
        if (write(pipe_ends[1], answer.data(), answer.size()) < 0)
            _exit(3);
        _exit(0);
    }
    // The parent must close its own write end, or the read loop below would never see the end of
    // the data.
    close(pipe_ends[1]);
    std::string answer;
    char chunk[256];
    // Reads until the child closes its end, and only then waits for it. One read may return just
    // part of the message.
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answer, "erro SQLite: unable to open database file");
    EXPECT_EQ(snapshot(data()), before);
    EXPECT_FALSE(fs::exists(data() / "damaged"));

    // Puts the access and the owner back, because the last opening runs in the parent and a folder
    // of another user would be refused.
    fs::permissions(db(), fs::perms::owner_read | fs::perms::owner_write);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(data().c_str(), 0, 0), 0);
        for (const auto& entry : fs::recursive_directory_iterator(data()))
            ASSERT_EQ(lchown(entry.path().c_str(), 0, 0), 0) << entry.path();
    }
    auto reopened = open(pinned_time() + 48h);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_FALSE(reopened->notice);
    EXPECT_EQ(mark(reopened->storage), "kept");
}

// A file or folder the engine keeps in the data folder, planted as a symbolic link into a folder
// of someone else's: the opening refuses it, naming the link, and nothing is made, read or copied
// where it points. The lock refuses its own link too.
TEST_F(SafeOpening, APlantedLinkIsRefusedAndNothingIsMadeWhereItPoints) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& data, const fs::path& elsewhere)> plant;
        std::string link; // the path the error names, under the data folder
    };
    // Builds the function that plants one link, copying both paths because it runs after this call
    // returns. A symbolic link may point to a file that does not exist, so a careless open with
    // creation would make that file elsewhere and betray itself.
    const auto link = [](const std::string& from, const std::string& to) {
        return [from, to](const fs::path& data, const fs::path& elsewhere) {
            fs::create_directories((data / from).parent_path());
            fs::create_symlink(elsewhere / to, data / from);
        };
    };
    const Case cases[] = {
        {"the store, to a file not there yet", link("corvella.sqlite3", "store.sqlite3"), "corvella.sqlite3"},
        {"the store, to a folder", link("corvella.sqlite3", ""), "corvella.sqlite3"},
        {"the lock", link("corvella.lock", "lock"), "corvella.lock"},
        {"the write-ahead log", link("corvella.sqlite3-wal", "wal"), "corvella.sqlite3-wal"},
        {"the shared memory", link("corvella.sqlite3-shm", "shm"), "corvella.sqlite3-shm"},
        {"the rollback journal", link("corvella.sqlite3-journal", "journal"), "corvella.sqlite3-journal"},
        {"the backups folder", link("backups", ""), "backups"},
        {"a backup", link("backups/20250101T000000-v58-daily.sqlite3", "copy.sqlite3"),
         "backups/20250101T000000-v58-daily.sqlite3"},
        {"the damaged folder", link("damaged", ""), "damaged"},
        {"a damaged copy", link("damaged/20250101T000000-corvella.sqlite3", "old"),
         "damaged/20250101T000000-corvella.sqlite3"},
    };
    for (const Case& c : cases) {
        // New folders for each case keep one planted link from hiding whether the next is found.
        testing::TempDir data, elsewhere;
        c.plant(data.path(), elsewhere.path());
        auto opened = Storage::open_safely(data.path(), pinned_clock(pinned_time()));
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().kind, StorageErrorKind::file_system) << c.name;
        EXPECT_NE(opened.error().message().find((data.path() / c.link).string() + " é um link simbólico"),
                  std::string::npos)
            << c.name << ": " << opened.error().message();
        // Asking the check directly gives the same error, which shows that the opening passes it
        // on unchanged and leaves the link in place.
        EXPECT_EQ(refuse_planted_links(data.path()).error(), opened.error()) << c.name;
        std::vector<std::string> there;
        for (const auto& entry : fs::directory_iterator(elsewhere.path()))
            there.push_back(entry.path().filename().string());
        EXPECT_EQ(there, std::vector<std::string>{}) << c.name;
    }
    // The lock's own open refuses a link even where the check was not asked first.
    testing::TempDir data, elsewhere;
    fs::create_symlink(elsewhere.path() / "lock", data.path() / "corvella.lock");
    // ELOOP is what the system reports when an open that must not follow links meets one.
    auto lock = lock_data_dir(data.path());
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), std::error_code(ELOOP, std::system_category()));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "lock"));
    // A folder without links opens.
    testing::TempDir plain;
    // The control case: a check that refused every folder would pass all the cases above.
    EXPECT_TRUE(refuse_planted_links(plain.path()));
    EXPECT_TRUE(Storage::open_safely(plain.path(), pinned_clock(pinned_time())));
}

TEST(BackupStamp, IsFifteenCharactersOfUtcTime) {
    using namespace std::chrono;
    // The milliseconds are cut, not rounded, so 999 ms still gives 093000. A time before 1970 is
    // held at the epoch: noon on 1969-12-31 becomes 19700101T000000. The fixed width makes the
    // text order of names match their time order.
    const std::pair<system_clock::time_point, const char*> cases[] = {
        {sys_days{year{2025} / 1 / 15} + 9h + 30min + 999ms, "20250115T093000"},
        {sys_days{year{2024} / 2 / 29} + 23h + 59min + 59s, "20240229T235959"},
        {system_clock::time_point{}, "19700101T000000"},
        {sys_days{year{1969} / 12 / 31} + 12h, "19700101T000000"},
    };
    for (const auto& [at, text] : cases)
        EXPECT_EQ(health::stamp(at), text);
}

} // namespace
} // namespace corvella::storage
