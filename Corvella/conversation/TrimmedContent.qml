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
    // A small pill rather than a styled Button: a conversation of fifty cards makes one per folded
    // card, and the style's button builds a panel, a gradient and an icon label that this one hides.
    Rectangle {
        id: toggle
        objectName: "trimmedToggle"
        signal clicked()
        readonly property string help: trimmed.open ? "Ocultar conteúdo recolhido" : "Mostrar conteúdo recolhido"
        implicitWidth: 26; implicitHeight: 14
        radius: 7
        color: Qt.rgba(trimmed.foreground.r, trimmed.foreground.g, trimmed.foreground.b, 0.10)
        activeFocusOnTab: true
        Text { anchors.fill: parent; text: "•••"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
               font.pixelSize: 8; color: trimmed.foreground }
        MouseArea { id: toggleArea; anchors.fill: parent; hoverEnabled: true; onClicked: toggle.clicked() }
        ToolTip.text: help
        ToolTip.visible: toggleArea.containsMouse
        Keys.onSpacePressed: clicked()
        Accessible.role: Accessible.Button
        Accessible.name: help
        Accessible.onPressAction: clicked()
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
