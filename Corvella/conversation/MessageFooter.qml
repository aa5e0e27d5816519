import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The time, the sender seal, and either the send state or the actions on a stored message.
RowLayout {
    id: footer
    property var message: ({})
    property var detail
    objectName: "messageFooter"
    spacing: 8
    // Plain Text rather than Controls Labels: fifty footers are made at once when a conversation opens.
    Text {
        text: footer.message.time || ""
        color: Appearance.secondary; font.pixelSize: 11
        HoverHandler { id: timeHover }
        PlainToolTip { text: footer.message.timeHelp || ""; shown: timeHover.hovered }
    }
    Image {
        objectName: "verifiedSeal"
        visible: (footer.message.sealHelp || "") !== ""
        source: Symbols.source("checkmark.seal.fill"); sourceSize: Qt.size(12, 12)
        Accessible.name: "Remetente confirmado"
        HoverHandler { id: sealHover }
        PlainToolTip { text: footer.message.sealHelp || ""; shown: sealHover.hovered }
    }
    // Only outgoing copies have a send state: the label is made for them alone.
    Loader {
        active: footer.message.sendState !== undefined && footer.message.sendState.shown === true
        visible: active
        sourceComponent: SendStateLabel {
            state: footer.message.sendState
            onAction: (code) => footer.detail.sendAction(footer.message.id, code)
        }
    }
    component LinkButton: Text {
        signal clicked()
        property bool active: true
        color: active ? Appearance.accent : Appearance.secondary
        font.pixelSize: 11
        MouseArea { anchors.fill: parent; enabled: parent.active; cursorShape: Qt.PointingHandCursor; onClicked: parent.clicked() }
    }
    LinkButton { objectName: "saveOriginal"; visible: !footer.message.sendState.shown; text: footer.message.saveTitle || ""
                 active: footer.message.saveEnabled === true; onClicked: footer.detail.saveOriginal(footer.message.id) }
    LinkButton { objectName: "forwardMessage"; visible: !footer.message.sendState.shown; text: "Encaminhar"
                 onClicked: footer.detail.forwardMessage(footer.message.id) }
    LinkButton { objectName: "createTask"; visible: !footer.message.sendState.shown; text: "Criar tarefa"
                 onClicked: footer.detail.newTask(footer.message.id) }
}
