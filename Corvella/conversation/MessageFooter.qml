import QtQuick
import QtQuick.Controls
import Corvella

// The time, the sender seal, and either the send state or the actions on a stored message. A plain
// row whose items take whole pixels and centre themselves on its height, just where a row layout
// would put them: fifty footers are made when a conversation opens, and a positioner costs a
// fraction of a layout.
Row {
    id: footer
    property var message: ({})
    property var detail
    // False until the reading view has drawn: the hover tips and click areas take no room, so a
    // conversation of fifty cards is drawn before its two hundred pointer areas are made.
    property bool pointerReady: true
    objectName: "messageFooter"
    spacing: 8
    // Plain Text rather than Controls Labels: fifty footers are made at once when a conversation opens.
    Text {
        id: time
        width: Math.ceil(implicitWidth)
        y: Math.round((footer.height - height) / 2)
        text: footer.message.time || ""
        color: Appearance.secondary; font.pixelSize: 11
    }
    Image {
        id: seal
        objectName: "verifiedSeal"
        y: Math.round((footer.height - height) / 2)
        visible: (footer.message.sealHelp || "") !== ""
        // Read only where the seal shows: most senders carry none, and a hidden image still loads.
        source: visible ? Symbols.source("checkmark.seal.fill") : ""; sourceSize: Qt.size(12, 12)
        Accessible.name: "Remetente confirmado"
    }
    // Only outgoing copies have a send state: the label is made for them alone.
    Loader {
        y: Math.round((footer.height - height) / 2)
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
        width: Math.ceil(implicitWidth)
        y: Math.round((footer.height - height) / 2)
        color: active ? Appearance.accent : Appearance.secondary
        font.pixelSize: 11
    }
    LinkButton { id: saveLink; objectName: "saveOriginal"; visible: !footer.message.sendState.shown; text: footer.message.saveTitle || ""
                 active: footer.message.saveEnabled === true; onClicked: footer.detail.saveOriginal(footer.message.id) }
    LinkButton { id: forwardLink; objectName: "forwardMessage"; visible: !footer.message.sendState.shown; text: "Encaminhar"
                 onClicked: footer.detail.forwardMessage(footer.message.id) }
    LinkButton { id: taskLink; objectName: "createTask"; visible: !footer.message.sendState.shown; text: "Criar tarefa"
                 onClicked: footer.detail.newTask(footer.message.id) }

    component PointerArea: MouseArea {
        required property LinkButton link
        parent: link
        anchors.fill: parent
        enabled: link.active
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
    // Made over the items above, each area in its item's place; none of it takes room in the row.
    Loader {
        active: footer.pointerReady
        visible: false
        sourceComponent: Item {
            Item {
                parent: time
                anchors.fill: parent
                HoverHandler { id: timeHover }
                PlainToolTip { text: footer.message.timeHelp || ""; shown: timeHover.hovered }
            }
            Item {
                parent: seal
                anchors.fill: parent
                HoverHandler { id: sealHover }
                PlainToolTip { text: footer.message.sealHelp || ""; shown: sealHover.hovered }
            }
            PointerArea { link: saveLink }
            PointerArea { link: forwardLink }
            PointerArea { link: taskLink }
        }
    }
}
