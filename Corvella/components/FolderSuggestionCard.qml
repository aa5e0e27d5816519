import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The offer to file a conversation in the folder the AI suggests: "Mover" or "Agora não".
Item {
    id: card
    objectName: "folderSuggestionCard"
    property string title
    signal move()
    signal dismiss()
    implicitWidth: Math.min(420, row.implicitWidth + 24)
    implicitHeight: row.implicitHeight + 24

    // The shadow: a second rounded rectangle 2 px lower.
    Rectangle { anchors.fill: parent; anchors.topMargin: 2; anchors.bottomMargin: -2; radius: 16; color: Qt.rgba(0, 0, 0, 0.06) }
    Rectangle { anchors.fill: parent; radius: 16; color: Appearance.background }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 30
            implicitHeight: 30
            radius: 15
            color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.14)
            ColorImage {
                anchors.centerIn: parent
                source: Symbols.source("folder")
                sourceSize: Qt.size(16, 16)
                color: Appearance.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "suggestionTitle"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: "Guardar em “" + card.title + "”?"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Label {
                text: "Esta conversa parece ser dessa pasta."
                font.pixelSize: 12
                color: Appearance.secondary
            }
            RowLayout {
                Layout.topMargin: 4
                spacing: 8
                ProminentButton {
                    objectName: "suggestionMove"
                    text: "Mover"
                    icon.source: Symbols.source("folder")
                    font.pixelSize: 11
                    onClicked: card.move()
                }
                Button {
                    objectName: "suggestionNotNow"
                    text: "Agora não"
                    font.pixelSize: 11
                    onClicked: card.dismiss()
                }
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 0 }
    }
}
