import QtQuick
import QtQuick.Controls
import Corvella

// A dot in the account's colour and the account's name, on one line; toned down on a selected row.
// Stands in until the shared account badge lands; same inputs.
Rectangle {
    id: mark
    property string name
    property color accountColor: Appearance.accent
    property bool isSelected: false
    implicitWidth: row.implicitWidth + (isSelected ? 0 : 10)
    implicitHeight: row.implicitHeight + 2
    radius: height / 2
    color: isSelected ? "transparent" : Qt.rgba(accountColor.r, accountColor.g, accountColor.b, 0.1)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6; height: 6; radius: 3
            color: mark.isSelected ? Appearance.text : mark.accountColor
        }
        Label {
            text: mark.name
            font.pixelSize: 10
            color: mark.isSelected ? Appearance.text : mark.accountColor
        }
    }
}
