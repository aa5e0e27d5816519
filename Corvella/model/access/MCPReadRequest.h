#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

// One tool call of an outside assistant as the application receives it from the bridge: a JSON
// object {"name", "arguments"}, checked strictly before anything is read. The check never looks at
// the sharing choices; the read handler does that afterwards.
namespace corvella::app {

enum class MCPReadError {
    invalid, // malformed, an unknown tool, or an argument rule broken
    denied,  // the named account may not be read now (raised by the read handler)
};

// Why a request text was refused.
struct MCPParseFailure {
    enum class Kind {
        invalid, // MCPReadError::invalid
        reader,  // the text is not one JSON object or array
        decoder, // a value of the wrong type ("accountId" a number, "offset" a text or 1.5)
    };
    Kind kind = Kind::invalid;
    QString detail;
    bool operator==(const MCPParseFailure& other) const { return kind == other.kind; }
};

struct MCPReadRequest {
    struct Arguments {
        std::optional<QString> accountId;
        std::optional<QString> query;
        std::optional<QString> threadId;
        std::optional<QString> turn;
        std::optional<qint64> offset;
    };
    QString name;
    Arguments arguments;

    // The text exactly as the bridge passed it (its trailing newline counts towards the 16,384
    // bytes). The checks run in a fixed order; the first that fails decides.
    static std::expected<MCPReadRequest, MCPParseFailure> parse(const QByteArray& text);
    // Present, not blank once white space and line breaks are trimmed, at most 512 UTF-8 bytes as
    // it came; the value is kept untrimmed.
    static bool requireText(const std::optional<QString>& text);
};

inline constexpr qsizetype mcpMaxRequestBytes = 16384;
inline constexpr qint64 mcpMaxOffset = 100000;

} // namespace corvella::app
