// The scripted engine: every entry of corvella/engine.h, answering from a script set by the tests.

#include "bindings/scripted/ScriptedEngine.h"

#include <corvella/engine.h>
#include <corvella/engine_contract.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#ifndef SCRIPTED_CONTRACT_VERSION
// A build that defines this first makes the version entry report another number than the one in
// the contract header; left alone, the two agree.
#define SCRIPTED_CONTRACT_VERSION CORVELLA_CONTRACT_VERSION
#endif
#ifndef SCRIPTED_CALL_CHECKSUM_DELTA
// Added to the checksum of the engine's call method alone. With a delta of 1 that one checksum
// differs from the contract header while the other checksums still match.
#define SCRIPTED_CALL_CHECKSUM_DELTA 0
#endif

namespace corvella::scripted {
namespace {

// One started call, from corvella_ffi_fn_method_engine_call until corvella_ffi_future_free_buffer
// erases it. `ready` means that the result may be fetched, `completed` that it has been fetched or
// cancelled, and a fetch needs the first without the second.
struct Future {
    std::string command;
    Reply reply;
    bool ready = false;
    bool completed = false;
    // Set only while a poll of a held reply is waiting. Release and cancel swap it for null as
    // they take it, so one poll is answered once.
    CorvellaFutureCallback callback = nullptr;
    std::uint64_t data = 0;
};

// Everything the entries and the test controls share, guarded by `mutex`. The mutex is not
// recursive, and both take() and make() lock it, so neither may be called with it held. Callbacks
// into the application run after it is released, because they may come straight back into an
// entry.
struct State {
    std::mutex mutex;
    // Replies used once each, first in first out. A command whose queue is missing or empty falls
    // back to `sticky`, and then to `fallback`.
    std::map<std::string, std::deque<Reply>> queued;
    std::map<std::string, Reply> sticky;
    Reply fallback = commandFailure("unsupported");
    // 0 lets the engine start; another value is the error tag that the start fails with.
    int startErrorTag = 0;
    std::string startErrorField;
    std::optional<std::string> startupNotice;
    bool copyCode = false;
    std::vector<Call> calls;
    std::vector<std::string> startArguments;
    std::vector<std::string> copied;
    Counters counters;
    std::map<std::uint64_t, Future> futures;
    // Starts at 1 and is not touched by reset(), so a future left over from an earlier script
    // cannot share its number with a new one.
    std::uint64_t nextFuture = 1;
    std::uint64_t host = 0;
    bool hostTableSet = false;
    AppHostCallbackTable hostTable{};
    bool readerTableSet = false;
    McpReaderCallbackTable readerTable{};
    // The MCP bridge: whether a start succeeds, the folders asked for, and the live bridge's reader.
    bool bridgeStarts = false;
    std::vector<std::string> bridgeFolders;
    // Handles go 2, 4, 6 and so on. 0 is kept free, since `liveBridge` uses it for "no bridge".
    std::uint64_t nextBridge = 2;
    std::uint64_t liveBridge = 0;
    std::uint64_t bridgeReader = 0;
    int bridgeStops = 0;
};

// Allocated once and never deleted, so an entry called late, from another thread or while statics
// are being destroyed, still finds a usable mutex.
State& state() {
    static auto* s = new State();
    return *s;
}

// Consumes a buffer: copies its bytes out and frees it, so the caller must not touch the buffer
// again. An empty buffer with a null pointer gives an empty text. Call it without the state mutex,
// which the free entry locks.
std::string take(EngineBuffer buffer) {
    std::string text(buffer.data ? reinterpret_cast<const char*>(buffer.data) : "", buffer.len);
    CallStatus ignored{};
    corvella_ffi_buffer_free(buffer, &ignored);
    return text;
}

// Counts the allocation under a short lock of its own, so the caller must not hold the mutex.
// Empty buffers count as well, because freeing one is also counted; otherwise the two totals would
// drift apart.
EngineBuffer make(const void* data, std::size_t size) {
    {
        std::lock_guard lock(state().mutex);
        ++state().counters.bufferAllocations;
    }
    if (size == 0)
        return {0, 0, nullptr};
    // It has to come from malloc, because corvella_ffi_buffer_free gives the memory to std::free.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    std::memcpy(copy, data, size);
    return {size, size, copy};
}

EngineBuffer makeText(const std::string& text) {
    return make(text.data(), text.size());
}

// Most significant byte first: 258 becomes 00 00 01 02. The unsigned copy keeps the bit pattern of
// a negative value, so -1 becomes FF FF FF FF.
void appendInt32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(v >> shift));
}

// Writes a declared error in the interface's layout. Tag 6 with "too_late" gives 00 00 00 06, then
// 00 00 00 08, then the eight letters: 16 bytes in all.
EngineBuffer errorBuffer(int tag, const std::string& field) {
    std::string bytes;
    appendInt32(bytes, tag);
    // Tags 1 and 2 carry no field. Even an empty count after them would be left over bytes, which
    // a reader of a whole value refuses.
    if (tag >= 3) {
        appendInt32(bytes, static_cast<std::int32_t>(field.size()));
        bytes += field;
    }
    return makeText(bytes);
}

// Reports a declared error through the call status. It allocates the error buffer, so the state
// mutex must be free.
void fail(CallStatus* status, int tag, const std::string& field) {
    status->code = CORVELLA_CALL_ERROR;
    status->error_buf = errorBuffer(tag, field);
}

void unknownHandle(CallStatus* status) {
    status->code = CORVELLA_CALL_UNEXPECTED;
    // For an unexpected status the buffer holds the bare message, without the tag and the count
    // that a declared error has.
    status->error_buf = makeText("the scripted engine holds no such object");
}

} // namespace

// `wakes` is the number of polls that ask to be polled again before the answer is ready: with 2,
// the first and second poll report a wake and the third reports ready.
Reply answer(std::string json, int wakes) {
    return {Reply::Kind::answer, std::move(json), 0, wakes, false};
}
// The field travels in the reply's text. For tags 1 and 2 it is dropped when the error is written
// out.
Reply failure(int errorTag, std::string field) {
    return {Reply::Kind::error, std::move(field), errorTag, 0, false};
}
Reply commandFailure(std::string code) {
    return failure(ENGINE_ERROR_COMMAND, std::move(code));
}
Reply panic(std::string text) {
    return {Reply::Kind::panic, std::move(text), 0, 0, false};
}
// Marks a reply that waits for release(), releaseNewest() or a cancel. Its wakes are used up
// first: with one wake, the first poll reports it and the second one waits.
Reply held(Reply reply) {
    reply.held = true;
    return reply;
}

// Clears the script and the records. Futures, the registered callback tables, the host handle, a
// live bridge with its reader and the running numbers stay, so objects the application still holds
// keep working across a reset.
void reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.queued.clear();
    s.sticky.clear();
    s.fallback = commandFailure("unsupported");
    s.startErrorTag = 0;
    s.startErrorField.clear();
    s.startupNotice.reset();
    s.copyCode = false;
    s.calls.clear();
    s.copied.clear();
    s.startArguments.clear();
    s.counters = {};
    s.bridgeStarts = false;
    s.bridgeFolders.clear();
    s.bridgeStops = 0;
}

void setBridgeStarts(bool starts) {
    std::lock_guard lock(state().mutex);
    state().bridgeStarts = starts;
}

std::vector<std::string> bridgeFolders() {
    std::lock_guard lock(state().mutex);
    return state().bridgeFolders;
}

bool bridgeLive() {
    std::lock_guard lock(state().mutex);
    return state().liveBridge != 0;
}

int bridgeStops() {
    std::lock_guard lock(state().mutex);
    return state().bridgeStops;
}

// Reads through the live bridge's reader, with an empty result when there is no bridge or the read
// fails. The future comes from std::async, so destroying it waits for the read to end: a caller
// that drops it blocks until then.
std::future<std::optional<std::string>> bridgeRead(std::string request) {
    McpReaderCallbackTable table{};
    std::uint64_t reader = 0;
    {
        std::lock_guard lock(state().mutex);
        // The table and the handle are copied here so that the other thread runs without the
        // mutex, which the buffers it makes and takes need.
        table = state().readerTable;
        reader = state().liveBridge != 0 ? state().bridgeReader : 0;
    }
    // The bridge calls its reader from a thread of its own, never from the application's.
    return std::async(std::launch::async, [table, reader, request]() -> std::optional<std::string> {
        if (reader == 0 || !table.read)
            return std::nullopt;
        EngineBuffer out{};
        CallStatus status{};
        table.read(reader, make(request.data(), request.size()), &out, &status);
        if (status.code != 0) {
            // Taken only to free it; the caller learns that the read failed, not why.
            take(status.error_buf);
            return std::nullopt;
        }
        return take(out);
    });
}

void script(const std::string& command, Reply reply) {
    std::lock_guard lock(state().mutex);
    state().queued[command].push_back(std::move(reply));
}

// Replaces an earlier standing reply for the command. Queued replies still go first: after
// script("a", X) and always("a", Y), three calls of "a" get X, Y, Y.
void always(const std::string& command, Reply reply) {
    std::lock_guard lock(state().mutex);
    state().sticky[command] = std::move(reply);
}

void setFallback(Reply reply) {
    std::lock_guard lock(state().mutex);
    state().fallback = std::move(reply);
}

// A tag of 0 makes later starts succeed again.
void setStartFailure(int errorTag, std::string field) {
    std::lock_guard lock(state().mutex);
    state().startErrorTag = errorTag;
    state().startErrorField = std::move(field);
}

void setStartupNotice(std::optional<std::string> notice) {
    std::lock_guard lock(state().mutex);
    state().startupNotice = std::move(notice);
}

void setCopyCode(bool copied) {
    std::lock_guard lock(state().mutex);
    state().copyCode = copied;
}

std::vector<Call> calls() {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

std::vector<std::string> commands() {
    std::vector<std::string> out;
    // calls() locks and returns a copy, so this function must not take the lock itself.
    for (const auto& call : calls())
        out.push_back(call.command);
    return out;
}

std::vector<std::string> startArguments() {
    std::lock_guard lock(state().mutex);
    return state().startArguments;
}

std::vector<std::string> copiedNotices() {
    std::lock_guard lock(state().mutex);
    return state().copied;
}

Counters counters() {
    std::lock_guard lock(state().mutex);
    return state().counters;
}

namespace {

// Makes one held reply ready and answers the poll waiting on it, if there is one. Returns false
// when no reply for the command is being held.
bool releaseHeld(const std::string& command, bool newest) {
    CorvellaFutureCallback callback = nullptr;
    std::uint64_t data = 0;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        Future* chosen = nullptr;
        // The map is ordered by number and numbers only grow, so the first match is the oldest
        // call. Without the break the last match wins: with held futures 3, 5 and 8, release()
        // picks 3 and releaseNewest() picks 8.
        for (auto& [id, future] : s.futures)
            if (future.command == command && future.reply.held && !future.ready) {
                chosen = &future;
                if (!newest)
                    break;
            }
        if (!chosen)
            return false;
        // Set before the callback runs, because the application may fetch the result from inside
        // it. If no poll is waiting yet, the next one sees this flag and is answered at once, even
        // with wakes left.
        chosen->ready = true;
        callback = std::exchange(chosen->callback, nullptr);
        data = chosen->data;
    }
    // Outside the lock: the callback may poll or complete on this same thread, and both lock the
    // mutex.
    if (callback)
        callback(data, CORVELLA_POLL_READY);
    return true;
}

} // namespace

bool release(const std::string& command) {
    return releaseHeld(command, false);
}

bool releaseNewest(const std::string& command) {
    return releaseHeld(command, true);
}

// Counts held calls whether or not they have been polled yet.
int heldCount(const std::string& command) {
    std::lock_guard lock(state().mutex);
    int count = 0;
    for (const auto& [id, future] : state().futures)
        if (future.command == command && future.reply.held && !future.ready)
            ++count;
    return count;
}

std::uint64_t hostHandle() {
    std::lock_guard lock(state().mutex);
    return state().host;
}

namespace {

// Returns a copy, so the host's functions are called without the mutex. Using the host before the
// application has registered its table stops the process.
AppHostCallbackTable hostTable() {
    std::lock_guard lock(state().mutex);
    if (!state().hostTableSet)
        std::abort();
    return state().hostTable;
}

// The error buffer is read only for a status other than 0, and taking it also frees it.
HostAnswer finish(CallStatus& status, HostAnswer answer) {
    answer.status = status.code;
    if (status.code != 0)
        answer.errorText = take(status.error_buf);
    return answer;
}

HostAnswer textAnswer(CallStatus& status, EngineBuffer out) {
    HostAnswer answer;
    // On a failure `out` is left unread and the answer carries the error text instead.
    if (status.code == 0) {
        const std::string bytes = take(out);
        answer.bytes.assign(bytes.begin(), bytes.end());
    }
    return finish(status, std::move(answer));
}

} // namespace

HostAnswer hostEmit(std::uint64_t handle, const std::string& event, const std::string& payload) {
    CallStatus status{};
    // Emit gives no result, hence the null result pointer. The two argument buffers are handed to
    // the host's function and not freed here.
    hostTable().emit(handle, makeText(event), makeText(payload), nullptr, &status);
    return finish(status, {});
}

HostAnswer hostNotify(std::uint64_t handle, const std::string& title, const std::string& body) {
    CallStatus status{};
    HostAnswer answer;
    // The host writes its yes or no straight into the answer, and finish() then adds the status.
    // The other calls with a flag work the same way.
    hostTable().notify(handle, makeText(title), makeText(body), &answer.flag, &status);
    return finish(status, answer);
}

HostAnswer hostNotifyCode(std::uint64_t handle, const std::string& locale, const std::string& title,
                          const std::string& body, const std::string& notice) {
    CallStatus status{};
    HostAnswer answer;
    hostTable().notify_code(handle, makeText(locale), makeText(title), makeText(body), makeText(notice),
                            &answer.flag, &status);
    return finish(status, answer);
}

HostAnswer hostOpenUrl(std::uint64_t handle, const std::string& url) {
    CallStatus status{};
    HostAnswer answer;
    hostTable().open_url(handle, makeText(url), &answer.flag, &status);
    return finish(status, answer);
}

HostAnswer hostOpenPath(std::uint64_t handle, const std::string& path) {
    CallStatus status{};
    HostAnswer answer;
    hostTable().open_path(handle, makeText(path), &answer.flag, &status);
    return finish(status, answer);
}

HostAnswer hostRevealPath(std::uint64_t handle, const std::string& path) {
    CallStatus status{};
    HostAnswer answer;
    hostTable().reveal_path(handle, makeText(path), &answer.flag, &status);
    return finish(status, answer);
}

HostAnswer hostFocus(std::uint64_t handle) {
    CallStatus status{};
    hostTable().focus(handle, nullptr, &status);
    return finish(status, {});
}

HostAnswer hostTextAvailability(std::uint64_t handle) {
    CallStatus status{};
    EngineBuffer out{};
    hostTable().text_availability(handle, &out, &status);
    return textAnswer(status, out);
}

HostAnswer hostTextGenerate(std::uint64_t handle, const std::string& instructions,
                            const std::string& prompt) {
    CallStatus status{};
    EngineBuffer out{};
    hostTable().text_generate(handle, makeText(instructions), makeText(prompt), &out, &status);
    return textAnswer(status, out);
}

HostAnswer hostCopyText(std::uint64_t handle, const std::string& text) {
    CallStatus status{};
    HostAnswer answer;
    hostTable().copy_text(handle, makeText(text), &answer.flag, &status);
    return finish(status, answer);
}

std::uint64_t hostClone(std::uint64_t handle) {
    return hostTable().clone(handle);
}

void hostFree(std::uint64_t handle) {
    hostTable().free(handle);
}

} // namespace corvella::scripted

using namespace corvella::scripted;

extern "C" {

uint32_t corvella_ffi_contract_version(void) {
    return SCRIPTED_CONTRACT_VERSION;
}
uint16_t corvella_ffi_checksum_constructor_engine_start(void) {
    return CORVELLA_CHECKSUM_CONSTRUCTOR_ENGINE_START;
}
uint16_t corvella_ffi_checksum_constructor_mcpbridge_start(void) {
    return CORVELLA_CHECKSUM_CONSTRUCTOR_MCPBRIDGE_START;
}
uint16_t corvella_ffi_checksum_method_apphost_emit(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_EMIT;
}
uint16_t corvella_ffi_checksum_method_apphost_notify(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_NOTIFY;
}
uint16_t corvella_ffi_checksum_method_apphost_notify_code(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_NOTIFY_CODE;
}
uint16_t corvella_ffi_checksum_method_apphost_open_url(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_OPEN_URL;
}
uint16_t corvella_ffi_checksum_method_apphost_open_path(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_OPEN_PATH;
}
uint16_t corvella_ffi_checksum_method_apphost_reveal_path(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_REVEAL_PATH;
}
uint16_t corvella_ffi_checksum_method_apphost_focus(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_FOCUS;
}
uint16_t corvella_ffi_checksum_method_apphost_text_availability(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_TEXT_AVAILABILITY;
}
uint16_t corvella_ffi_checksum_method_apphost_text_generate(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_TEXT_GENERATE;
}
uint16_t corvella_ffi_checksum_method_apphost_copy_text(void) {
    return CORVELLA_CHECKSUM_METHOD_APPHOST_COPY_TEXT;
}
uint16_t corvella_ffi_checksum_method_engine_call(void) {
    // The sum is cut to 16 bits, so a checksum of 65535 with a delta of 1 comes out as 0.
    return static_cast<uint16_t>(CORVELLA_CHECKSUM_METHOD_ENGINE_CALL + SCRIPTED_CALL_CHECKSUM_DELTA);
}
uint16_t corvella_ffi_checksum_method_engine_copy_code_from_notice(void) {
    return CORVELLA_CHECKSUM_METHOD_ENGINE_COPY_CODE_FROM_NOTICE;
}
uint16_t corvella_ffi_checksum_method_engine_startup_notice(void) {
    return CORVELLA_CHECKSUM_METHOD_ENGINE_STARTUP_NOTICE;
}
uint16_t corvella_ffi_checksum_method_mcpbridge_stop(void) {
    return CORVELLA_CHECKSUM_METHOD_MCPBRIDGE_STOP;
}
uint16_t corvella_ffi_checksum_method_mcpreader_read(void) {
    return CORVELLA_CHECKSUM_METHOD_MCPREADER_READ;
}

EngineBuffer corvella_ffi_buffer_from_bytes(ForeignBytes bytes, CallStatus* status) {
    // Checked before the cast to an unsigned size below, where -1 would turn into an enormous
    // length.
    if (bytes.len < 0) {
        status->code = CORVELLA_CALL_UNEXPECTED;
        // The length is written by hand and must match the literal without its closing zero: 35
        // bytes here, 37 in the next message.
        status->error_buf = make("bytes length negative or overflowed", 35);
        return {};
    }
    // A null pointer with length 0 is allowed and gives an empty buffer.
    if (!bytes.data && bytes.len != 0) {
        status->code = CORVELLA_CALL_UNEXPECTED;
        status->error_buf = make("null ForeignBytes had non-zero length", 37);
        return {};
    }
    return make(bytes.data, static_cast<std::size_t>(bytes.len));
}

void corvella_ffi_buffer_free(EngineBuffer buffer, CallStatus*) {
    {
        std::lock_guard lock(state().mutex);
        // Freeing an empty buffer counts too, matching the count that make() keeps.
        ++state().counters.bufferFrees;
    }
    std::free(buffer.data);
}

EngineBuffer corvella_ffi_buffer_alloc(uint64_t size, CallStatus*) {
    // The memory is zeroed. For size 0 one byte is requested, then released again, and the buffer
    // gets a null pointer.
    auto* data = static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1));
    return {size, size, size ? data : (std::free(data), nullptr)};
}

EngineBuffer corvella_ffi_buffer_reserve(EngineBuffer buffer, uint64_t additional, CallStatus*) {
    // The block may move, so the buffer passed in must not be used afterwards. The length stays
    // and the capacity becomes length plus `additional`: 10 bytes in use and 6 more give 16.
    auto* data = static_cast<std::uint8_t*>(std::realloc(buffer.data, buffer.len + additional));
    return {buffer.len + additional, buffer.len, data};
}

void corvella_ffi_fn_init_callback_vtable_apphost(const AppHostCallbackTable* table) {
    std::lock_guard lock(state().mutex);
    // The table is copied, so the pointer needs to be valid only during this call.
    state().hostTable = *table;
    state().hostTableSet = true;
}

void corvella_ffi_fn_init_callback_vtable_mcpreader(const McpReaderCallbackTable* table) {
    std::lock_guard lock(state().mutex);
    state().readerTable = *table;
    state().readerTableSet = true;
}

uint64_t corvella_ffi_fn_constructor_engine_start(EngineBuffer data_dir, EngineBuffer cache_dir,
                                                  EngineBuffer downloads_dir, uint64_t host,
                                                  CallStatus* status) {
    // Takes the three folders before locking, since take() locks the mutex itself. They are freed
    // whether or not the start succeeds.
    const std::string data = take(data_dir), cache = take(cache_dir), downloads = take(downloads_dir);
    int tag = 0;
    std::string field;
    AppHostCallbackTable table{};
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // Recorded for a failed start as well, whereas `host` below changes only on success.
        s.startArguments = {data, cache, downloads};
        tag = s.startErrorTag;
        field = s.startErrorField;
        table = s.hostTable;
        if (tag == 0)
            s.host = host;
    }
    if (tag != 0) {
        // As the engine does: a failed start gives the host back at once.
        table.free(host);
        fail(status, tag, field);
        return 0;
    }
    // Each successful start returns the same handle; only 0 stands for a failure.
    return 2;
}

// Picks the reply at the moment of the call, so script changes made afterwards do not affect a
// call already started. The new future is not ready until it is polled, released or cancelled.
uint64_t corvella_ffi_fn_method_engine_call(uint64_t, EngineBuffer command, EngineBuffer args) {
    Call call{take(command), take(args)};
    auto& s = state();
    std::lock_guard lock(s.mutex);
    Reply reply = s.fallback;
    // A queue stays in the map after its last reply is used, so it must be checked for being empty
    // before front() is read.
    if (auto q = s.queued.find(call.command); q != s.queued.end() && !q->second.empty()) {
        reply = std::move(q->second.front());
        q->second.pop_front();
    } else if (auto st = s.sticky.find(call.command); st != s.sticky.end()) {
        reply = st->second;
    }
    const std::uint64_t id = s.nextFuture++;
    s.futures[id] = Future{call.command, std::move(reply)};
    // Moved last, because the future above still needs the command's name.
    s.calls.push_back(std::move(call));
    ++s.counters.engineFrees; // the call consumed one reference
    return id;
}

int8_t corvella_ffi_fn_method_engine_copy_code_from_notice(uint64_t, EngineBuffer notice, CallStatus*) {
    const std::string text = take(notice);
    std::lock_guard lock(state().mutex);
    // The notice is recorded whatever the scripted answer is. Like a call, this method uses up one
    // engine reference.
    state().copied.push_back(text);
    ++state().counters.engineFrees;
    return state().copyCode ? 1 : 0;
}

// Answers with an optional text: an absent notice is the single byte 00, and "hi" is 01, 00 00 00
// 02, then the two letters.
EngineBuffer corvella_ffi_fn_method_engine_startup_notice(uint64_t, CallStatus*) {
    std::optional<std::string> notice;
    {
        std::lock_guard lock(state().mutex);
        // Copied out so that makeText() runs after the lock is released.
        notice = state().startupNotice;
        ++state().counters.engineFrees;
    }
    std::string bytes;
    if (!notice) {
        bytes.push_back('\0');
    } else {
        bytes.push_back('\1');
        appendInt32(bytes, static_cast<std::int32_t>(notice->size()));
        bytes += *notice;
    }
    return makeText(bytes);
}

uint64_t corvella_ffi_fn_clone_engine(uint64_t engine, CallStatus*) {
    std::lock_guard lock(state().mutex);
    // A clone is the same handle with one more reference counted. After one successful start,
    // `engineFrees` reaches `engineClones` plus 1 once each reference has been freed or used up by
    // a method.
    ++state().counters.engineClones;
    return engine;
}

void corvella_ffi_fn_free_engine(uint64_t, CallStatus*) {
    std::lock_guard lock(state().mutex);
    ++state().counters.engineFrees;
}

// Takes over the reader's handle in both outcomes: a started bridge keeps it, a refused start
// frees it. The folder is recorded either way.
uint64_t corvella_ffi_fn_constructor_mcpbridge_start(EngineBuffer folder, uint64_t reader,
                                                     CallStatus* status) {
    const std::string path = take(folder);
    McpReaderCallbackTable table{};
    std::uint64_t replaced = 0;
    {
        std::lock_guard lock(state().mutex);
        auto& s = state();
        table = s.readerTable;
        s.bridgeFolders.push_back(path);
        if (s.bridgeStarts) {
            // At most one bridge is live. A new start takes the place of the old one, whose reader
            // is freed once the lock is gone.
            replaced = s.liveBridge != 0 ? s.bridgeReader : 0;
            s.liveBridge = s.nextBridge;
            s.nextBridge += 2;
            s.bridgeReader = reader;
            // 0 marks the reader as kept by the bridge, which sends the code below to the success
            // path instead of freeing it.
            reader = 0;
        }
    }
    if (replaced != 0)
        table.free(replaced);
    if (reader == 0) {
        std::lock_guard lock(state().mutex);
        return state().liveBridge;
    }
    table.free(reader);
    fail(status, ENGINE_ERROR_COMMAND, "mcp_unavailable");
    return 0;
}

// Stopping or freeing the live bridge lets go of its reader; other handles are left alone.
static void endBridge(uint64_t bridge, bool stop) {
    McpReaderCallbackTable table{};
    std::uint64_t reader = 0;
    {
        std::lock_guard lock(state().mutex);
        auto& s = state();
        // Counts each stop request, including one for a handle that is no longer live.
        if (stop)
            ++s.bridgeStops;
        // The test for 0 matters because `liveBridge` is 0 when there is no bridge, and a handle
        // of 0 would otherwise match it.
        if (bridge == 0 || bridge != s.liveBridge)
            return;
        table = s.readerTable;
        reader = s.bridgeReader;
        // Cleared under the lock before the reader is freed, so a second stop finds nothing and
        // the reader is not freed twice.
        s.liveBridge = 0;
        s.bridgeReader = 0;
    }
    if (reader != 0 && table.free)
        table.free(reader);
}

void corvella_ffi_fn_method_mcpbridge_stop(uint64_t bridge, CallStatus*) {
    endBridge(bridge, true);
}
uint64_t corvella_ffi_fn_clone_mcpbridge(uint64_t bridge, CallStatus*) {
    return bridge;
}
void corvella_ffi_fn_free_mcpbridge(uint64_t, CallStatus*) {}

void corvella_ffi_fn_method_apphost_emit(uint64_t, EngineBuffer a, EngineBuffer b, CallStatus* status) {
    // The scripted engine has no host objects of its own, so this entry and the host and reader
    // entries after it refuse every handle. They still take their arguments, since those buffers
    // would otherwise leak.
    take(a), take(b), unknownHandle(status);
}
int8_t corvella_ffi_fn_method_apphost_notify(uint64_t, EngineBuffer a, EngineBuffer b, CallStatus* status) {
    take(a), take(b), unknownHandle(status);
    return 0;
}
int8_t corvella_ffi_fn_method_apphost_notify_code(uint64_t, EngineBuffer a, EngineBuffer b, EngineBuffer c,
                                                  EngineBuffer d, CallStatus* status) {
    take(a), take(b), take(c), take(d), unknownHandle(status);
    return 0;
}
int8_t corvella_ffi_fn_method_apphost_open_url(uint64_t, EngineBuffer a, CallStatus* status) {
    take(a), unknownHandle(status);
    return 0;
}
int8_t corvella_ffi_fn_method_apphost_open_path(uint64_t, EngineBuffer a, CallStatus* status) {
    take(a), unknownHandle(status);
    return 0;
}
int8_t corvella_ffi_fn_method_apphost_reveal_path(uint64_t, EngineBuffer a, CallStatus* status) {
    take(a), unknownHandle(status);
    return 0;
}
void corvella_ffi_fn_method_apphost_focus(uint64_t, CallStatus* status) {
    unknownHandle(status);
}
EngineBuffer corvella_ffi_fn_method_apphost_text_availability(uint64_t, CallStatus* status) {
    unknownHandle(status);
    return {};
}
EngineBuffer corvella_ffi_fn_method_apphost_text_generate(uint64_t, EngineBuffer a, EngineBuffer b,
                                                          CallStatus* status) {
    take(a), take(b), unknownHandle(status);
    return {};
}
int8_t corvella_ffi_fn_method_apphost_copy_text(uint64_t, EngineBuffer a, CallStatus* status) {
    take(a), unknownHandle(status);
    return 0;
}
uint64_t corvella_ffi_fn_clone_apphost(uint64_t, CallStatus* status) {
    unknownHandle(status);
    return 0;
}
void corvella_ffi_fn_free_apphost(uint64_t, CallStatus* status) {
    unknownHandle(status);
}
EngineBuffer corvella_ffi_fn_method_mcpreader_read(uint64_t, EngineBuffer a, CallStatus* status) {
    take(a), unknownHandle(status);
    return {};
}
uint64_t corvella_ffi_fn_clone_mcpreader(uint64_t, CallStatus* status) {
    unknownHandle(status);
    return 0;
}
void corvella_ffi_fn_free_mcpreader(uint64_t, CallStatus* status) {
    unknownHandle(status);
}

// Checks in a fixed order: ready, wakes left, held, and otherwise ready at once. A callback is
// called before this returns, except for a held reply, whose callback is kept for later.
void corvella_ffi_future_poll_buffer(uint64_t future, CorvellaFutureCallback callback, uint64_t data) {
    std::int8_t result = CORVELLA_POLL_READY;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        ++s.counters.polls;
        auto found = s.futures.find(future);
        if (found == s.futures.end()) {
            // An unknown future also reports ready, so the caller goes on to complete it and gets
            // the cancelled status there instead of waiting forever.
            result = CORVELLA_POLL_READY;
        } else {
            Future& f = found->second;
            if (f.ready) {
                result = CORVELLA_POLL_READY;
            } else if (f.reply.wakes > 0) {
                --f.reply.wakes;
                result = CORVELLA_POLL_WAKE;
            } else if (f.reply.held) {
                // Keeps the callback and leaves without calling it; release or cancel will do
                // that. There is room for one waiting callback per future.
                f.callback = callback;
                f.data = data;
                return;
            } else {
                f.ready = true;
                result = CORVELLA_POLL_READY;
            }
        }
    }
    // Called without the lock, because after a wake the application may poll again from inside the
    // callback.
    callback(data, result);
}

// Hands out the result once. A future that is unknown, not ready, cancelled or already completed
// gives the cancelled status and an empty buffer.
EngineBuffer corvella_ffi_future_complete_buffer(uint64_t future, CallStatus* status) {
    Reply reply;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        ++s.counters.completes;
        auto found = s.futures.find(future);
        if (found == s.futures.end() || !found->second.ready || found->second.completed) {
            status->code = CORVELLA_CALL_CANCELLED;
            return {};
        }
        found->second.completed = true;
        // Copied, because building the buffers below needs the mutex to be free.
        reply = found->second.reply;
    }
    switch (reply.kind) {
    case Reply::Kind::answer:
        return makeText(reply.text);
    case Reply::Kind::error:
        fail(status, reply.errorTag, reply.text);
        return {};
    case Reply::Kind::panic:
        status->code = CORVELLA_CALL_UNEXPECTED;
        status->error_buf = makeText(reply.text);
        return {};
    }
    return {};
}

void corvella_ffi_future_free_buffer(uint64_t future) {
    std::lock_guard lock(state().mutex);
    ++state().counters.futureFrees;
    // Also drops a callback that is still waiting, without calling it. The free is counted even
    // for an unknown number.
    state().futures.erase(future);
}

void corvella_ffi_future_cancel_buffer(uint64_t future) {
    CorvellaFutureCallback callback = nullptr;
    std::uint64_t data = 0;
    {
        std::lock_guard lock(state().mutex);
        auto found = state().futures.find(future);
        if (found == state().futures.end())
            return;
        // Ready together with completed makes a later complete report cancelled, while a later
        // poll is still answered at once.
        found->second.ready = true;
        found->second.completed = true;
        callback = std::exchange(found->second.callback, nullptr);
        data = found->second.data;
    }
    // Answers the waiting poll so that its caller does not wait forever, again after the lock is
    // released.
    if (callback)
        callback(data, CORVELLA_POLL_READY);
}

} // extern "C"
