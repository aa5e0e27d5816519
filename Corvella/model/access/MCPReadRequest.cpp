#include "model/access/MCPReadRequest.h"

#include "model/session/JsonReader.h"

#include <array>
#include <string_view>

namespace corvella::app {

namespace {

using json::Document;

struct Tool {
    std::string_view name;
    std::array<std::string_view, 3> allowed; // empty entries unused
};

constexpr Tool tools[] = {
    {"corvella_accounts", {}},
    {"corvella_search", {"accountId", "query", ""}},
    {"corvella_conversation", {"accountId", "threadId", "offset"}},
    {"corvella_turns", {"accountId", "turn", "offset"}},
    {"corvella_tasks", {"accountId", "offset", ""}},
};

std::unexpected<MCPParseFailure> fail(MCPParseFailure::Kind kind, QString detail = {}) {
    return std::unexpected(MCPParseFailure{kind, std::move(detail)});
}

// The members of the object at `index`: (key, value index) in document order.
template <class F> void forEachMember(const Document& doc, std::uint32_t index, F&& visit) {
    const auto& object = doc.node(index);
    std::uint32_t child = index + 1;
    for (std::uint32_t i = 0; i < object.count; ++i) {
        const std::uint32_t value = child + 1;
        visit(doc.key(doc.node(child)), value);
        child = doc.node(value).end;
    }
}

} // namespace

bool MCPReadRequest::requireText(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty())
        return false;
    return text->toUtf8().size() <= 512;
}

std::expected<MCPReadRequest, MCPParseFailure> MCPReadRequest::parse(const QByteArray& text) {
    using Kind = MCPParseFailure::Kind;
    // 1. Size, newline included.
    if (text.size() > mcpMaxRequestBytes)
        return fail(Kind::invalid, QStringLiteral("request too long"));
    // 2. One JSON value whose top level is an object or an array; a bare text, number or literal is
    // refused as the reader refuses it.
    auto parsed = Document::parse(text);
    if (!parsed)
        return fail(Kind::reader, parsed.error().describe());
    const Document& doc = *parsed;
    const auto rootType = doc.node(0).type;
    if (rootType != Document::Type::object && rootType != Document::Type::array)
        return fail(Kind::reader, QStringLiteral("not an object or array"));
    // 3.
    if (rootType != Document::Type::object)
        return fail(Kind::invalid, QStringLiteral("not an object"));
    // 4, 5.
    std::optional<std::uint32_t> nameAt, argumentsAt;
    bool extra = false;
    forEachMember(doc, 0, [&](std::string_view key, std::uint32_t value) {
        if (key == "name" && !nameAt)
            nameAt = value;
        else if (key == "arguments" && !argumentsAt)
            argumentsAt = value;
        else
            extra = true;
    });
    if (extra || !nameAt || !argumentsAt)
        return fail(Kind::invalid, QStringLiteral("keys"));
    if (doc.node(*nameAt).type != Document::Type::string ||
        doc.node(*argumentsAt).type != Document::Type::object)
        return fail(Kind::invalid, QStringLiteral("types of name or arguments"));
    // 6. Exactly, letter case included.
    const QString name = doc.string(doc.node(*nameAt));
    const Tool* tool = nullptr;
    for (const auto& t : tools)
        if (name == QLatin1StringView(t.name.data(), qsizetype(t.name.size())))
            tool = &t;
    if (!tool)
        return fail(Kind::invalid, QStringLiteral("unknown tool"));
    // 7, 8, 9.
    MCPReadRequest request;
    request.name = name;
    std::optional<MCPParseFailure> failure;
    forEachMember(doc, *argumentsAt, [&](std::string_view key, std::uint32_t value) {
        if (failure)
            return;
        bool allowed = false;
        for (auto a : tool->allowed)
            allowed = allowed || (!a.empty() && a == key);
        if (!allowed) {
            failure = MCPParseFailure{Kind::invalid, QStringLiteral("argument not allowed")};
            return;
        }
        if (doc.node(value).type == Document::Type::null)
            failure = MCPParseFailure{Kind::invalid, QStringLiteral("null argument")};
    });
    if (failure)
        return std::unexpected(*failure);
    const auto decoded = json::decodeReply(text, [](const json::Value& root) {
        const json::Object o = root.object();
        return o.required("arguments", [](const json::Value& v) {
            const json::Object a = v.object();
            Arguments out;
            out.accountId = a.optText("accountId");
            out.query = a.optText("query");
            out.threadId = a.optText("threadId");
            out.turn = a.optText("turn");
            // Only a whole number within 64 bits: a text, a Boolean or 1.5 is a wrong type.
            out.offset = a.optInteger("offset");
            return out;
        });
    });
    if (!decoded)
        return fail(Kind::decoder, decoded.error().describe());
    request.arguments = *decoded;
    const auto& args = request.arguments;
    // 10 to 14.
    if (name != QLatin1String("corvella_accounts") && !requireText(args.accountId))
        return fail(Kind::invalid, QStringLiteral("accountId"));
    if (name == QLatin1String("corvella_search") && !requireText(args.query))
        return fail(Kind::invalid, QStringLiteral("query"));
    if (name == QLatin1String("corvella_conversation") && !requireText(args.threadId))
        return fail(Kind::invalid, QStringLiteral("threadId"));
    if (name == QLatin1String("corvella_turns") && args.turn != QStringLiteral("mine") &&
        args.turn != QStringLiteral("theirs"))
        return fail(Kind::invalid, QStringLiteral("turn"));
    if (args.offset && (*args.offset < 0 || *args.offset > mcpMaxOffset))
        return fail(Kind::invalid, QStringLiteral("offset"));
    return request;
}

} // namespace corvella::app
