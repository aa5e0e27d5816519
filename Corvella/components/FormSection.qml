import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One section of a grouped form: an optional header, its rows on a rounded panel, and an optional
// caption under it.
ColumnLayout {
    id: section
    property string header
    property string footer
    default property alias rows: box.data
    Layout.fillWidth: true
    spacing: 4

    Label {
        visible: section.header !== ""
        Layout.leftMargin: 6
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: section.header
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Appearance.secondary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 20
        radius: 8
        color: Appearance.panel
        border.color: Appearance.separator
        border.width: 1
        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }
    Label {
        visible: section.footer !== ""
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: section.footer
        font.pixelSize: 11
        color: Appearance.secondary
    }
}
