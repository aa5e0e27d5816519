import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A titled group that opens and closes its content; closed when it is created.
ColumnLayout {
    id: group
    property string title
    property bool expanded: false
    default property alias content: holder.data
    Layout.fillWidth: true
    spacing: 8

    AbstractButton {
        objectName: "disclosure"
        Layout.fillWidth: true
        implicitHeight: titleRow.implicitHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: group.title
        onClicked: group.expanded = !group.expanded
        contentItem: RowLayout {
            id: titleRow
            spacing: 6
            Image {
                source: Symbols.source("chevron.right")
                sourceSize: Qt.size(24, 24)
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
                rotation: group.expanded ? 90 : 0
            }
            Label {
                Layout.fillWidth: true
                text: group.title
                color: Appearance.text
                wrapMode: Text.WordWrap
            }
        }
    }
    ColumnLayout {
        id: holder
        visible: group.expanded
        Layout.fillWidth: true
        Layout.leftMargin: 18
        spacing: 8
    }
}
