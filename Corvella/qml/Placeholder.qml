import QtQuick
import QtQuick.Controls
import Corvella

// Stands in for a view that a later feature builds: its name, over a quiet panel.
Rectangle {
    id: placeholder
    clip: true
    property string name
    property string detail
    color: Appearance.panel
    border.color: Appearance.separator
    border.width: 1
    Column {
        anchors.centerIn: parent
        spacing: 4
        Label { anchors.horizontalCenter: parent.horizontalCenter; width: Math.min(implicitWidth, placeholder.width - 8); elide: Text.ElideRight; text: name; color: Appearance.secondary; font.pixelSize: 13 }
        Label { anchors.horizontalCenter: parent.horizontalCenter; text: detail; visible: detail.length > 0; color: Appearance.secondary; font.pixelSize: 11 }
    }
}
