import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// "Enviar anexos em novo e-mail…" under a received message's files: a popover to tick which of
// them go into a new mail. Shows nothing (and takes no room) for outbox copies and for messages
// whose only files are inside the body.
Item {
    id: control
    objectName: "sendAttachmentsButton"
    property alias conversationId: choice.conversationId
    property alias messageId: choice.messageId
    property alias choice: choice
    readonly property Popup popover: popoverLoader.item

    visible: choice.shown
    implicitWidth: visible ? link.implicitWidth : 0
    implicitHeight: visible ? link.implicitHeight : 0

    AttachmentMailChoice { id: choice; appModel: AppModel }

    AbstractButton {
        id: link
        objectName: "sendAttachmentsLink"
        leftPadding: 6
        rightPadding: 6
        topPadding: 4
        bottomPadding: 4
        hoverEnabled: true
        Accessible.name: "Enviar anexos em novo e-mail…"
        contentItem: RowLayout {
            spacing: 4
            Image {
                source: Symbols.source("paperplane")
                sourceSize: Qt.size(12, 12)
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
            }
            // Plain Text rather than a Controls Label: a conversation makes one under every received
            // message with files when it opens.
            Text {
                text: "Enviar anexos em novo e-mail…"
                font.pixelSize: 11
                font.underline: link.hovered
                color: Appearance.accent
            }
        }
        background: null
        onClicked: {
            choice.open()
            popoverLoader.active = true
            popoverLoader.item.open()
        }
    }

    // Made the first time it opens: a conversation shows this link under every received message
    // with files, and few of them are ever opened.
    Loader {
        id: popoverLoader
        active: false
        sourceComponent: Popup {
            id: popover
            objectName: "attachmentMailPopover"
            parent: control
            y: link.height + 4
            padding: 18
            margins: 8
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            background: Rectangle {
                color: Appearance.panel
                radius: 10
                border.color: Appearance.separator
            }
            contentItem: AttachmentMailPicker {
                choice: control.choice
                onCancelled: popover.close()
                onCreated: popover.close()
            }
        }
    }
}
