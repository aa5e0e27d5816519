import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Where a conversation opened from a folder view lives, and the way back to the inbox.
Rectangle {
    id: bar
    property var content: ({})
    signal restore()
    objectName: "folderBar"
    implicitHeight: row.implicitHeight + 20
    color: Qt.rgba(Appearance.panel.r, Appearance.panel.g, Appearance.panel.b, 0.92)
    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Appearance.separator }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16; anchors.rightMargin: 16; anchors.topMargin: 10; anchors.bottomMargin: 10
        spacing: 10
        Image { source: Symbols.source(bar.content.symbol || ""); sourceSize: Qt.size(16, 16) }
        Label {
            objectName: "folderBarText"
            Layout.fillWidth: true
            text: bar.content.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Appearance.secondary
            font.pixelSize: 13
        }
        Button {
            objectName: "folderBarRestore"
            visible: bar.content.restore === true
            text: "Voltar para a Caixa"
            onClicked: bar.restore()
        }
    }
}
