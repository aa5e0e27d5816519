import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The actions on the open conversation; which appear is decided in C++ (`items`).
RowLayout {
    id: bar
    property var items: ({})
    property var detail
    // The window's flags of the move, snooze and tag popovers (its keys open them too); none: the
    // buttons keep their own.
    property QtObject popovers: null
    // "Resumir conversa": the summary card that the window placed writes it.
    signal summarize()
    objectName: "conversationToolbar"
    spacing: 2

    component ToolbarButton: ToolButton {
        property string symbol
        property string help
        icon.source: Symbols.source(symbol)
        display: AbstractButton.IconOnly
        ToolTip.text: help
        ToolTip.visible: hovered
        Accessible.name: text
    }

    Item { Layout.fillWidth: true }
    // Whose turn it is, first of the actions: shown with the star, as the actions of a conversation
    // of the mailboxes (none without a current turn).
    TurnMenu { conversationId: bar.items.star === true && bar.detail ? bar.detail.conversationId : "" }
    ToolbarButton { objectName: "summarizeButton"; visible: bar.items.summarize === true
        enabled: bar.items.summarizeEnabled === true; text: bar.items.summarizeText || ""
        symbol: bar.items.summarizeSymbol || ""; help: bar.items.summarizeHelp || ""; onClicked: bar.summarize() }
    ToolbarButton { objectName: "starButton"; visible: bar.items.star === true; text: bar.items.starText || ""
        symbol: bar.items.starSymbol || ""; help: bar.items.starHelp || ""; onClicked: bar.detail.toggleStar() }
    SnoozeButton {
        id: snoozeButton
        visible: bar.items.star === true
        conversationId: bar.detail ? bar.detail.conversationId : ""
        onOpenChanged: if (bar.popovers) bar.popovers.snoozeOpen = open
        onSnoozeChosen: (until) => choices.snooze(until)
        onWake: choices.wake()
        Binding on open { when: bar.popovers !== null; value: bar.popovers ? bar.popovers.snoozeOpen : false }
    }
    ToolbarButton { objectName: "archiveButton"; visible: bar.items.archive === true; text: bar.items.archiveText || ""
        symbol: bar.items.archiveSymbol || ""; help: bar.items.archiveHelp || ""; onClicked: bar.detail.archive() }
    ToolbarButton { objectName: "trashButton"; visible: bar.items.trash === true; text: "Mover para a Lixeira"
        symbol: "trash"; help: "Mover para a Lixeira (Delete)"; onClicked: bar.detail.trash() }
    MoveButton {
        visible: bar.items.move === true
        conversationId: bar.detail ? bar.detail.conversationId : ""
        onOpenChanged: if (bar.popovers) bar.popovers.moveOpen = open
        onMoved: (target) => bar.detail.moveTo(target)
        Binding on open { when: bar.popovers !== null; value: bar.popovers ? bar.popovers.moveOpen : false }
    }
    ToolbarButton {
        id: moreButton
        objectName: "moreButton"
        visible: bar.items.more === true
        text: "Mais"; symbol: "ellipsis.circle"; help: "Silenciar, imprimir, denunciar spam ou bloquear"
        onClicked: {
            moreMenu.active = true
            moreMenu.item.open()
        }
        // Made the first time it opens: every open conversation has this button.
        Loader {
            id: moreMenu
            active: false
            sourceComponent: FittedMenu {
                objectName: "moreMenu"
                parent: moreButton
                y: moreButton.height
                PlainMenuItem { text: bar.items.muteEntry || ""; onTriggered: bar.detail.toggleMute() }
                MenuItem { text: "Imprimir…"; onTriggered: bar.detail.print() }
                MenuItem { text: "Criar regra a partir desta conversa…"; onTriggered: bar.detail.createRule() }
                MenuSeparator {}
                MenuItem { text: "Denunciar spam"; onTriggered: bar.detail.reportSpam() }
                // "Bloquear " and the sender's address, as the message gave it.
                PlainMenuItem { objectName: "blockEntry"; titleElide: Text.ElideMiddle; text: bar.items.blockEntry || ""; onTriggered: bar.detail.blockSender() }
            }
        }
    }
    ToolbarButton { objectName: "forwardButton"; enabled: bar.items.forwardEnabled === true; text: "Encaminhar"
        symbol: "arrowshape.turn.up.right"; help: "Encaminhar a última mensagem (F)"; onClicked: bar.detail.forward() }
    TagButton {
        visible: bar.items.star === true
        conversationId: bar.detail ? bar.detail.conversationId : ""
        onOpenChanged: if (bar.popovers) bar.popovers.tagsOpen = open
        Binding on open { when: bar.popovers !== null; value: bar.popovers ? bar.popovers.tagsOpen : false }
    }
    ToolbarButton { objectName: "newTaskButton"; visible: bar.items.newTask === true; text: "Nova tarefa"
        symbol: "checklist"; help: "Nova tarefa (T)"; onClicked: bar.detail.newTask("") }
    ToolbarButton { objectName: "gmailButton"; visible: bar.items.gmail === true; text: "Abrir no Gmail"
        symbol: "arrow.up.right.square"; help: "Abrir no Gmail"; onClicked: bar.detail.openGmail() }
}
