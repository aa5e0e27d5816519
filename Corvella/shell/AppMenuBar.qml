import QtQuick
import QtQuick.Controls
import Corvella

// The window's menus; they act on this window's state. Each entry shows its keys, and each menu is
// as wide as its longest entry.
MenuBar {
    id: bar
    required property MainWindowState windowState
    readonly property MainWindowState st: windowState

    // Qt's bar, once a menu closes with Esc, opens the menu of the next title the pointer reaches,
    // and then takes the click on that title as "close": the menu the person clicked to open shut
    // under the click. A click keeps open, or opens, a menu that was not open already when the
    // pointer came onto its title.
    delegate: MenuBarItem {
        id: title
        property bool openAtEntry: false
        property bool openAtPress: false
        onHoveredChanged: if (title.hovered) title.openAtEntry = title.menu !== null && title.menu.visible
        onPressed: title.openAtPress = title.menu !== null && title.menu.visible
        // Asked once the bar has handled the same click.
        onClicked: afterClick.start()
        Timer {
            id: afterClick
            interval: 0
            onTriggered: if (title.menu !== null && MenuLayout.opensOnClick(title.openAtEntry, title.openAtPress, title.menu.visible))
                             title.menu.open()
        }
    }

    FittedMenu {
        title: "Arquivo"
        Action { text: "Novo e-mail"; shortcut: "Ctrl+N"; enabled: st.canCompose; onTriggered: st.newMail() }
        Action { text: "Nova tarefa"; shortcut: "Ctrl+Shift+T"; onTriggered: st.newTask() }
        Action { text: "Imprimir conversa…"; shortcut: "Ctrl+P"; enabled: st.hasConversation; onTriggered: st.print() }
        MenuSeparator {}
        Action { text: "Ajustes…"; shortcut: "Ctrl+,"; onTriggered: Shell.openSettings() }
        Action { text: "Sair do Corvella"; shortcut: "Ctrl+Q"; onTriggered: Shell.requestQuit() }
    }
    FittedMenu {
        id: mailbox
        title: "Caixa"
        Action { text: "Buscar ou agir…"; shortcut: "Ctrl+K"; onTriggered: st.palette() }
        MenuSeparator {}
        Instantiator {
            model: Shell.viewItems
            delegate: MenuEntry {
                required property var modelData
                action: Action {
                    text: modelData.title
                    shortcut: modelData.shortcut
                    onTriggered: st.show(modelData.view)
                }
            }
            onObjectAdded: (index, object) => mailbox.insertItem(index + 2, object)
            onObjectRemoved: (index, object) => mailbox.removeItem(object)
        }
    }
    FittedMenu {
        title: "Conversa"
        enabled: st.hasConversation
        Action { text: "Arquivar ou voltar para a Caixa"; shortcut: "Ctrl+Alt+A"; enabled: st.hasConversation; onTriggered: st.archive() }
        Action { text: "Mover para a Lixeira"; enabled: st.hasConversation; onTriggered: st.trash() }
        Action { text: "Adiar…"; shortcut: "Ctrl+Alt+B"; enabled: st.hasConversation; onTriggered: st.snooze() }
        Action { text: st.muted ? "Reativar conversa" : "Silenciar conversa"; enabled: st.hasConversation; onTriggered: st.mute() }
        Action { text: "Encaminhar"; shortcut: "Ctrl+Shift+F"; enabled: st.hasConversation; onTriggered: st.forward() }
        Action { text: "Mover para…"; shortcut: "Ctrl+Alt+M"; enabled: st.hasConversation; onTriggered: st.move() }
        Action { text: "Pôr ou tirar a estrela"; shortcut: "Ctrl+Shift+L"; enabled: st.hasConversation; onTriggered: st.star() }
        Action { text: "Etiquetas…"; shortcut: "Ctrl+Alt+L"; enabled: st.hasConversation; onTriggered: st.tags() }
        FittedMenu {
            title: "De quem é a vez"
            enabled: st.hasConversation
            Action { text: "Automático"; onTriggered: st.turn("") }
            Action { text: "Sua vez"; onTriggered: st.turn("mine") }
            Action { text: "Vez deles"; onTriggered: st.turn("theirs") }
            Action { text: "Nada pendente"; onTriggered: st.turn("none") }
        }
        MenuSeparator {}
        Action { text: "Resumir conversa"; shortcut: "Ctrl+Alt+R"; enabled: st.canSummarize; onTriggered: st.summarize() }
    }
    FittedMenu {
        title: "Ajuda"
        Action { text: "Central de ajuda do Corvella"; enabled: Shell.helpAvailable; onTriggered: Shell.openAddress(Shell.helpAddress) }
        Action { text: "Falar com o suporte"; enabled: Shell.supportAvailable; onTriggered: Shell.openAddress(Shell.supportAddress) }
        MenuSeparator {}
        Action { text: "Atalhos de teclado"; shortcut: "Ctrl+/"; onTriggered: st.shortcuts() }
    }
}
