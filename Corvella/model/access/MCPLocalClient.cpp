#include "model/access/MCPLocalClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella::app {

QString rawValue(MCPLocalClient client) {
    switch (client) {
    case MCPLocalClient::claudeDesktop:
        return QStringLiteral("claudeDesktop");
    case MCPLocalClient::claudeCode:
        return QStringLiteral("claudeCode");
    case MCPLocalClient::codex:
        return QStringLiteral("codex");
    case MCPLocalClient::chatgpt:
        return QStringLiteral("chatgpt");
    case MCPLocalClient::other:
        break;
    }
    return QStringLiteral("other");
}

std::optional<MCPLocalClient> mcpLocalClient(const QString& value) {
    for (auto client : allMCPLocalClients)
        if (rawValue(client) == value)
            return client;
    return std::nullopt;
}

namespace {

// QJsonDocument writes "/" unescaped and keys sorted, as the block asks; its indented form puts a
// space after ":" and four spaces per level.
QString jsonBlock(const QString& command, const QString& socket) {
    const QJsonObject server{{QStringLiteral("command"), command},
                             {QStringLiteral("args"), QJsonArray{QStringLiteral("--socket"), socket}}};
    const QJsonObject root{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("corvella"), server}}}};
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

} // namespace

QString tomlString(const QString& text) {
    // A one-element array is the shortest document QJsonDocument writes a string in.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString shellQuoted(const QString& path) {
    QString inner = path;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString configuration(MCPLocalClient client, const QString& command, const QString& socket) {
    switch (client) {
    case MCPLocalClient::claudeCode:
        return QStringLiteral("claude mcp add --transport stdio --scope user corvella -- ") +
               shellQuoted(command) + QStringLiteral(" --socket ") + shellQuoted(socket);
    case MCPLocalClient::codex:
        return QStringLiteral("codex mcp add corvella -- ") + shellQuoted(command) +
               QStringLiteral(" --socket ") + shellQuoted(socket);
    case MCPLocalClient::chatgpt:
        return QStringLiteral("[mcp_servers.corvella]\ncommand = ") + tomlString(command) +
               QStringLiteral("\nargs = [\"--socket\", ") + tomlString(socket) + QStringLiteral("]");
    case MCPLocalClient::claudeDesktop:
    case MCPLocalClient::other:
        break;
    }
    return jsonBlock(command, socket);
}

} // namespace corvella::app
