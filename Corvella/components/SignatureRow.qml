import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The line under a composer's text that previews the signature the message would carry and lets
// the user take it out of this one message. `signature` is {text} or null (then the row takes no
// space); `included` is the composer's, and a press sends `includedEdited` with the new value: the
// row never changes it by itself.
Item {
    id: row
    objectName: "signatureRow"
    property var signature: null
    property bool included: true
    signal includedEdited(bool included)
    readonly property bool present: signature !== null && signature !== undefined
    visible: present
    implicitWidth: present ? (included ? shown.implicitWidth : add.implicitWidth) : 0
    implicitHeight: present ? (included ? shown.implicitHeight : add.implicitHeight) : 0

    RowLayout {
        id: shown
        visible: row.included
        width: row.width
        spacing: 6
        Label {
            objectName: "signaturePreview"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            // Placed as the composers send it: after the text, "-- " on its own line, then the text.
            text: "-- \n" + (row.present ? row.signature.text : "")
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Appearance.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        ToolButton {
            objectName: "signatureRemove"
            Layout.alignment: Qt.AlignTop
            flat: true
            padding: 2
            icon.source: Symbols.source("xmark.circle.fill")
            icon.width: 14
            icon.height: 14
            icon.color: Qt.rgba(Appearance.secondary.r, Appearance.secondary.g, Appearance.secondary.b, 0.6)
            ToolTip.visible: hovered
            ToolTip.text: "Tirar a assinatura desta mensagem"
            Accessible.name: "Tirar a assinatura desta mensagem"
            onClicked: row.includedEdited(false)
        }
    }

    RowLayout {
        id: add
        visible: !row.included
        width: row.width
        Label {
            objectName: "signatureInclude"
            text: "Incluir assinatura"
            font.pixelSize: 11
            font.underline: addArea.containsMouse
            color: Appearance.accent
            Accessible.role: Accessible.Link
            Accessible.name: text
            MouseArea {
                id: addArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.includedEdited(true)
            }
        }
        Item { Layout.fillWidth: true }
    }
}
