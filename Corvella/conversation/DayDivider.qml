import QtQuick
import QtQuick.Controls
import Corvella

// The day of the messages that follow.
Text {
    property string day
    objectName: "dayDivider"
    width: parent ? parent.width : implicitWidth
    topPadding: 6; bottomPadding: 6
    horizontalAlignment: Text.AlignHCenter
    text: day
    textFormat: Text.PlainText
    color: Appearance.secondary
    font.pixelSize: 11; font.weight: Font.Medium
    Accessible.role: Accessible.Heading
}
