import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The signature and quoted mail the engine trimmed off, folded behind a small button.
ColumnLayout {
    id: trimmed
    property string signature
    property string quoted
    property color foreground: Appearance.text
    property bool open: false
    objectName: "trimmedContent"
    spacing: 8
    Button {
        objectName: "trimmedToggle"
        flat: true
        padding: 0
        implicitWidth: 26; implicitHeight: 14
        background: Rectangle { radius: 7; color: Qt.rgba(trimmed.foreground.r, trimmed.foreground.g, trimmed.foreground.b, 0.10) }
        contentItem: Label { text: "•••"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                             font.pixelSize: 8; color: trimmed.foreground }
        ToolTip.text: trimmed.open ? "Ocultar conteúdo recolhido" : "Mostrar conteúdo recolhido"
        ToolTip.visible: hovered
        Accessible.name: ToolTip.text
        onClicked: trimmed.open = !trimmed.open
    }
    // The folded texts are made when unfolded: most cards are never opened, and a conversation of
    // fifty cards opens without laying out their signatures and quotes.
    Loader {
        active: trimmed.open && trimmed.signature !== ""
        visible: active
        Layout.fillWidth: true
        sourceComponent: TextEdit {
            objectName: "trimmedSignature"
            text: trimmed.signature
            textFormat: TextEdit.PlainText
            readOnly: true; selectByMouse: true; wrapMode: TextEdit.Wrap
            color: trimmed.foreground; opacity: 0.8
            font.pixelSize: 13
        }
    }
    Loader {
        active: trimmed.open && trimmed.quoted !== ""
        visible: active
        Layout.fillWidth: true
        sourceComponent: Item {
            implicitHeight: quotedText.implicitHeight
            Rectangle { width: 2; height: parent.height; color: Qt.rgba(trimmed.foreground.r, trimmed.foreground.g, trimmed.foreground.b, 0.25) }
            TextEdit {
                id: quotedText
                objectName: "trimmedQuote"
                x: 10
                width: parent.width - 10
                text: trimmed.quoted
                textFormat: TextEdit.PlainText
                readOnly: true; selectByMouse: true; wrapMode: TextEdit.Wrap
                color: trimmed.foreground; opacity: 0.75
                font.pixelSize: 13
            }
        }
    }
}
