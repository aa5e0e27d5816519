/*
 * Keeps one fixed record of texts and picture hints for each kind of assistant application, and
 * works out at call time which picture to show for it. presentation() turns the enum value into a
 * reference to one of the records, and clientIcon() reads that record and tries its picture
 * sources from the most specific to the plainest, so it has an answer for any client. The brand
 * folder is the one piece of state that can change; it is shared by the whole process and has no
 * lock around it.
 */
#include "access/MCPClients.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace corvella::app::access {

namespace {

// A static inside a function is built on first use, so the folder is ready whenever it is first
// asked for. The reference lets setBrandImageFolder replace the value in place. The leading colon
// marks a Qt resource path, which clientIcon relies on when it builds the URL.
QString& brandFolder() {
    static QString folder = QStringLiteral(":/Corvella/brand");
    return folder;
}

// The records are filled by position, so their values must follow the field order of
// ClientPresentation. The first empty braces are brandImage, which makes clientIcon skip the brand
// step for this client.
const ClientPresentation claudeDesktop{
    QStringLiteral("Claude Desktop"),
    QStringLiteral("Aplicativo para computador"),
    QStringLiteral("Configuração JSON"),
    {QStringLiteral(
         "No Claude Desktop, abra os ajustes de desenvolvedor e a configuração de servidores MCP locais."),
     QStringLiteral(
         "Adicione a entrada corvella dentro de mcpServers, preservando os outros servidores. Se já existir, "
         "atualize a entrada em vez de duplicá-la."),
     QStringLiteral(
         "Salve e reinicie o Claude Desktop. Os conectores remotos da conta são uma opção diferente.")},
    {},
    {QStringLiteral("com.anthropic.claudefordesktop")},
    QStringLiteral("bubble.left.and.bubble.right")};

// Has the same desktop-entry id as claudeDesktop, so both show the same picture when that entry's
// icon is found; otherwise they differ by their fallback symbols.
const ClientPresentation claudeCode{
    QStringLiteral("Claude Code"),
    QStringLiteral("Assistente no terminal"),
    QStringLiteral("Comando de configuração"),
    {QStringLiteral(
         "Com o Claude Code instalado, copie e execute o comando no terminal. Ele registra o Corvella para "
         "este usuário."),
     QStringLiteral(
         "Se já houver uma entrada corvella, revise a configuração existente antes de substituí-la."),
     QStringLiteral("Abra uma nova sessão do Claude Code e confira o servidor com /mcp.")},
    {},
    {QStringLiteral("com.anthropic.claudefordesktop")},
    QStringLiteral("terminal")};

const ClientPresentation codex{
    QStringLiteral("Codex"),
    QStringLiteral("Aplicativo, terminal e extensão"),
    QStringLiteral("Comando de configuração"),
    {QStringLiteral(
         "Com o Codex CLI instalado, copie e execute o comando no terminal. Ele registra o servidor local na "
         "configuração do Codex."),
     QStringLiteral(
         "A configuração é compartilhada pelos clientes Codex que usam o mesmo ambiente. Revise uma entrada "
         "corvella existente antes de alterar."),
     QStringLiteral("Reinicie a conexão MCP no cliente que você usa.")},
    QStringLiteral("BrandCodex"),
    {QStringLiteral("com.openai.codex")},
    QStringLiteral("terminal")};

const ClientPresentation chatgpt{
    QStringLiteral("ChatGPT para computador"),
    QStringLiteral("Versões com ajustes de servidores MCP"),
    QStringLiteral("Configuração TOML"),
    {QStringLiteral(
         "No aplicativo para computador com suporte a MCP, abra Ajustes → MCP servers e escolha adicionar um "
         "servidor STDIO."),
     QStringLiteral(
         "Use o comando e os argumentos mostrados abaixo. Se preferir editar config.toml, acrescente a seção "
         "sem duplicar uma entrada corvella existente."),
     QStringLiteral("Salve e reinicie a conexão. Este caminho é para o aplicativo local; não conecta o chat "
                    "da web ou do "
                    "celular.")},
    QStringLiteral("BrandCodex"),
    {QStringLiteral("com.openai.chat")},
    QStringLiteral("bubble.left.and.bubble.right")};

// With neither a brand image nor application ids, clientIcon goes straight to the symbol for this
// record.
const ClientPresentation other{
    QStringLiteral("Outro cliente MCP"),
    QStringLiteral("Configuração manual em JSON"),
    QStringLiteral("Configuração JSON"),
    {QStringLiteral("Use esta configuração em clientes locais que aceitam JSON com mcpServers."),
     QStringLiteral(
         "Adicione somente a entrada corvella, preservando os outros servidores. O formato pode variar "
         "conforme o cliente."),
     QStringLiteral(
         "Reinicie a conexão no assistente. O Corvella precisa continuar aberto neste computador.")},
    {},
    {},
    QStringLiteral("puzzlepiece.extension")};

// An installed application's icon by its desktop entry: "<id>.desktop" in the applications folders,
// its Icon key a path or a theme name.
std::optional<QString> applicationIcon(const QString& id) {
    // locate returns the first match in the applications folders, with the user's own folder ahead
    // of the system ones, or an empty text when there is none.
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QStringLiteral(".desktop"));
    if (entry.isEmpty())
        return std::nullopt;
    // A desktop entry has INI layout, so QSettings exposes the Icon line of the [Desktop Entry]
    // section as "Desktop Entry/Icon".
    QSettings desktop(entry, QSettings::IniFormat);
    const QString icon = desktop.value(QStringLiteral("Desktop Entry/Icon")).toString();
    if (icon.isEmpty())
        return std::nullopt;
    // An absolute path counts only if the file is there; an entry left pointing at a deleted image
    // gives none, and the caller moves on to its next source.
    if (QDir::isAbsolutePath(icon))
        return QFile::exists(icon) ? std::optional(QUrl::fromLocalFile(icon).toString()) : std::nullopt;
    // The "theme:" prefix tells the receiver that this is a theme icon name and not a URL: an Icon
    // value of "foo" becomes "theme:foo".
    if (QIcon::hasThemeIcon(icon))
        return QStringLiteral("theme:") + icon;
    return std::nullopt;
}

} // namespace

const ClientPresentation& presentation(MCPLocalClient client) {
    // There is no default label, so compilers that check enum switches can warn when a new client
    // is added without a case. The final return also serves values outside the enum.
    switch (client) {
    case MCPLocalClient::claudeDesktop:
        return claudeDesktop;
    case MCPLocalClient::claudeCode:
        return claudeCode;
    case MCPLocalClient::codex:
        return codex;
    case MCPLocalClient::chatgpt:
        return chatgpt;
    case MCPLocalClient::other:
        break;
    }
    return other;
}

// Affects later clientIcon calls only; nothing is signalled, so pictures already handed out stay
// as they are.
void setBrandImageFolder(const QString& folder) {
    brandFolder() = folder;
}

QVariantMap clientIcon(MCPLocalClient client) {
    const auto& p = presentation(client);
    if (!p.brandImage.isEmpty()) {
        const QString path = brandFolder() + QLatin1Char('/') + p.brandImage + QStringLiteral(".png");
        if (QFile::exists(path))
            return {{QStringLiteral("kind"), QStringLiteral("brand")},
                    {QStringLiteral("source"), path.startsWith(u':') ? QStringLiteral("qrc") + path
                                                                     : QUrl::fromLocalFile(path).toString()}};
    }
    for (const auto& id : p.applicationIds)
        if (auto icon = applicationIcon(id))
            return {{QStringLiteral("kind"), QStringLiteral("application")},
                    {QStringLiteral("source"), *icon}};
    return {{QStringLiteral("kind"), QStringLiteral("symbol")}, {QStringLiteral("source"), p.fallbackSymbol}};
}

} // namespace corvella::app::access
