import QtQuick
import QtQuick.Controls
import Corvella

// An account's colour dot and name in a faint capsule of its colour. In a selected row the capsule
// disappears and the name takes the primary text colour; the dot keeps the account's colour.
Rectangle {
    id: mark
    // The account ({name, color}); `name` and `accountColor` may also be given directly.
    property var account: null
    property string name: account ? account.name : ""
    property color accountColor: Theme.accountColor(account ? account.color : "", Theme.dark)
    property bool isSelected: false
    implicitWidth: row.implicitWidth + 10
    implicitHeight: row.implicitHeight + 2
    radius: height / 2
    color: Qt.rgba(accountColor.r, accountColor.g, accountColor.b, isSelected ? 0 : 0.08)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            objectName: "accountMarkDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 6; height: 6; radius: 3
            color: mark.accountColor
        }
        Label {
            objectName: "accountMarkName"
            text: mark.name
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: mark.isSelected ? Appearance.text : mark.accountColor
        }
    }
}
