import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One row of a sidebar: a coloured symbol, the title with an optional summary line, and a badge of
// its count (none at 0). Highlighted while chosen; a row that takes drops carries a ConversationDrop,
// which highlights it while conversations are dragged over it.
Rectangle {
    id: sidebarRow
    property string title
    property string summary
    property string symbol
    property color symbolColor: Appearance.secondary
    property int count: 0
    property bool selected: false
    // Drawn in place of the symbol when set (an account's avatar).
    property Component leading: null
    signal chosen()
    implicitHeight: Math.max(28, labels.implicitHeight + 8)
    radius: 6
    color: selected ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.16)
         : "transparent"
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 6
        Loader {
            active: sidebarRow.leading !== null
            visible: active
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            sourceComponent: sidebarRow.leading
        }
        IconImage {
            visible: sidebarRow.leading === null
            Layout.preferredWidth: 20
            source: Symbols.source(sidebarRow.symbol)
            sourceSize: Qt.size(15, 15)
            fillMode: Image.Pad
            color: sidebarRow.selected ? Appearance.text : sidebarRow.symbolColor
        }
        ColumnLayout {
            id: labels
            Layout.fillWidth: true
            spacing: 1
            Label {
                Layout.fillWidth: true
                text: sidebarRow.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Appearance.text
            }
            Label {
                Layout.fillWidth: true
                visible: sidebarRow.summary !== ""
                text: sidebarRow.summary
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Appearance.secondary
            }
        }
        Label {
            visible: sidebarRow.count > 0
            text: sidebarRow.count
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: sidebarRow.chosen()
    }
}
