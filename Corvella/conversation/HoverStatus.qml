import QtQuick
import QtQuick.Controls
import Corvella

// Where the link under the pointer goes ("Abre " and its short form), over the card's lower corner.
// It takes no mouse input, so the links under it stay clickable; its text is never markup.
Rectangle {
    id: status
    property string text
    objectName: "hoverStatus"
    visible: text !== ""
    enabled: false
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(0.97, 0.97, 0.98, 0.94)
    border.color: Qt.rgba(0, 0, 0, 0.08)
    Label {
        id: label
        x: 8; y: 3
        width: Math.min(implicitWidth, status.parent ? status.parent.width - 32 : implicitWidth)
        text: status.text
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font.pixelSize: 11
        color: "#4B5366"
    }
}
