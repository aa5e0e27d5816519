import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Corvella

// The providers as rows of tiles, centred under one another; a click reports its provider, once per
// click, and nothing is remembered.
Column {
    id: grid
    property var rows: ConnectParts.gridRows
    signal choose(string provider)
    spacing: 12

    component ProviderTile: AbstractButton {
        id: tile
        required property string modelData
        readonly property bool lifted: hover.hovered
        objectName: "tile_" + modelData
        width: 128
        height: 100
        leftPadding: 6
        rightPadding: 6
        scale: lifted ? 1.03 : 1
        Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutBack; easing.overshoot: 0.8 } }
        Accessible.name: ConnectParts.title(modelData) + ", " + ConnectParts.tileSubtitle(modelData)
        onClicked: grid.choose(modelData)

        HoverHandler { id: hover }

        background: Item {
            DropShadow {
                anchors.fill: card
                source: card
                horizontalOffset: 0
                verticalOffset: tile.lifted ? 4 : 1
                radius: tile.lifted ? 10 : 3
                samples: 21
                color: Qt.rgba(0, 0, 0, tile.lifted ? 0.14 : 0.06)
                Behavior on verticalOffset { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }
                Behavior on radius { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }
                Behavior on color { ColorAnimation { duration: 180 } }
            }
            Rectangle {
                id: card
                anchors.fill: parent
                radius: 14
                color: Appearance.background
                border.color: Appearance.separator
                border.width: 1
            }
        }
        contentItem: ColumnLayout {
            spacing: 8
            Item { Layout.fillHeight: true }
            ProviderLogo {
                Layout.alignment: Qt.AlignHCenter
                provider: tile.modelData
                size: 30
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: ConnectParts.title(tile.modelData)
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Appearance.text
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 11
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: ConnectParts.tileSubtitle(tile.modelData)
                    font.pixelSize: 11
                    color: Appearance.secondary
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    elide: Text.ElideRight
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    Repeater {
        model: grid.rows
        delegate: Row {
            required property var modelData
            anchors.horizontalCenter: grid.horizontalCenter
            spacing: 12
            Repeater {
                model: parent.modelData
                delegate: ProviderTile {}
            }
        }
    }
}
