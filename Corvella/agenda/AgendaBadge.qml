import QtQuick
import QtQuick.Controls.impl
import Corvella

// A count on a tinted capsule, never squeezed.
Rectangle {
    id: badge
    required property string title
    required property string symbol
    required property color tint
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.09)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        IconImage { source: Symbols.source(badge.symbol); sourceSize: Qt.size(11, 11); color: badge.tint; anchors.verticalCenter: parent.verticalCenter }
        Text { text: badge.title; font.pixelSize: 11; font.weight: Font.Medium; color: badge.tint }
    }
}
