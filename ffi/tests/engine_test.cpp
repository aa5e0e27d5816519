/*
 * Runs the engine through its public interface and checks the answers, the files it leaves and the
 * errors it reports. Fixture tests get their own temporary folder, start an engine on it with
 * start(), and use call() to turn the callback interface into a plain return value. Commands named
 * "engine_probe_" give the tests control over paths that ordinary commands reach only by chance.
 * All engines share one FakeHost, so what a test changes in it stays for the next test and has to
 * be put back. Work of an engine can outlive its object and keep the folder locked, so a test that
 * starts again or edits the store first calls wait_until_free().
 */
#include "base/clock.h"
#include "corvella/engine.h"
#include "corvella/engine_contract.h"
#include "engine.h"
#include "host/runtime.h"
#include "storage/lock.h"
#include "storage/storage.h"

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace corvella;
using namespace corvella::engine;
using namespace std::chrono_literals;

namespace {

// The application's side. The text model of a process is the first host installed, so every
// engine of this test program shares this one host.
class FakeHost : public AppHost {
public:
    // Keeps the event name, one space and the JSON payload as a single string, so that a test can
    // compare a whole list, for example "tasks:due 2".
    void emit(std::string event, std::string payload) override {
        // Events can arrive on an engine thread while the test thread reads the list, so both
        // sides take this mutex.
        std::lock_guard lock(mutex);
        events.push_back(event + " " + payload);
        changed.notify_all();
    }
    bool notify(std::string, std::string) override { return true; }
    bool notify_code(std::string, std::string, std::string, std::string) override { return true; }
    bool open_url(std::string) override { return true; }
    bool open_path(std::string) override { return true; }
    bool reveal_path(std::string) override { return true; }
    void focus() override {}
    // This word comes back as JSON text from "mail_ai_text_status", which the timeout test checks.
    std::string text_availability() override { return "available"; }
    // Answers with the prompt behind "eco: ", or first blocks for as long as a test keeps `hold`
    // set.
    corvella::host::TextReply text_generate(std::string, std::string prompt) override {
        std::shared_future<void> gate;
        {
            // The gate is copied under the lock and waited on after the lock is released. Waiting
            // with the mutex held would block emit and copy_text, and also the test, which needs
            // the mutex to clear `hold` before it releases the gate.
            std::lock_guard lock(mutex);
            gate = hold;
        }
        // A default-made shared_future has no state and may not be waited on, so an empty `hold`
        // means answer at once.
        if (gate.valid())
            gate.wait();
        return {"available", "eco: " + prompt, std::nullopt};
    }
    // The text is recorded even when the answer is false, so a test can tell a clipboard that
    // failed from a copy that was never tried.
    bool copy_text(std::string text) override {
        std::lock_guard lock(mutex);
        copied.push_back(text);
        return clipboard_works;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<std::string> copied;
    // Stays as set for later tests, so whoever sets it to false must set it to true again.
    bool clipboard_works = true;
    // A test stores a promise's future here to keep generations unanswered. A call already waiting
    // has its own copy, so clearing this field affects later calls only, and setting the promise
    // still wakes the waiting one.
    std::shared_future<void> hold;
};

// The static is made on the first call and lives until the program ends, so every test gets the
// same object.
std::shared_ptr<FakeHost> shared_host() {
    static auto host = std::make_shared<FakeHost>();
    return host;
}

// Runs SQL on a database file of its own connection (as another program, or an older or newer
// build, would have left it). Like such a program it waits while the engine's work that outlives
// an engine object still writes.
void write_database(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ needs a function that returns void, and it leaves this helper only: the calling
    // test goes on after a failure here.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Up to ten seconds of waiting for another connection's lock, where SQLite would otherwise
    // answer busy at once.
    sqlite3_busy_timeout(db, 10'000);
    char* error = nullptr;
    // sqlite3_exec runs the statements one after another and stops at the first that fails, so a
    // failure can leave the earlier ones applied.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message was allocated by SQLite and must go back to it; a null pointer is accepted when
    // there was no error.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Reads the bytes unchanged. A missing file gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string scalar(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Read-only, so asking about a store that does not exist cannot create one. The open's result
    // is not looked at here: after a failed open the prepare fails too and "<error>" is returned.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 10'000);
    sqlite3_stmt* statement = nullptr;
    std::string value = "<error>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        int step = sqlite3_step(statement);
        // The NULL check must come before the text is read: sqlite3_column_text gives a null
        // pointer for SQL NULL, and a std::string cannot be built from that.
        if (step == SQLITE_ROW)
            value = sqlite3_column_type(statement, 0) == SQLITE_NULL
                        ? "NULL"
                        : reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        else
            value = "<none>";
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Gives each test a folder of its own, with the engine's data, cache and downloads beneath it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/corvella-engine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    // Runs after the test body has returned, so the engines held in its local variables are
    // already dropped when the folder is removed.
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Only the data folder varies. A refused start comes back as a value, which lets the tests
    // compare the exact error.
    std::expected<std::shared_ptr<Engine>, EngineError> start(const std::filesystem::path& data) {
        return Engine::start(data, root_ / "cache", root_ / "downloads", shared_host());
    }

    // Background work of an engine that is gone (a routine cycle, a reminder check) may hold the
    // folder a little longer; this waits until that work has let go.
    static bool wait_until_free(const std::filesystem::path& data) {
        // 2500 tries with 2 ms between them bound the wait at a little over five seconds.
        for (int i = 0; i < 2500; ++i) {
            // The outer result says whether the attempt itself worked, the inner one whether the
            // lock was obtained or someone else has it. The lock taken here is dropped again at
            // the end of the round, so the caller can start an engine afterwards.
            auto lock = storage::lock_data_dir(data);
            if (lock && lock->has_value())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Blocks the test thread until the engine's callback has delivered the answer. The callback
    // refers to the local promise, which stays alive because get() does not return before the
    // value is set. A command that never answers would therefore hang the test.
    static Answer call(const Engine& engine, std::string command, std::string args) {
        std::promise<Answer> answer;
        engine.call(std::move(command), std::move(args),
                    [&answer](Answer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    }

    std::filesystem::path root_;
};

} // namespace

TEST(Arguments, EmptyOrBlankTextIsAnEmptyObject) {
    // The last text holds multi-byte characters, so trimming ASCII spaces alone would not pass.
    for (const char* blank : {"", "   ", "\t\r\n", "\xe2\x80\x83\xc2\xa0 "}) {
        auto args = read_arguments(blank);
        ASSERT_TRUE(args) << blank;
        EXPECT_EQ(*args, nlohmann::json::object());
    }
}

TEST(Arguments, AnyJsonValuePassesAndFaultsAreInvalidArguments) {
    // Parsing accepts arrays and plain strings as well as objects; a command that needs named
    // members refuses them later.
    EXPECT_EQ(read_arguments("[1]").value(), nlohmann::json::array({1}));
    EXPECT_EQ(read_arguments("\"texto\"").value(), "texto");
    struct Case {
        std::string args;
        std::string message;
    };
    // Columns count from 1. In "{} {}" the first value ends at column 2, column 3 is the space,
    // and the second brace at column 4 is the fault. The nested arrays fail at the 128th bracket.
    const Case cases[] = {
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 128"},
    };
    for (const auto& c : cases) {
        auto args = read_arguments(c.args);
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error(), EngineError::invalid_arguments(c.message));
    }
    // One level less than the refused case: 127 nested arrays are the deepest that pass.
    EXPECT_TRUE(read_arguments(std::string(127, '[') + std::string(127, ']')));
}

// The expected bytes are a four-byte tag, highest byte first. An error that carries text adds a
// four-byte length and the bytes: "too_late" has 8 of them, hence 0, 0, 0, 8 before the letters.
TEST(EngineErrorWire, TagThenField) {
    EXPECT_EQ(EngineError::busy().serialise(), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(EngineError::future_data().serialise(), (std::vector<std::uint8_t>{0, 0, 0, 2}));
    std::vector<std::uint8_t> too_late = {0, 0, 0, 6, 0, 0, 0, 8, 't', 'o', 'o', '_', 'l', 'a', 't', 'e'};
    EXPECT_EQ(EngineError::command("too_late").serialise(), too_late);
}

TEST(Contract, TheEngineAnswersTheValuesDerivedFromTheDescription) {
    // The literal pins the number itself; the next check alone would still pass if the function
    // and the constant changed together.
    EXPECT_EQ(corvella_ffi_contract_version(), 31u);
    EXPECT_EQ(corvella_ffi_contract_version(), CORVELLA_CONTRACT_VERSION);
    // Each row pairs the value the engine answers with the constant from the contract header, so a
    // new interface method needs a row here to be covered.
    const std::pair<std::uint16_t, unsigned> checksums[] = {
        {corvella_ffi_checksum_constructor_engine_start(), CORVELLA_CHECKSUM_CONSTRUCTOR_ENGINE_START},
        {corvella_ffi_checksum_constructor_mcpbridge_start(), CORVELLA_CHECKSUM_CONSTRUCTOR_MCPBRIDGE_START},
        {corvella_ffi_checksum_method_apphost_emit(), CORVELLA_CHECKSUM_METHOD_APPHOST_EMIT},
        {corvella_ffi_checksum_method_apphost_notify(), CORVELLA_CHECKSUM_METHOD_APPHOST_NOTIFY},
        {corvella_ffi_checksum_method_apphost_notify_code(), CORVELLA_CHECKSUM_METHOD_APPHOST_NOTIFY_CODE},
        {corvella_ffi_checksum_method_apphost_open_url(), CORVELLA_CHECKSUM_METHOD_APPHOST_OPEN_URL},
        {corvella_ffi_checksum_method_apphost_open_path(), CORVELLA_CHECKSUM_METHOD_APPHOST_OPEN_PATH},
        {corvella_ffi_checksum_method_apphost_reveal_path(), CORVELLA_CHECKSUM_METHOD_APPHOST_REVEAL_PATH},
        {corvella_ffi_checksum_method_apphost_focus(), CORVELLA_CHECKSUM_METHOD_APPHOST_FOCUS},
        {corvella_ffi_checksum_method_apphost_text_availability(),
         CORVELLA_CHECKSUM_METHOD_APPHOST_TEXT_AVAILABILITY},
        {corvella_ffi_checksum_method_apphost_text_generate(),
         CORVELLA_CHECKSUM_METHOD_APPHOST_TEXT_GENERATE},
        {corvella_ffi_checksum_method_apphost_copy_text(), CORVELLA_CHECKSUM_METHOD_APPHOST_COPY_TEXT},
        {corvella_ffi_checksum_method_engine_call(), CORVELLA_CHECKSUM_METHOD_ENGINE_CALL},
        {corvella_ffi_checksum_method_engine_copy_code_from_notice(),
         CORVELLA_CHECKSUM_METHOD_ENGINE_COPY_CODE_FROM_NOTICE},
        {corvella_ffi_checksum_method_engine_startup_notice(),
         CORVELLA_CHECKSUM_METHOD_ENGINE_STARTUP_NOTICE},
        {corvella_ffi_checksum_method_mcpbridge_stop(), CORVELLA_CHECKSUM_METHOD_MCPBRIDGE_STOP},
        {corvella_ffi_checksum_method_mcpreader_read(), CORVELLA_CHECKSUM_METHOD_MCPREADER_READ},
    };
    // Equal pairs would still pass if two rows carried the same value. The set then ends up
    // smaller than the table and the size check fails.
    std::set<unsigned> distinct;
    for (auto [engine, description] : checksums) {
        EXPECT_EQ(engine, description);
        distinct.insert(engine);
    }
    EXPECT_EQ(distinct.size(), std::size(checksums));
}

TEST_F(EngineTest, StartsOnAFolderWithMissingParents) {
    auto engine = start(root_ / "a" / "b" / "data");
    ASSERT_TRUE(engine);
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "a" / "b" / "data"));
    // A start that had nothing to repair has no notice to give.
    EXPECT_EQ((*engine)->startup_notice(), std::nullopt);
    EXPECT_EQ((*engine)->core()->data_dir, root_ / "a" / "b" / "data");
}

TEST_F(EngineTest, LeftoverStagedFilesAreRemoved) {
    auto staging = root_ / "data" / "outgoing" / "staging";
    std::filesystem::create_directories(staging / "op-1");
    std::ofstream(staging / "op-1" / "0") << "anexo";
    // A file beside the staging folder shows that the clean-up stops at that folder and does not
    // empty its parent.
    std::ofstream(root_ / "data" / "outgoing" / "kept") << "x";
    // The engine object is dropped at the end of this statement; the checks below look at what
    // remains on disk.
    ASSERT_TRUE(start(root_ / "data"));
    EXPECT_FALSE(std::filesystem::exists(staging));
    EXPECT_TRUE(std::filesystem::exists(root_ / "data" / "outgoing" / "kept"));
}

// Whatever grants group or other a permission bit under `root` (symbolic links aside), as
// "path mode" lines.
std::vector<std::string> shared_entries(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    auto check = [&](const fs::path& path) {
        // symlink_status looks at the link and not at its target. A link's own mode bits say
        // nothing about who can read the target, so links are left out. For the rest, 0644 is
        // listed because the group and other bits are 044, while 0600 leaves none.
        const auto status = fs::symlink_status(path);
        if (!fs::is_symlink(status) &&
            (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
            out.push_back(fmt::format("{} {:o}", path.string(), static_cast<unsigned>(status.permissions())));
    };
    // The iterator below yields only what lies under the folder, so the folder itself is checked
    // here.
    check(root);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        check(entry.path());
    return out;
}

// The data and cache folders hold the mail store: with the usual umask 022 nothing the engine makes
// there, nor anything an earlier version left with wider modes, can be read by another user.
TEST_F(EngineTest, TheDataAndCacheFoldersAreTheOwnersAlone) {
    namespace fs = std::filesystem;
    // The umask belongs to the whole process, so the old value is kept to be put back at the end.
    // With 022 a file asked for with 0666 becomes 0644, so private modes have to come from the
    // engine and not from the environment.
    const mode_t umask_before = ::umask(022);
    // An earlier version's folders and files, as the umask made them.
    fs::create_directories(root_ / "data" / "backups");
    std::ofstream(root_ / "data" / "backups" / "old.sqlite3") << "x";
    std::ofstream(root_ / "data" / "notes") << "x";
    fs::create_directories(root_ / "cache" / "attachments" / "a");
    std::ofstream(root_ / "cache" / "attachments" / "a" / "f.pdf") << "x";
    fs::permissions(root_ / "data", fs::perms(0755));
    fs::permissions(root_ / "data" / "notes", fs::perms(0644));
    // Makes sure there is something to tighten: without a wide entry the checks after the start
    // would prove nothing about old files.
    ASSERT_FALSE(shared_entries(root_ / "data").empty());

    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    // Files the engine writes while it runs: staged attachments and inline images, store changes.
    ASSERT_TRUE(
        call(**engine, "mail_attachment_stage", R"({"name":"a.txt","mime":"text/plain","data":"YQ=="})"));
    ASSERT_TRUE(
        call(**engine, "mail_inline_image_stage", fmt::format(R"({{"data":"{}"}})", "iVBORw0KGgppbWFnZW0=")));
    ASSERT_TRUE(call(**engine, "mail_set_send_delay", R"({"seconds":5})"));
    EXPECT_TRUE(fs::exists(root_ / "data" / "corvella.sqlite3"));
    EXPECT_FALSE(fs::is_empty(root_ / "data" / "backups"));
    EXPECT_TRUE(fs::exists(root_ / "data" / "outgoing" / "staging"));
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the paths and their modes.
    EXPECT_EQ(shared_entries(root_ / "data"), std::vector<std::string>{});
    EXPECT_EQ(shared_entries(root_ / "cache"), std::vector<std::string>{});
    // Drops the engine held in the result, then waits for its background work before the next
    // start.
    engine->reset();
    ASSERT_TRUE(wait_until_free(root_ / "data"));

    // A folder the engine makes from nothing, missing parents included.
    auto fresh =
        Engine::start(root_ / "new" / "data", root_ / "new" / "cache", root_ / "downloads", shared_host());
    ASSERT_TRUE(fresh);
    // The check begins at "new", so the parent folder the engine had to create must be private as
    // well, not just "data" and "cache".
    EXPECT_EQ(shared_entries(root_ / "new"), std::vector<std::string>{});
    ::umask(umask_before);
}

TEST_F(EngineTest, ADataPathThatIsAFileIsUnavailableWithTheSystemsText) {
    std::ofstream(root_ / "file") << "x";
    // The file stands once as the data folder itself and once as its parent; both must end in the
    // same system error.
    for (auto data : {root_ / "file", root_ / "file" / "data"}) {
        auto engine = start(data);
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error(), EngineError::data_unavailable("Not a directory (os error 20)")) << data;
    }
}

TEST_F(EngineTest, ALockFileThatCannotBeOpenedIsUnavailableWithTheSystemsText) {
    // A folder in the lock file's place.
    std::filesystem::create_directories(root_ / "data" / "corvella.lock");
    auto engine = start(root_ / "data");
    ASSERT_FALSE(engine);
    // {0} appears twice in the format, so the data folder is named both in the entry's path and at
    // the end of the sentence.
    EXPECT_EQ(
        engine.error(),
        EngineError::data_unavailable(fmt::format(
            "erro de armazenamento: {0}/corvella.lock não é um arquivo comum; o Corvella guarda os seus "
            "dados só em arquivos comuns seus, na pasta de dados {0}",
            (root_ / "data").string())));
}

// A file the engine keeps in the data folder that is not the user's own regular file: a FIFO
// (opened, it would hold the start for good), a second name of a file (a hard link to another
// user's world-writable file would hand them the mail), another user's file, a folder, a link.
// The start is refused with a text naming the entry and the data folder, in bounded time, and the
// planted file is neither written nor has its mode changed.
TEST_F(EngineTest, AStoreJournalOrLockThatIsNotTheUsersOwnFileIsRefusedWithoutBlocking) {
    namespace fs = std::filesystem;
    // One planted entry and the refusal it must cause. `says` is the text expected right after the
    // entry's path. `needs_root` marks the cases that give a file to another user, which an
    // ordinary user may not do.
    struct Case {
        const char* name;
        const char* entry; // under the data folder
        std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
        const char* says;
        bool needs_root = false;
    };
    const auto fifo = [](const fs::path& at, const fs::path&) {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    };
    // The file has another owner and also two names, yet the table expects the owner's text, so
    // the owner has to be reported ahead of the second name. It is the only planter that makes
    // "theirs", which the loop later looks for.
    const auto others_file = [](const fs::path& at, const fs::path& elsewhere) {
        std::ofstream(elsewhere / "theirs") << "deles";
        fs::permissions(elsewhere / "theirs", fs::perms(0666));
        ASSERT_EQ(::chown((elsewhere / "theirs").c_str(), 65534, 65534), 0);
        fs::create_hard_link(elsewhere / "theirs", at);
    };
    // The file is the user's own, so only its second name can be the reason for the refusal.
    const auto own_second_name = [](const fs::path& at, const fs::path& elsewhere) {
        std::ofstream(elsewhere / "mine") << "meu";
        fs::create_hard_link(elsewhere / "mine", at);
    };
    // The file has a single name, so only its owner can be the reason for the refusal.
    const auto chowned = [](const fs::path& at, const fs::path&) {
        std::ofstream(at) << "";
        ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
    };
    const auto folder = [](const fs::path& at, const fs::path&) {
        fs::create_directories(at);
    };
    const auto plain = [](const fs::path& at, const fs::path&) {
        std::ofstream(at) << "x";
    };
    // The link's target does not exist. Opening the store through it in order to create it would
    // make a file outside the data folder.
    const auto link = [](const fs::path& at, const fs::path& elsewhere) {
        fs::create_symlink(elsewhere / "store", at);
    };
    // The -journal, -wal and -shm names are the ones SQLite uses beside a store, so they need the
    // same checks as the store. Most of these cases have no store at all, only the planted entry.
    const Case cases[] = {
        {"a FIFO store", "corvella.sqlite3", fifo, "não é um arquivo comum"},
        {"a FIFO journal", "corvella.sqlite3-journal", fifo, "não é um arquivo comum"},
        {"a FIFO lock", "corvella.lock", fifo, "não é um arquivo comum"},
        {"a FIFO write-ahead log", "corvella.sqlite3-wal", fifo, "não é um arquivo comum"},
        {"a FIFO among the backups", "backups/20250101T000000-v51-daily.sqlite3", fifo,
         "não é um arquivo comum"},
        {"a store with a second name", "corvella.sqlite3", own_second_name, "tem mais de um nome"},
        {"a lock with a second name", "corvella.lock", own_second_name, "tem mais de um nome"},
        {"a store that is another user's world-writable file", "corvella.sqlite3", others_file,
         "pertence a outro usuário", true},
        {"another user's store", "corvella.sqlite3", chowned, "pertence a outro usuário", true},
        {"another user's shared-memory file", "corvella.sqlite3-shm", chowned, "pertence a outro usuário",
         true},
        {"another user's lock", "corvella.lock", chowned, "pertence a outro usuário", true},
        {"a store that is a folder", "corvella.sqlite3", folder, "não é um arquivo comum"},
        {"a lock that is a folder", "corvella.lock", folder, "não é um arquivo comum"},
        {"a backups folder that is a file", "backups", plain, "não é uma pasta"},
        {"a store that is a symbolic link", "corvella.sqlite3", link, "é um link simbólico"},
    };
    for (const Case& c : cases) {
        // Without root these cases are passed over and the others still run.
        if (c.needs_root && ::geteuid() != 0)
            continue;
        const fs::path data = root_ / "data", elsewhere = root_ / "elsewhere";
        fs::remove_all(data);
        fs::remove_all(elsewhere);
        fs::create_directories(data);
        fs::create_directories(elsewhere);
        // Creates "backups" for the entry inside it; for the other entries this is the data
        // folder, which already exists.
        fs::create_directories((data / c.entry).parent_path());
        c.plant(data / c.entry, elsewhere);
        // The mode is remembered only when the planter made "theirs"; otherwise this stays empty
        // and the comparison at the end of the round is skipped.
        const auto before = fs::directory_entry(elsewhere / "theirs").exists()
                                ? std::optional(fs::status(elsewhere / "theirs").permissions())
                                : std::nullopt;

        // Started on a thread of its own, so that a start that hangs becomes a reported failure
        // after 20 seconds.
        auto started = std::async(std::launch::async, [&] { return start(data); });
        if (started.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the start did not answer";
            // A reader and a writer let a start that waits on the FIFO go on.
            const int fd = ::open((data / c.entry).c_str(), O_RDWR | O_NONBLOCK);
            // The descriptor stays open until the start has returned. The start must end before
            // the round does, because the future of std::async blocks in its destructor until its
            // thread is done.
            started.wait();
            ::close(fd);
            continue;
        }
        auto engine = started.get();
        ASSERT_FALSE(engine) << c.name;
        // Checked before the text is read, so the comparisons below are made on the right kind of
        // error.
        ASSERT_EQ(engine.error().kind, EngineError::Kind::DataUnavailable) << c.name;
        const std::string& text = engine.error().field;
        // Path and reason are searched for as one piece, so a text that gives the right reason for
        // another entry does not pass.
        EXPECT_NE(text.find((data / c.entry).string() + " " + c.says), std::string::npos)
            << c.name << ": " << text;
        EXPECT_NE(text.find(data.string()), std::string::npos) << c.name << ": " << text;
        if (before) {
            EXPECT_EQ(read_file(elsewhere / "theirs"), "deles") << c.name;
            EXPECT_EQ(fs::status(elsewhere / "theirs").permissions(), *before) << c.name;
        }
    }
    // A data folder reached through a link of the user's own stays allowed.
    fs::create_directories(root_ / "moved");
    fs::create_symlink(root_ / "moved", root_ / "linked");
    // The link check applies to the entries inside the data folder and not to the path that leads
    // to it.
    EXPECT_TRUE(start(root_ / "linked"));
}

TEST_F(EngineTest, ADatabaseOfANewerBuildIsFutureDataAndStaysUntouched) {
    auto data = root_ / "data";
    std::filesystem::create_directories(data);
    // One above the supported version is the smallest value that counts as newer.
    write_database(data / "corvella.sqlite3",
                   "CREATE TABLE t(x); INSERT INTO t VALUES (1); PRAGMA user_version = " +
                       std::to_string(storage::kSupportedSchemaVersion + 1) + ";");
    // Comparing all bytes also notices a rewrite that leaves the same rows behind.
    auto before = read_file(data / "corvella.sqlite3");

    auto engine = start(data);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), EngineError::future_data());
    EXPECT_EQ(read_file(data / "corvella.sqlite3"), before);
    // The version has to be refused before any backup is taken.
    EXPECT_FALSE(std::filesystem::exists(data / "backups"));
    // A failed start must not keep the folder: the outer check is that the attempt worked, the
    // inner one that the lock was free.
    auto lock = storage::lock_data_dir(data);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->has_value()) << "the lock is free again";
}

TEST_F(EngineTest, ADatabaseThatCannotBeOpenedIsUnavailableWithTheStorageText) {
    auto data = root_ / "data";
    std::filesystem::create_directories(data);
    // A healthy file at version 0 whose first schema step cannot run.
    write_database(data / "corvella.sqlite3", "CREATE TABLE accounts(x);");
    // A new SQLite file has user_version 0, so the schema is built from its first step, which
    // meets the `accounts` table planted above. SQLite's own message follows the storage prefix.
    auto engine = start(data);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), EngineError::data_unavailable("erro SQLite: table accounts already exists"));
    auto lock = storage::lock_data_dir(data);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->has_value());
}

TEST_F(EngineTest, PendingSendsOfAPreviousRunBecomeUncertain) {
    auto data = root_ / "data";
    {
        // This start only creates the schema that the rows below need; the engine is dropped at
        // the end of the block.
        auto first = start(data);
        ASSERT_TRUE(first);
    }
    // Without the wait, work left over from the first engine could still act on the rows inserted
    // next.
    ASSERT_TRUE(wait_until_free(data));
    write_database(data / "corvella.sqlite3", R"sql(
        INSERT INTO accounts VALUES ('acc', 'gmail', 'gmail', 'ext', 'Eu', 'eu@example.com', '#000', 'connected');
        INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES ('acc', 'thread:1', 'mail', 'T', '[]');
        INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
                                     created_at, updated_at, checked_at)
        VALUES ('op-pending', 'acc', 'thread:1', 'b', 'reply', '[]', '[]', 's', 'pending', '2025-01-01T00:00:00Z',
                '2025-01-01T00:00:00Z', '2025-01-01T00:00:01Z'),
               ('op-queued', 'acc', 'thread:1', 'b', 'reply', '[]', '[]', 's', 'queued', '2025-01-01T00:00:00Z',
                '2025-01-01T00:00:00Z', NULL);
    )sql");

    // The start is enclosed between two readings of the clock. The stamps have the same ISO form,
    // so comparing them as text orders them by time.
    std::string before = clock::iso_now(0);
    auto engine = start(data);
    ASSERT_TRUE(engine);
    std::string after = clock::iso_now(0);
    auto db = data / "corvella.sqlite3";
    EXPECT_EQ(scalar(db, "SELECT state FROM send_operations WHERE id = 'op-pending'"), "uncertain");
    // The row was planted with a check time, so NULL shows that the start cleared it.
    EXPECT_EQ(scalar(db, "SELECT checked_at FROM send_operations WHERE id = 'op-pending'"), "NULL");
    auto stamped = scalar(db, "SELECT updated_at FROM send_operations WHERE id = 'op-pending'");
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    // The queued row keeps both its state and its old stamp, which shows that the change is
    // limited to pending sends.
    EXPECT_EQ(scalar(db, "SELECT state || ' ' || updated_at FROM send_operations WHERE id = 'op-queued'"),
              "queued 2025-01-01T00:00:00Z");
}

TEST_F(EngineTest, ARepairedDatabaseIsReportedOnEveryAsk) {
    auto data = root_ / "data";
    std::filesystem::create_directories(data);
    // 4096 letters do not form a SQLite header, so the file exists but cannot be read as a
    // database.
    std::ofstream(data / "corvella.sqlite3") << std::string(4096, 'x');
    auto engine = start(data);
    ASSERT_TRUE(engine);
    EXPECT_EQ((*engine)->startup_notice(), "fresh");
    // Asked a second time because reading the notice must not use it up.
    EXPECT_EQ((*engine)->startup_notice(), "fresh");
}

TEST_F(EngineTest, TheLocaleIsTheStoredSetting) {
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    auto& core = *(*engine)->core();
    EXPECT_EQ(core.locale(), "");
    ASSERT_TRUE(core.storage.set_setting("locale", "en-US"));
    // The running engine gives the new value, so the locale is not fixed when the engine starts.
    EXPECT_EQ(core.locale(), "en-US");
}

TEST_F(EngineTest, ASecondEngineOnTheFolderIsBusyWhileTheFirstsWorkGoesOn) {
    auto first = start(root_ / "data");
    ASSERT_TRUE(first);
    auto second = start(root_ / "data");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), EngineError::busy());
    // The refused start must leave the first engine working.
    EXPECT_EQ(call(**first, "engine_probe_echo", "{\"a\":1}").value(), "{\"a\":1}");
}

TEST_F(EngineTest, TheLockStaysWithWorkThatOutlivesTheEngineObject) {
    auto host = shared_host();
    std::promise<void> release;
    {
        // The gate is set before the command is sent, so the generation cannot be answered before
        // the test allows it.
        std::lock_guard lock(host->mutex);
        host->hold = release.get_future().share();
    }
    auto first = start(root_ / "data");
    ASSERT_TRUE(first);
    std::promise<Answer> pending;
    (*first)->call("engine_probe_generate", "{\"prompt\":\"x\"}",
                   [&pending](Answer a) { pending.set_value(std::move(a)); });
    // Drops the engine object while its command is still waiting in the host. The callback must
    // still arrive, so `pending` has to outlive the answer.
    first->reset();

    // The command still holds the engine's shared state, so the folder stays locked.
    EXPECT_EQ(start(root_ / "data").error(), EngineError::busy());

    {
        // Cleared first so that later generations do not wait; the running one has its own copy of
        // the future and is let go by set_value below.
        std::lock_guard lock(host->mutex);
        host->hold = {};
    }
    release.set_value();
    EXPECT_EQ(pending.get_future().get().value(), "\"eco: x\"");
    // The answer can arrive slightly before the last holder of the shared state is gone, so the
    // folder is polled before the new start.
    ASSERT_TRUE(wait_until_free(root_ / "data"));
    EXPECT_TRUE(start(root_ / "data"));
}

TEST_F(EngineTest, CommandsAnswerOrFailAlone) {
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    const Engine& e = **engine;

    EXPECT_EQ(call(e, "no_such_command", ""),
              std::unexpected(EngineError::unknown_command("no_such_command")));
    // Blank text reaches the command as an empty object.
    EXPECT_EQ(call(e, "engine_probe_echo", "  "), "{}");
    EXPECT_EQ(call(e, "engine_probe_echo", "[1,\"a\"]"), "[1,\"a\"]");
    EXPECT_EQ(call(e, "engine_probe_echo", "{").error(),
              EngineError::invalid_arguments("EOF while parsing an object at line 1 column 1"));
    // The command runs on the engine's named thread and not on the thread that called.
    EXPECT_EQ(call(e, "engine_probe_thread", ""), "\"corvella-core\"");

    auto failed = call(e, "engine_probe_fail", "{\"message\":\"quebrou \\\"aqui\\\"\"}");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, EngineError::Kind::Command);
    // The start and the end are compared separately because what stands between them is not fixed.
    // The quotes inside the thrown text must come back escaped.
    EXPECT_TRUE(failed.error().field.starts_with("task ")) << failed.error().field;
    EXPECT_TRUE(failed.error().field.ends_with(" panicked with message \"quebrou \\\"aqui\\\"\""))
        << failed.error().field;
    // A command that threw must not take the engine down: the next one is answered as usual.
    EXPECT_EQ(call(e, "engine_probe_echo", "{}"), "{}");
}

// Every failure kind of the command table crosses the interface as the matching error.
TEST_F(EngineTest, CommandTableFailuresCrossTheInterface) {
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    const Engine& e = **engine;

    // Command names are case-sensitive: the same name in lower case is answered further down.
    EXPECT_EQ(call(e, "Gmail_status", "{}"), std::unexpected(EngineError::unknown_command("Gmail_status")));
    // An array is valid JSON, so parsing lets it through. It has no member `accountId`, which
    // therefore reads as null and is refused as an argument.
    EXPECT_EQ(call(e, "mail_star", "[1,2]"), std::unexpected(EngineError::invalid_arguments(
                                                 "accountId: invalid type: null, expected a string")));
    EXPECT_EQ(call(e, "mail_set_send_delay", "{\"seconds\":-5}"),
              std::unexpected(
                  EngineError::invalid_arguments("seconds: invalid value: integer `-5`, expected u64")));
    // A failure inside the command itself has the kind Command, unlike the argument faults above.
    EXPECT_EQ(call(e, "mail_ai_classify", ""), std::unexpected(EngineError::command("ai_unavailable")));
    auto status = call(e, "gmail_status", "");
    ASSERT_TRUE(status);
    // Only the beginning is pinned, which leaves the rest of the answer free to vary.
    EXPECT_TRUE(
        status->starts_with(R"({"configured":false,"outlookConfigured":false,"phase":null,"accounts":[])"))
        << *status;
    // A command without a result answers the JSON text null, not an empty string.
    EXPECT_EQ(call(e, "task_set_locale", "{\"locale\":\"en-US\"}"), "null");
}

TEST_F(EngineTest, AnUnansweredGenerationTimesOutWhileOtherCommandsAreAnswered) {
    auto host = shared_host();
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    // With no gate set the same command is answered, so the timeout below comes from the gate and
    // not from a broken path.
    EXPECT_EQ(call(**engine, "engine_probe_generate", "{\"prompt\":\"oi\"}"), "\"eco: oi\"");
    EXPECT_EQ(call(**engine, "mail_ai_text_status", ""), "\"available\"");

    // The limits are shared by the whole process, so they are kept here and restored as soon as
    // the timeout has been seen.
    auto original = host::limits();
    host::set_limits({.text_model_wait = 50ms});
    std::promise<void> release;
    {
        std::lock_guard lock(host->mutex);
        host->hold = release.get_future().share();
    }
    std::promise<Answer> generation;
    (*engine)->call("engine_probe_generate", "{}",
                    [&generation](Answer a) { generation.set_value(std::move(a)); });
    // These run one after another while the generation is outstanding. If it occupied the command
    // thread, they would wait behind it.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(call(**engine, "engine_probe_echo", "1"), "1");
    // The host is still blocked at this point, so the answer can only come from the 50 ms limit.
    EXPECT_EQ(generation.get_future().get(), std::unexpected(EngineError::command("text_timeout")));

    host::set_limits(original);
    {
        // The host call is still waiting although its command has been answered. The gate is
        // cleared for later tests, then released so that this call can finish.
        std::lock_guard lock(host->mutex);
        host->hold = {};
    }
    release.set_value();
}

TEST_F(EngineTest, CommandsReachTheHostAndEmitSyncWritesItsPayload) {
    auto host = shared_host();
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    {
        // Earlier tests may have left events in the shared host, and the list is compared as a
        // whole below.
        std::lock_guard lock(host->mutex);
        host->events.clear();
    }
    EXPECT_EQ(call(**engine, "engine_probe_emit", "{\"event\":\"tasks:due\",\"payload\":2}"), "null");
    (*engine)->core()->emit_sync("acc-1", true);
    // Declared after the engine, so the mutex is released before the engine is dropped at the end
    // of the test.
    std::lock_guard lock(host->mutex);
    EXPECT_EQ(host->events, (std::vector<std::string>{
                                "tasks:due 2", "gmail:sync {\"accountId\":\"acc-1\",\"changed\":true}"}));
}

TEST_F(EngineTest, ACodeNoticeCopiesOnlyAConfirmedCodeTheMessageStillShows) {
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine);
    auto& storage = (*engine)->core()->storage;
    corvella::domain::AccountRecord account;
    account.id = "acc";
    account.service = "email";
    account.provider = "imap";
    account.external_identity = "acc@identity";
    account.name = "Conta";
    account.address = "eu@example.org";
    account.connection_state = "connected";
    ASSERT_TRUE(storage.upsert_account(account));
    corvella::domain::MailRecord message;
    message.id = "m1";
    message.thread_id = "t1";
    message.remote_uid = 1;
    message.sent_at = "2026-01-01T10:00:00Z";
    message.sender_address = "banco@example.com";
    message.subject = "Seu código";
    message.body = "Use o código 482913 para entrar.";
    message.segments = "[]";
    ASSERT_TRUE(storage.begin_mail_scope("acc", "INBOX", "7", "2026-01-01T00:00:00Z"));
    ASSERT_TRUE(
        storage.apply_mail_batch("acc", "INBOX", "7", {message}, std::nullopt, "2026-01-01T00:00:00Z"));
    auto host = shared_host();
    // Only the message and the code vary; the other two values match the stored account and
    // thread.
    auto notice = [](std::string message_id, std::string code) {
        return "{\"a\":\"acc\",\"m\":\"" + message_id + "\",\"t\":\"t1\",\"c\":\"" + code + "\"}";
    };
    // Takes the list and leaves an empty one, so each check sees only the copies made since the
    // previous check.
    auto copied = [&] {
        std::lock_guard lock(host->mutex);
        return std::exchange(host->copied, {});
    };
    // Throws away what other tests may have left in the shared host.
    copied();
    // Not yet confirmed by the service.
    EXPECT_FALSE((*engine)->copy_code_from_notice(notice("m1", "482913")));
    // With this verdict stored, the notice that was refused above becomes acceptable: same
    // message, same code, kind signin.
    corvella::storage::ai_facts::AiFactRecord verdict;
    verdict.message_id = "m1";
    verdict.model = "pelk-latest";
    verdict.answer = "482913";
    verdict.score = 0.95;
    verdict.kind = corvella::storage::ai_facts::AiFactKind::signin;
    ASSERT_TRUE(storage.save_ai_facts("acc", {verdict}));

    // The code differs from the confirmed one, and in the next line the message does not exist.
    // Either is enough for a refusal.
    EXPECT_FALSE((*engine)->copy_code_from_notice(notice("m1", "111111"))); // another code
    EXPECT_FALSE((*engine)->copy_code_from_notice(notice("gone", "482913")));
    EXPECT_FALSE((*engine)->copy_code_from_notice(""));
    // None of the refusals got as far as the clipboard.
    EXPECT_TRUE(copied().empty());
    {
        std::lock_guard lock(host->mutex);
        host->clipboard_works = false;
    }
    // The notice is valid, so the copy is tried and recorded, but the clipboard's failure becomes
    // the answer.
    EXPECT_FALSE((*engine)->copy_code_from_notice(notice("m1", "482913")));
    EXPECT_EQ(copied(), std::vector<std::string>{"482913"});
    // A failed copy must not mark the message, so that the user can try again.
    EXPECT_EQ(storage.copied_signins("acc").value(), std::set<std::string>{});
    {
        std::lock_guard lock(host->mutex);
        host->clipboard_works = true;
    }
    EXPECT_TRUE((*engine)->copy_code_from_notice(notice("m1", "482913")));
    EXPECT_EQ(copied(), std::vector<std::string>{"482913"});
    // The message is marked only once the clipboard has accepted the code.
    EXPECT_EQ(storage.copied_signins("acc").value(), std::set<std::string>{"m1"});
}

TEST(Buffers, CopyAllocateGrowAndRefuseBadViews) {
    CallStatus status{};
    // The zero in the middle shows that the length decides how much is copied, not a terminator.
    const std::uint8_t bytes[] = {'a', 0, 'b'};
    EngineBuffer copy = corvella_ffi_buffer_from_bytes(ForeignBytes{3, bytes}, &status);
    EXPECT_EQ(status.code, CORVELLA_CALL_SUCCESS);
    ASSERT_EQ(copy.len, 3u);
    EXPECT_EQ(copy.capacity, 3u);
    EXPECT_EQ(std::memcmp(copy.data, bytes, 3), 0);

    // Reserve takes over `copy`: from here on only `grown` is valid, and it alone is freed.
    EngineBuffer grown = corvella_ffi_buffer_reserve(copy, 100, &status);
    EXPECT_EQ(status.code, CORVELLA_CALL_SUCCESS);
    EXPECT_EQ(grown.len, 3u);
    // The 100 bytes asked for come on top of the 3 in use, hence at least 103.
    EXPECT_GE(grown.capacity, 103u);
    EXPECT_EQ(std::memcmp(grown.data, bytes, 3), 0);
    corvella_ffi_buffer_free(grown, &status);

    // A null pointer is valid when the length is 0. It gives a buffer without data, which may
    // still be passed to free.
    EngineBuffer empty = corvella_ffi_buffer_from_bytes(ForeignBytes{0, nullptr}, &status);
    EXPECT_EQ(status.code, CORVELLA_CALL_SUCCESS);
    EXPECT_EQ(empty.data, nullptr);
    corvella_ffi_buffer_free(empty, &status);

    EngineBuffer zeroed = corvella_ffi_buffer_alloc(4, &status);
    ASSERT_EQ(zeroed.len, 4u);
    EXPECT_EQ(std::memcmp(zeroed.data, "\0\0\0\0", 4), 0);
    corvella_ffi_buffer_free(zeroed, &status);

    // The two views that must be refused: a negative length, and a null pointer with a length of
    // 2.
    for (ForeignBytes bad : {ForeignBytes{-1, bytes}, ForeignBytes{2, nullptr}}) {
        CallStatus refused{};
        EngineBuffer none = corvella_ffi_buffer_from_bytes(bad, &refused);
        EXPECT_EQ(refused.code, CORVELLA_CALL_UNEXPECTED);
        EXPECT_EQ(none.data, nullptr);
        // The refusal carries its text in a buffer that belongs to the caller, who must free it.
        corvella_ffi_buffer_free(refused.error_buf, &status);
    }
}
