// The bindings through the engine library itself (its test variant, which also answers the probes
// of the call path): start-up outcomes, command failures and host callbacks.

#include "bindings/Objects.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvella::ffi;
namespace fs = std::filesystem;

namespace {

// Stands in for the app and keeps a record of what the engine asks of it. The mutex guards the
// event list and the counters are atomic, so a callback on another thread may write while the test
// reads.
struct Host : AppHost {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> events;
    std::atomic<int> availabilityAsked{0};
    std::atomic<int> generations{0};
    void emit(std::string event, std::string payload) override {
        std::lock_guard lock(mutex);
        // The number of the pair is 0 for each event; the tests compare only the text, the event
        // name and its payload joined by one space.
        events.emplace_back(0, event + " " + payload);
    }
    bool notify(std::string, std::string) override { return true; }
    bool notifyCode(std::string, std::string, std::string, std::string) override { return true; }
    bool openUrl(std::string) override { return false; }
    bool openPath(std::string) override { return false; }
    bool revealPath(std::string) override { return true; }
    void focus() override {}
    // The command mail_ai_text_status is expected to hand this word back as a JSON string, and the
    // counter proves that the host was asked.
    std::string textAvailability() override {
        ++availabilityAsked;
        return "unavailable";
    }
    TextReply textGenerate(std::string, std::string) override {
        ++generations;
        return {"unavailable", std::nullopt, "unavailable"};
    }
    bool copyText(std::string) override { return false; }
};

// The counter is static because the reader is given away and destroyed out of the test's sight.
// Its total runs on through the process, so a test sets it to 0 before it makes a reader.
struct EchoReader : McpReader {
    static inline std::atomic<int> destroyed{0};
    ~EchoReader() override { ++destroyed; }
    std::string read(std::string request) override { return request; }
};

// Turns the callback form of a command into a blocking call. The callback holds a reference to the
// promise on this stack frame, which get() keeps in place until the reply is set. The engine must
// answer exactly once: with no answer this waits for ever, and a second set_value would throw.
Engine::Reply await(const Engine& engine, std::string_view command, std::string_view args = "{}") {
    std::promise<Engine::Reply> promise;
    engine.call(command, args, [&](Engine::Reply reply) { promise.set_value(std::move(reply)); });
    return promise.get_future().get();
}

// ASSERT_EQ returns from this helper only, which must be void for that. A failed step marks the
// test as failed, but the caller goes on to its next line.
void writeDatabase(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class RealEngine : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders. Since process ids come round again, what an earlier run may have left
        // there is removed first.
        root_ = fs::temp_directory_path() / ("corvella-ffi-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        host_ = std::make_shared<Host>();
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so a file that
        // cannot be removed does not fail a finished test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Only the data folder varies between starts. The cache, the downloads folder and the host are
    // shared by the engines of one test.
    std::expected<std::shared_ptr<Engine>, CallFailure> start(const fs::path& data) {
        return Engine::start(data.string(), (root_ / "cache").string(), (root_ / "downloads").string(),
                             host_);
    }

    fs::path root_;
    std::shared_ptr<Host> host_;
};

} // namespace

TEST_F(RealEngine, StartOnAnEmptyFolderAndASecondStartIsBusy) {
    auto engine = start(root_ / "data");
    ASSERT_TRUE(engine) << shortForm(engine.error());
    EXPECT_EQ((*engine)->startupNotice(), std::nullopt);
    // The first engine is still held by the variable above, and that makes this start on the same
    // folder busy.
    auto second = start(root_ / "data");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), CallFailure(EngineError::busy()));
}

TEST_F(RealEngine, StartFailuresAreTheEnginesErrors) {
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    fs::create_directories(root_ / "newer");
    // A schema version far above any this engine knows.
    writeDatabase(root_ / "newer" / "corvella.sqlite3", "CREATE TABLE t(x); PRAGMA user_version = 9999;");
    auto newer = start(root_ / "newer");
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error(), CallFailure(EngineError::futureData()));

    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the start. A plain file where a folder is expected gives the system error "not a
    // directory", number 20 on Linux.
    std::ofstream(root_ / "file") << "x";
    auto file = start(root_ / "file");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), CallFailure(EngineError::dataUnavailable("Not a directory (os error 20)")));
}

TEST_F(RealEngine, ADamagedDatabaseIsFreshOrRestoredFromABackup) {
    {
        // Run only to leave a valid database behind for the backup case below. The block drops the
        // test's hold on this engine.
        auto first = start(root_ / "good");
        ASSERT_TRUE(first);
    }
    fs::create_directories(root_ / "damaged");
    // A SQLite file begins with a fixed header text, so 4096 letters x cannot be opened as a
    // database. This folder has no backup, hence the notice "fresh".
    std::ofstream(root_ / "damaged" / "corvella.sqlite3") << std::string(4096, 'x');
    auto fresh = start(root_ / "damaged");
    ASSERT_TRUE(fresh);
    EXPECT_EQ((*fresh)->startupNotice(), "fresh");

    // Same damage as before, but now with a good copy in the backups folder beside the database.
    // That copy alone turns the notice from "fresh" into "restored".
    fs::create_directories(root_ / "backed" / "backups");
    // The good folder's engine may still hold its folder; its database file is complete on disk.
    fs::copy_file(root_ / "good" / "corvella.sqlite3",
                  root_ / "backed" / "backups" / "20250101T000000-v51-daily.sqlite3");
    std::ofstream(root_ / "backed" / "corvella.sqlite3") << std::string(4096, 'x');
    auto restored = start(root_ / "backed");
    ASSERT_TRUE(restored);
    EXPECT_EQ((*restored)->startupNotice(), "restored");
}

TEST_F(RealEngine, CommandsAnswerOrFailWithTheEnginesErrors) {
    auto started = start(root_ / "data");
    ASSERT_TRUE(started);
    // The first star opens the expected, the second the shared pointer. The reference is valid as
    // long as the variable started holds the engine.
    const Engine& engine = **started;

    auto locale = await(engine, "task_set_locale", R"~({"locale":"pt-BR"})~");
    ASSERT_TRUE(locale) << shortForm(locale.error());
    // Answers are JSON text: a command without a result gives the four letters null, and a string
    // keeps its quotes, as in the status below.
    EXPECT_EQ(*locale, "null");

    auto status = await(engine, "mail_ai_text_status");
    ASSERT_TRUE(status) << shortForm(status.error());
    EXPECT_EQ(*status, "\"unavailable\"");
    // At least once, not exactly once: the engine stays free to ask the host again.
    EXPECT_GE(host_->availabilityAsked.load(), 1);

    auto unknown = await(engine, "no_such_command");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), CallFailure(EngineError::unknownCommand("no_such_command")));

    // An opening brace alone is not complete JSON. Only the kind of the error is compared, so the
    // wording of the parser's message may change.
    auto invalid = await(engine, "task_set_locale", "{");
    ASSERT_FALSE(invalid);
    // Checked first because std::get throws when the failure holds its other alternative.
    ASSERT_TRUE(std::holds_alternative<EngineError>(invalid.error()));
    EXPECT_EQ(std::get<EngineError>(invalid.error()).kind, EngineError::Case::InvalidArguments);

    auto nudge = await(engine, "gmail_nudge");
    ASSERT_TRUE(nudge) << shortForm(nudge.error());
    EXPECT_EQ(*nudge, "null");

    // No hosted AI service is configured in this process.
    auto failed = await(engine, "mail_ai_classify");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), CallFailure(EngineError::command("ai_unavailable")));
}

TEST_F(RealEngine, ProbesReachTheHostAndCarryATextReply) {
    auto started = start(root_ / "data");
    ASSERT_TRUE(started);
    const Engine& engine = **started;

    auto emitted = await(engine, "engine_probe_emit", R"~({"event":"gmail:sync","payload":{"n":1}})~");
    ASSERT_TRUE(emitted) << shortForm(emitted.error());
    {
        // The block ends the lock before the next command. Held any longer, it would make an emit
        // on another thread wait while this thread waits for the reply.
        std::lock_guard lock(host_->mutex);
        ASSERT_EQ(host_->events.size(), 1u);
        EXPECT_EQ(host_->events[0].second, R"~(gmail:sync {"n":1})~");
    }

    // The host answers "unavailable", and the command must turn that into a failure of its own.
    // The count of 1 shows that the host was asked, and not asked again after the refusal.
    auto generated = await(engine, "engine_probe_generate", R"~({"instructions":"i","prompt":"p"})~");
    ASSERT_FALSE(generated);
    EXPECT_EQ(generated.error(), CallFailure(EngineError::command("text_unavailable")));
    EXPECT_EQ(host_->generations.load(), 1);
}

TEST_F(RealEngine, AnMcpBridgeThatCannotListenFreesItsReaderOnce) {
    auto started = start(root_ / "data");
    ASSERT_TRUE(started);
    // A folder that others may enter is refused, not repaired.
    fs::create_directories(root_ / "data" / "mcp");
    // Sets exactly rwxr-xr-x (0755): permissions() replaces the mode by default, so the umask of
    // the process has no say in it.
    fs::permissions(root_ / "data" / "mcp", fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
    EchoReader::destroyed = 0;
    // The test keeps no reference to the reader. A count of 1 afterwards therefore proves that the
    // failed start let go of the last one.
    auto bridge = McpBridge::start((root_ / "data" / "mcp").string(), std::make_shared<EchoReader>());
    ASSERT_FALSE(bridge);
    EXPECT_EQ(bridge.error(), CallFailure(EngineError::command("mcp_unavailable")));
    EXPECT_EQ(EchoReader::destroyed.load(), 1);
}

// One request line over the socket, and the reply line (empty: closed unanswered).
std::string askSocket(const std::string& path, const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The braces fill the address with zeros, which ends the path that memcpy copies without its
    // terminator. The path must be shorter than sun_path, 108 bytes on Linux.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // Differs from the empty string, so a test can tell a refused connection from one that was
        // closed without an answer.
        return "<no connection>";
    }
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[512];
    // Reads until the other side closes (0) or an error comes (-1), so a reply may arrive in
    // several pieces. It returns only once the bridge has closed the connection.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

TEST_F(RealEngine, AnMcpBridgeStartsReadsThroughTheReaderStopsAndFrees) {
    auto started = start(root_ / "data");
    ASSERT_TRUE(started);
    EchoReader::destroyed = 0;
    const auto folder = root_ / "data" / "mcp";
    auto bridge = McpBridge::start(folder.string(), std::make_shared<EchoReader>());
    ASSERT_TRUE(bridge);
    // The folder did not exist before, so start made it, with access for the owner alone. This is
    // the mode that the folder in the refusal test above lacks.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    const auto socket = (folder / "bridge.sock").string();
    // The echo reader answers the line with its newline, which no answer may hold: closed unanswered.
    EXPECT_EQ(askSocket(socket, "{\"name\":\"corvella_accounts\"}\n"), "");
    (*bridge)->stop();
    // Stopping removes the socket file. The second stop below must do no harm, and a later
    // connection finds nothing to reach.
    EXPECT_FALSE(fs::exists(socket));
    (*bridge)->stop();
    EXPECT_EQ(askSocket(socket, "{}\n"), "<no connection>");
    // The arrow reaches the shared pointer inside the expected, so this drops the bridge itself.
    // The reader must be gone by then, destroyed once in spite of two stops.
    bridge->reset();
    EXPECT_EQ(EchoReader::destroyed.load(), 1);
}

struct TrimmingReader : McpReader {
    // The request arrives with its newline as the last character. That one is cut off and "!" put
    // in its place: {"a":1} and a newline become {"a":1}!, an answer the bridge can send as one
    // line.
    std::string read(std::string request) override { return request.substr(0, request.size() - 1) + "!"; }
};

TEST_F(RealEngine, AnMcpBridgeWritesTheReadersAnswerAsOneLine) {
    auto started = start(root_ / "data");
    ASSERT_TRUE(started);
    const auto folder = root_ / "data" / "mcp";
    auto bridge = McpBridge::start(folder.string(), std::make_shared<TrimmingReader>());
    ASSERT_TRUE(bridge);
    // The bytes C3 A9 are é in UTF-8 and must come back unchanged. The newline at the end is added
    // by the bridge, as the reader returned none.
    EXPECT_EQ(askSocket((folder / "bridge.sock").string(), "{\"a\":\"caf\xC3\xA9\"}\n"),
              "{\"a\":\"caf\xC3\xA9\"}!\n");
    bridge->reset(); // released without a stop: stopped all the same
    EXPECT_FALSE(fs::exists(folder / "bridge.sock"));
}
