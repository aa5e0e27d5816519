#pragma once

#include "bindings/Calls.h"

#include <memory>
#include <string>

// The two callback interfaces through which the engine reaches the application. An application
// object is lent to the engine under an odd handle of its interface's map and stays alive until the
// engine calls the table's free with that handle. The engine calls the methods from its own threads,
// several at once; implementations move work to the main thread themselves where they need it.
namespace corvella::ffi {

class AppHost {
public:
    virtual ~AppHost() = default;
    virtual void emit(std::string event, std::string payload) = 0;
    virtual bool notify(std::string title, std::string body) = 0;
    virtual bool notifyCode(std::string locale, std::string title, std::string body, std::string notice) = 0;
    virtual bool openUrl(std::string url) = 0;
    virtual bool openPath(std::string path) = 0;
    virtual bool revealPath(std::string path) = 0;
    virtual void focus() = 0;
    virtual std::string textAvailability() = 0;
    virtual TextReply textGenerate(std::string instructions, std::string prompt) = 0;
    // Puts the text on the system clipboard as plain text; true when it is there.
    virtual bool copyText(std::string text) = 0;
};

class McpReader {
public:
    virtual ~McpReader() = default;
    virtual std::string read(std::string request) = 0;
};

HandleMap<AppHost>& appHostHandles();
HandleMap<McpReader>& mcpReaderHandles();

// Lowering: the object enters its map and its new odd handle is what the engine receives.
std::uint64_t lowerAppHost(std::shared_ptr<AppHost> host);
std::uint64_t lowerMcpReader(std::shared_ptr<McpReader> reader);

// The tables registered by ensureInitialized.
const AppHostCallbackTable& appHostCallbackTable();
const McpReaderCallbackTable& mcpReaderCallbackTable();

} // namespace corvella::ffi
