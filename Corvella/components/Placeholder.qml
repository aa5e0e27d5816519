import QtQuick
import QtQuick.Controls
import Corvella

// Stands in for a view that a later feature builds: its name, over a quiet panel. In a column too
// narrow for the name (the rail) the name runs upwards, so it is read whole.
Rectangle {
    id: placeholder
    clip: true
    property string name
    property string detail
    readonly property bool upright: width < nameLabel.implicitWidth + 16 && height > width
    readonly property real room: (upright ? height : width) - 8
    color: Appearance.panel
    border.color: Appearance.separator
    border.width: 1
    Column {
        anchors.centerIn: parent
        rotation: placeholder.upright ? -90 : 0
        spacing: 4
        Label {
            id: nameLabel
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, placeholder.room)
            elide: Text.ElideRight
            text: placeholder.name
            color: Appearance.secondary
            font.pixelSize: 13
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, placeholder.room)
            elide: Text.ElideRight
            text: placeholder.detail
            visible: placeholder.detail.length > 0
            color: Appearance.secondary
            font.pixelSize: 11
        }
    }
}
