/*
 * Backs QML's Shell object with the login entry, the opening of addresses and the tables for the
 * shortcuts sheet and the view menu. QML reaches it through create() and C++ through instance(),
 * and both end at the same object. The tables are constants turned into variant maps at each call,
 * while the help and support links come from settings and are checked by helpLinkAvailable.
 */
#include "shell/ShellBridge.h"

#include "model/metrics/Diagnostics.h"
#include "platform/DeliverableSettings.h"
#include "platform/Workspace.h"
#include "shell/LoginItem.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>

namespace corvella::app {

namespace {
// Turns null when the application object deletes the bridge, so no dangling pointer is handed out.
QPointer<ShellBridge> theBridge;

struct Row {
    const char* keys;
    const char* description;
};

// The shortcuts as the sheet lists them, with this desktop's key names.
constexpr Row shortcutTable[] = {
    {"Ctrl+K", "Buscar e comandos"},
    {"J / K", "Próxima e anterior conversa"},
    {"E", "Arquivar ou voltar para a Caixa"},
    {"⌫", "Mover para a Lixeira"},
    {"V", "Mover para outra pasta"},
    {"S", "Pôr ou tirar a estrela"},
    {"F  ·  Ctrl+Shift+F", "Encaminhar a última mensagem"},
    {"B", "Adiar a conversa"},
    {"Ctrl ou Shift + clique", "Selecionar várias conversas"},
    {"Ctrl+P", "Imprimir a conversa (ou salvar em PDF)"},
    {"L", "Etiquetas da conversa"},
    {"T", "Nova tarefa"},
    {"N  ·  Ctrl+N", "Novo e-mail"},
    {"Ctrl+↩", "Enviar"},
    {"Ctrl+1–Ctrl+9",
     "Caixa, Sua vez, Vez deles, Com estrela, Adiadas, Tarefas, Assinaturas, Arquivo e Lixeira"},
    {"Ctrl+F", "Buscar na lista"},
    {"Ctrl+Z", "Desfazer a última organização"},
    {"Ctrl+/", "Esta lista"},
};

struct ViewItem {
    const char* view;
    const char* title;
};

// The "Caixa" menu's views in their order; the shortcuts go to nine of them.
constexpr ViewItem viewTable[] = {
    {"inbox", "Caixa"},          {"assistant", "Assistente"},
    {"yourTurn", "Sua vez"},     {"theirTurn", "Vez deles"},
    {"starred", "Com estrela"},  {"snoozed", "Adiadas"},
    {"tasks", "Tarefas"},        {"agenda", "Agenda"},
    {"bills", "Contas a pagar"}, {"subscriptions", "Assinaturas"},
    {"archive", "Arquivo"},      {"trash", "Lixeira"},
};
// The position gives the digit: "inbox" is Ctrl+1 and "tasks", the sixth, Ctrl+6. The order must
// match the Ctrl+1–Ctrl+9 row of shortcutTable.
constexpr const char* shortcutViews[] = {"inbox", "yourTurn",      "theirTurn", "starred", "snoozed",
                                         "tasks", "subscriptions", "archive",   "trash"};
} // namespace

// Made at first use with the application object as parent, so that object should exist by then.
ShellBridge* ShellBridge::instance() {
    if (!theBridge)
        theBridge = new ShellBridge(Made{}, QCoreApplication::instance());
    return theBridge;
}

ShellBridge* ShellBridge::create(QQmlEngine*, QJSEngine*) {
    ShellBridge* s = instance();
    // The application object owns the bridge; without this an engine could delete it.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

bool ShellBridge::setOpenAtLogin(bool open) {
    // The app:: prefix reaches the free function, which the member of the same name would
    // otherwise hide.
    return app::setOpenAtLogin(open, QCoreApplication::applicationFilePath());
}

// Looks at the file itself each time, so an entry removed by other means is noticed.
bool ShellBridge::openAtLogin() const {
    return QFile::exists(autostartEntryPath());
}

void ShellBridge::openAddress(const QString& address) {
    if (!address.isEmpty())
        app::DesktopWorkspace().openUrl(QUrl(address));
}

QVariantList ShellBridge::shortcutRows() {
    QVariantList rows;
    for (const Row& r : shortcutTable)
        rows.append(QVariantMap{{QStringLiteral("keys"), QString::fromUtf8(r.keys)},
                                {QStringLiteral("description"), QString::fromUtf8(r.description)}});
    return rows;
}

// A view absent from shortcutViews, such as "agenda", keeps an empty shortcut.
QVariantList ShellBridge::viewItems() {
    QVariantList items;
    for (const ViewItem& v : viewTable) {
        QString shortcut;
        for (size_t i = 0; i < std::size(shortcutViews); ++i)
            if (qstrcmp(shortcutViews[i], v.view) == 0)
                shortcut = QStringLiteral("Ctrl+%1").arg(i + 1);
        items.append(QVariantMap{{QStringLiteral("view"), QLatin1String(v.view)},
                                 {QStringLiteral("title"), QString::fromUtf8(v.title)},
                                 {QStringLiteral("shortcut"), shortcut}});
    }
    return items;
}

QString ShellBridge::helpAddress() {
    return deliverable::setting(deliverable::helpAddress);
}

QString ShellBridge::supportAddress() {
    return supportContactAddress();
}

bool ShellBridge::helpAvailable() {
    return helpLinkAvailable(helpAddress());
}

bool ShellBridge::supportAvailable() {
    return helpLinkAvailable(supportAddress());
}

} // namespace corvella::app
