#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

// A stand-in for the engine library, for the application's tests only (never shipped). It exports
// every entry of corvella/engine.h and answers from a script: a reply or a failure per command,
// wakes before a future is ready, replies held back until the test releases them, and calls of the
// host's callbacks on demand. Its contract values come from the same interface description as the
// application's, unless a variant built for the contract check overrides one of them.
namespace corvella::scripted {

struct Reply {
    enum class Kind { answer, error, panic };
    Kind kind = Kind::answer;
    std::string text;  // the JSON answer, the error's field, or the panic's text
    int errorTag = 0;  // EngineError tag, for errors
    int wakes = 0;     // polls answered WAKE before the future is ready
    bool held = false; // not ready until release()
};

Reply answer(std::string json, int wakes = 0);
Reply failure(int errorTag, std::string field = {});
Reply commandFailure(std::string code);
Reply panic(std::string text);
Reply held(Reply reply);

struct Call {
    std::string command;
    std::string args;
};

struct Counters {
    int polls = 0;
    int completes = 0;
    int futureFrees = 0;
    int engineClones = 0;
    int engineFrees = 0;
    int bufferAllocations = 0; // buffers made by buffer_from_bytes and by the engine for answers
    int bufferFrees = 0;
};

// Clears the script, the recorded calls and the counters. The host handle is kept.
void reset();
// Queues one reply for the next call of `command`.
void script(const std::string& command, Reply reply);
// The reply for every call of `command` once its queue is empty.
void always(const std::string& command, Reply reply);
// The reply for every command that has none: Command "unsupported", as the engine answers a command
// that is not wired.
void setFallback(Reply reply);
// The outcome of the constructor: 0 succeeds, else the error tag with its field.
void setStartFailure(int errorTag, std::string field = {});
void setStartupNotice(std::optional<std::string> notice);
void setCopyCode(bool copied);

std::vector<Call> calls();
std::vector<std::string> commands();
std::vector<std::string> startArguments(); // data, cache, downloads folders of the last start
std::vector<std::string> copiedNotices();
Counters counters();
// Completes the oldest held future of `command`; false when none is held.
bool release(const std::string& command);
// Completes the newest held future of `command`, for replies that come back out of order.
bool releaseNewest(const std::string& command);
int heldCount(const std::string& command);

// The host handed to the last successful start (0 when none).
std::uint64_t hostHandle();
// Calls of the host through the registered callback table, as the engine makes them.
struct HostAnswer {
    std::int8_t status = 0;
    std::string errorText;
    std::int8_t flag = 0;
    std::vector<std::uint8_t> bytes; // a text or a serialised TextReply
};
HostAnswer hostEmit(std::uint64_t handle, const std::string& event, const std::string& payload);
HostAnswer hostNotify(std::uint64_t handle, const std::string& title, const std::string& body);
HostAnswer hostNotifyCode(std::uint64_t handle, const std::string& locale, const std::string& title,
                          const std::string& body, const std::string& notice);
HostAnswer hostOpenUrl(std::uint64_t handle, const std::string& url);
HostAnswer hostOpenPath(std::uint64_t handle, const std::string& path);
HostAnswer hostRevealPath(std::uint64_t handle, const std::string& path);
HostAnswer hostFocus(std::uint64_t handle);
HostAnswer hostTextAvailability(std::uint64_t handle);
HostAnswer hostTextGenerate(std::uint64_t handle, const std::string& instructions, const std::string& prompt);
HostAnswer hostCopyText(std::uint64_t handle, const std::string& text);
std::uint64_t hostClone(std::uint64_t handle);

// The MCP bridge: a start fails with "mcp_unavailable" unless told to succeed; a started bridge
// keeps its reader until it is stopped (the scripted engine counts references loosely: stop ends
// it, free does not). `bridgeRead` calls the live bridge's reader from a thread of its own, as the
// engine's connection threads do; nothing when no bridge is live or the reader failed.
void setBridgeStarts(bool starts);
std::vector<std::string> bridgeFolders();
bool bridgeLive();
int bridgeStops();
std::future<std::optional<std::string>> bridgeRead(std::string request);
void hostFree(std::uint64_t handle);

} // namespace corvella::scripted
