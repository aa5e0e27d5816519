// The application's half of the interface against the scripted engine: handle maps, the callback
// tables, the asynchronous protocol and the checked calls.

#include "bindings/Objects.h"
#include "bindings/scripted/ScriptedEngine.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>

using namespace corvella::ffi;
namespace scripted = corvella::scripted;

namespace {

// Drives the application's side of the interface against a scripted engine and checks both
// directions. Engine calls go out through await or a callback and come back as a reply or a typed
// failure, while the scripted engine calls into RecordingHost through its handle. The scripted
// engine keeps its settings and counters in state shared by the whole process, so the fixture and
// the tests that start an engine or bridge themselves reset it first. The later tests cover failed
// starts, the bridge's reader and thread priorities.
struct RecordingHost : AppHost {
    // Guards seen while record appends. The tests read seen without the lock, so they must do it
    // only after the host calls have returned.
    std::mutex mutex;
    std::vector<std::string> seen;
    void record(std::string line) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(line));
    }
    void emit(std::string event, std::string payload) override { record("emit " + event + " " + payload); }
    bool notify(std::string title, std::string) override {
        record("notify " + title);
        return true;
    }
    // Keeps only the notice and returns false where notify returns true, so the flag checks would
    // show one entry answering for the other.
    bool notifyCode(std::string, std::string, std::string, std::string notice) override {
        record("code " + notice);
        return false;
    }
    bool openUrl(std::string url) override { return url.starts_with("https:"); }
    bool openPath(std::string) override { return false; }
    bool revealPath(std::string) override { return true; }
    void focus() override { record("focus"); }
    std::string textAvailability() override { return "unavailable"; }
    TextReply textGenerate(std::string, std::string) override {
        return {"unavailable", std::nullopt, std::nullopt};
    }
    // Records every text but accepts just one, which lets a test see both flag values from the
    // same method.
    bool copyText(std::string text) override {
        record("copy " + text);
        return text == "482913";
    }
};

// The count is static because it has to be read after the reader is gone. A test sets it to zero
// before use.
struct CountingReader : McpReader {
    static inline int destroyed = 0;
    ~CountingReader() override { ++destroyed; }
    std::string read(std::string request) override { return request; }
};

// Turns the asynchronous call into a blocking one. The callback refers to the local promise, so
// the function must not return before the reply arrives; get() ensures that. The callback must run
// exactly once: without it this waits forever, and a second set_value would throw.
Engine::Reply await(const Engine& engine, std::string command, std::string args = "{}") {
    std::promise<Engine::Reply> promise;
    engine.call(std::move(command), std::move(args),
                [&](Engine::Reply reply) { promise.set_value(std::move(reply)); });
    return promise.get_future().get();
}

class Bindings : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the start, or counters and scripts of an earlier test would leak into
        // this one.
        scripted::reset();
        host_ = std::make_shared<RecordingHost>();
        auto started = Engine::start("/data", "/cache", "/downloads", host_);
        ASSERT_TRUE(started);
        engine_ = *started;
    }
    std::shared_ptr<RecordingHost> host_;
    std::shared_ptr<Engine> engine_;
};

} // namespace

TEST(HandleMaps, HandlesAreOddAndAStaleHandleIsAnError) {
    HandleMap<int> map;
    EXPECT_EQ(map.insert(std::make_shared<int>(10)), 1u);
    EXPECT_EQ(map.insert(std::make_shared<int>(30)), 3u);
    // A clone gets a new handle to the same object. Handles run 1, 3, 5, so the clone of 1 made
    // after 3 is 5.
    auto clone = map.clone(1);
    ASSERT_TRUE(clone);
    EXPECT_EQ(*clone, 5u);
    EXPECT_EQ(**map.get(1), 10);
    EXPECT_EQ(**map.get(5), 10);
    ASSERT_TRUE(map.remove(1));
    EXPECT_EQ(**map.get(5), 10) << "a clone outlives the handle it was made from";
    // 1 was removed and 7 was never given out; both count as stale, and so does removing the same
    // handle twice.
    for (auto result : {map.get(1), map.remove(1), map.get(7)})
        EXPECT_EQ(result.error(), InterfaceError::of(InterfaceError::Case::unexpectedStaleHandle));
    EXPECT_EQ(map.clone(99).error().kind, InterfaceError::Case::unexpectedStaleHandle);
}

TEST_F(Bindings, StartHandsTheHostOverUnderAnOddHandle) {
    EXPECT_EQ(scripted::startArguments(), (std::vector<std::string>{"/data", "/cache", "/downloads"}));
    const auto handle = scripted::hostHandle();
    EXPECT_EQ(handle % 2, 1u);
    // Status 0 means the callback went through; the host's own true or false travels separately in
    // flag.
    EXPECT_EQ(scripted::hostEmit(handle, "gmail:sync", "{\"a\":1}").status, 0);
    EXPECT_EQ(scripted::hostNotify(handle, "Título", "corpo").flag, 1);
    EXPECT_EQ(scripted::hostNotifyCode(handle, "pt-BR", "t", "b", "{\"a\":\"x\"}").flag, 0);
    EXPECT_EQ(scripted::hostOpenUrl(handle, "https://example.com").flag, 1);
    EXPECT_EQ(scripted::hostOpenPath(handle, "/tmp/x").flag, 0);
    EXPECT_EQ(scripted::hostRevealPath(handle, "/tmp/x").flag, 1);
    EXPECT_EQ(scripted::hostFocus(handle).status, 0);
    EXPECT_EQ(scripted::hostCopyText(handle, "482913").flag, 1);
    EXPECT_EQ(scripted::hostCopyText(handle, "").flag, 0);
    const auto availability = scripted::hostTextAvailability(handle);
    EXPECT_EQ(std::string(availability.bytes.begin(), availability.bytes.end()), "unavailable");
    const auto generated = scripted::hostTextGenerate(handle, "i", "p");
    // A four-byte length, highest byte first (11), then the eleven letters of the text, then one
    // zero byte for each of the two absent optional values: 17 bytes in all.
    const std::vector<std::uint8_t> expected = {0,   0,   0,   11,  'u', 'n', 'a', 'v', 'a',
                                                'i', 'l', 'a', 'b', 'l', 'e', 0,   0};
    EXPECT_EQ(generated.bytes, expected);
    // The URL, path and availability methods record nothing, so they are missing here. The refused
    // empty copy is still recorded, which leaves "copy " with its trailing space.
    EXPECT_EQ(host_->seen, (std::vector<std::string>{"emit gmail:sync {\"a\":1}", "notify Título",
                                                     "code {\"a\":\"x\"}", "focus", "copy 482913", "copy "}));
}

TEST_F(Bindings, CallbackEntriesCloneFreeAndRefuseUnknownHandles) {
    const auto handle = scripted::hostHandle();
    const auto clone = scripted::hostClone(handle);
    EXPECT_NE(clone, handle);
    EXPECT_EQ(clone % 2, 1u);
    // The original goes first, so the next call can succeed only if the clone holds the host by
    // itself.
    scripted::hostFree(handle);
    EXPECT_EQ(scripted::hostEmit(clone, "after", "{}").status, 0) << "the clone still reaches the host";

    const auto stale = scripted::hostNotify(handle, "t", "b");
    EXPECT_EQ(stale.status, 2);
    EXPECT_EQ(stale.errorText, "unexpectedStaleHandle");
    EXPECT_EQ(stale.flag, 0) << "nothing is written to the out location";

    // The first release is silent and the second finds no handle. One newline in the captured
    // output therefore means one report, and the process carries on.
    testing::internal::CaptureStdout();
    scripted::hostFree(clone);
    scripted::hostFree(clone);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("AppHost"), std::string::npos);
    EXPECT_NE(out.find("missing when releasing"), std::string::npos);
}

TEST_F(Bindings, CloningAMissingHandleStopsTheProcess) {
    // This style runs the test program afresh for the dying child instead of only forking, which
    // matters in a process that already has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(scripted::hostClone(999999), "AppHost handle 999999 was missing when cloning it");
}

TEST_F(Bindings, AFutureReadyAtItsFirstPollCompletesWithoutASecondPoll) {
    scripted::script("echo", scripted::answer("{\"ok\":true}"));
    const auto reply = await(*engine_, "echo", "{\"x\":1}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "{\"ok\":true}");
    const auto counters = scripted::counters();
    EXPECT_EQ(counters.polls, 1);
    EXPECT_EQ(counters.completes, 1);
    EXPECT_EQ(counters.futureFrees, 1);
    ASSERT_EQ(scripted::calls().size(), 1u);
    EXPECT_EQ(scripted::calls()[0].args, "{\"x\":1}");
}

TEST_F(Bindings, ThreeWakesGiveFourPollsAndOneCompletion) {
    // The future is polled once at the start and once after each of the three wakes, so 1 + 3 = 4.
    scripted::script("slow", scripted::answer("1", 3));
    ASSERT_TRUE(await(*engine_, "slow"));
    const auto counters = scripted::counters();
    EXPECT_EQ(counters.polls, 4);
    EXPECT_EQ(counters.completes, 1);
    EXPECT_EQ(counters.futureFrees, 1);
}

TEST_F(Bindings, AHeldFutureCompletesWhenTheEngineWakesIt) {
    scripted::script("held", scripted::held(scripted::answer("\"late\"")));
    std::promise<Engine::Reply> promise;
    engine_->call("held", "{}", [&](Engine::Reply reply) { promise.set_value(std::move(reply)); });
    auto future = promise.get_future();
    // Waits until the engine holds the call and has been polled at least once. Releasing earlier
    // could let the first poll find the answer ready, and the wake would go untested.
    while (scripted::heldCount("held") == 0 || scripted::counters().polls == 0)
        std::this_thread::yield();
    // A wait of zero only asks whether the callback has run already; it must not have before the
    // release.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(scripted::release("held"));
    EXPECT_EQ(*future.get(), "\"late\"");
}

TEST_F(Bindings, FailuresReachTheCallerAndTheFutureIsFreed) {
    struct Row {
        scripted::Reply reply;
        CallFailure expected;
    };
    // Engine errors keep their kind and text, while panics become interface errors. A panic with
    // an empty message gets a fixed replacement text, so the caller is never left with a blank
    // one.
    const Row rows[] = {
        {scripted::commandFailure("too_late"), EngineError::command("too_late")},
        {scripted::failure(ENGINE_ERROR_UNKNOWN_COMMAND, "nada"), EngineError::unknownCommand("nada")},
        {scripted::panic(""), InterfaceError::enginePanic(std::string(enginePanicWithoutMessage))},
        {scripted::panic("quebrou"), InterfaceError::enginePanic("quebrou")},
    };
    int frees = 0;
    for (const Row& row : rows) {
        scripted::script("cmd", row.reply);
        const auto reply = await(*engine_, "cmd");
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), row.expected) << shortForm(row.expected);
        // The counter runs on across the rows, so the expected total rises from 1 to 4. A failed
        // call has to free its future just as a successful one does.
        EXPECT_EQ(scripted::counters().futureFrees, ++frees);
    }
}

TEST_F(Bindings, AnArgumentTextOverTheLimitFailsBeforeTheEngineSeesIt) {
    // 2^31 bytes of address space that is never touched: the size alone is refused.
    const std::size_t size = std::size_t(1) << 31;
    // 2^31 is one more than the largest signed 32-bit number. MAP_NORESERVE sets no swap aside for
    // the mapping, and building the view from a pointer and a size reads none of it.
    void* memory = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    std::string_view huge(static_cast<const char*>(memory), size);
    std::promise<Engine::Reply> promise;
    engine_->call("mail_send", huge, [&](Engine::Reply reply) { promise.set_value(std::move(reply)); });
    const auto reply = promise.get_future().get();
    ASSERT_FALSE(reply);
    // The refusal arrives through the callback like any other failure, and the empty call list
    // shows that nothing was sent. The mapping stays until the reply is in, because the view only
    // points into it.
    EXPECT_TRUE(std::holds_alternative<ArgumentError>(reply.error()));
    EXPECT_TRUE(scripted::calls().empty());
    munmap(memory, size);
}

TEST_F(Bindings, SynchronousMethodsPassAFreshCloneEachTime) {
    scripted::setStartupNotice("restored");
    EXPECT_EQ(engine_->startupNotice(), "restored");
    scripted::setStartupNotice(std::nullopt);
    EXPECT_EQ(engine_->startupNotice(), std::nullopt);
    scripted::setCopyCode(true);
    EXPECT_TRUE(engine_->copyCodeFromNotice("{\"a\":\"x\"}"));
    EXPECT_EQ(scripted::copiedNotices(), std::vector<std::string>{"{\"a\":\"x\"}"});
    // Two startupNotice calls and one copyCodeFromNotice call make three clones; the scripted
    // setters add none.
    EXPECT_EQ(scripted::counters().engineClones, 3);
}

TEST(BindingsStart, AFailedStartGivesTheErrorAndTheHostBack) {
    scripted::reset();
    scripted::setStartFailure(ENGINE_ERROR_BUSY);
    // Watches the host without keeping it alive. The test moves its own reference into start, so
    // after the block only a handle that was not released could still hold the host.
    std::weak_ptr<RecordingHost> weak;
    {
        auto host = std::make_shared<RecordingHost>();
        weak = host;
        auto started = Engine::start("/d", "/c", "/w", std::move(host));
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), CallFailure(EngineError::busy()));
    }
    EXPECT_TRUE(weak.expired()) << "the engine released the host handle";
    scripted::setStartFailure(ENGINE_ERROR_DATA_UNAVAILABLE, "Not a directory (os error 20)");
    auto again = Engine::start("/d", "/c", "/w", std::make_shared<RecordingHost>());
    ASSERT_FALSE(again);
    // The raw string needs the ~ delimiter because the message itself contains a closing bracket
    // followed by a quote, which would end a plain one.
    EXPECT_EQ(shortForm(again.error()), R"~(DataUnavailable(message: "Not a directory (os error 20)"))~");
}

TEST(BindingsStart, AnMcpBridgeThatCannotListenFreesItsReaderOnce) {
    scripted::reset();
    CountingReader::destroyed = 0;
    auto bridge = McpBridge::start("/data/mcp", std::make_shared<CountingReader>());
    ASSERT_FALSE(bridge);
    EXPECT_EQ(bridge.error(), CallFailure(EngineError::command("mcp_unavailable")));
    // Exactly one: 0 would mean the failed start kept the reader, and the test holds no reference
    // of its own that could delay the destructor.
    EXPECT_EQ(CountingReader::destroyed, 1);
}

struct ThreadNotingReader : McpReader {
    // Written on the bridge's thread and read by the test only after the future of bridgeRead has
    // delivered, which puts the write before the read.
    std::thread::id caller;
    std::string read(std::string request) override {
        caller = std::this_thread::get_id();
        return "answer to " + request;
    }
};

TEST(BindingsStart, AScriptedBridgeCallsItsReaderFromAThreadOfItsOwnUntilStopped) {
    scripted::reset();
    scripted::setBridgeStarts(true);
    auto reader = std::make_shared<ThreadNotingReader>();
    auto bridge = McpBridge::start("/data/mcp", reader);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(scripted::bridgeFolders(), std::vector<std::string>{"/data/mcp"});
    EXPECT_EQ(scripted::bridgeRead("{}\n").get(), std::optional<std::string>("answer to {}\n"));
    EXPECT_NE(reader->caller, std::this_thread::get_id());
    (*bridge)->stop();
    EXPECT_FALSE(scripted::bridgeLive());
    // After the stop a read still completes, with no value, so a caller waiting on the future does
    // not hang.
    EXPECT_EQ(scripted::bridgeRead("{}\n").get(), std::nullopt);
    scripted::reset();
}

TEST(Continuations, AnUnknownHandleIsReportedAndIgnored) {
    testing::internal::CaptureStdout();
    // No future was registered under this number. The callback must print its report and return,
    // since the test goes on to read the output.
    corvella_ffi_continuation_callback(123456, CORVELLA_POLL_READY);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("invalid handle"), std::string::npos) << out;
}

// The pool's threads, and threads started from a lowered thread, run with a lower share of the
// processors than the main thread; a thread already lower is left alone.
TEST(BackgroundShare, PoolThreadsAndTheirChildrenYieldToTheMainThread) {
    // On Linux the nice value belongs to a thread, hence gettid. A higher number means a smaller
    // share of the processor.
    const int mine = getpriority(PRIO_PROCESS, id_t(gettid()));
    std::promise<int> pooled;
    postToPool([&pooled] { pooled.set_value(getpriority(PRIO_PROCESS, id_t(gettid()))); });
    EXPECT_GE(pooled.get_future().get(), 10);

    struct Case {
        std::optional<int> before; // none: as started, like the thread that starts the engine
        int after;
    };
    // A thread started at 0 ends at 10, and if the test itself runs at 12 the thread stays at 12.
    // The second case begins at 15 and must not be raised back to 10.
    for (const Case c : {Case{std::nullopt, std::max(mine, 10)}, Case{15, 15}}) {
        std::promise<std::pair<int, int>> seen;
        // Each case runs in a thread of its own, because lowering the test's main thread would
        // carry over into the next case and later tests.
        std::thread([&seen, c] {
            if (c.before)
                setpriority(PRIO_PROCESS, id_t(gettid()), *c.before);
            yieldToMainThread();
            const int lowered = getpriority(PRIO_PROCESS, id_t(gettid()));
            // Lies outside the nice range of -20 to 19, so it cannot pass for a real reading. The
            // inner thread sets nothing itself and shows what it inherits from its creator.
            int child = -100;
            std::thread([&child] { child = getpriority(PRIO_PROCESS, id_t(gettid())); }).join();
            seen.set_value({lowered, child});
        }).join();
        const auto [lowered, child] = seen.get_future().get();
        EXPECT_EQ(lowered, c.after) << "from " << c.before.value_or(mine);
        EXPECT_EQ(child, c.after) << "from " << c.before.value_or(mine);
    }
}
