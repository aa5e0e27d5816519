#pragma once

#include <QString>
#include <array>
#include <optional>

// The kinds of outside assistant applications, and the set-up text that tells each to start
// corvella-mcp with "--socket" and this installation's socket. The application never edits another
// application's configuration: the user copies the text over.
namespace corvella::app {

enum class MCPLocalClient { claudeDesktop, claudeCode, codex, chatgpt, other };

inline constexpr std::array<MCPLocalClient, 5> allMCPLocalClients = {
    MCPLocalClient::claudeDesktop, MCPLocalClient::claudeCode, MCPLocalClient::codex, MCPLocalClient::chatgpt,
    MCPLocalClient::other};

QString rawValue(MCPLocalClient client);
std::optional<MCPLocalClient> mcpLocalClient(const QString& rawValue);

// A JSON block (claudeDesktop, other), a command line (claudeCode, codex) or a TOML block (chatgpt).
QString configuration(MCPLocalClient client, const QString& command, const QString& socket);
// The text as a JSON string literal, "/" left unescaped (the TOML values).
QString tomlString(const QString& text);
// Wrapped in apostrophes; each apostrophe inside written '"'"'. Nothing else is escaped.
QString shellQuoted(const QString& path);

} // namespace corvella::app
