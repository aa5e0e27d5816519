pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvella

// The forwarded message's quoted text, read-only, scrolling past 160 points.
Rectangle {
    id: box
    property string text
    implicitHeight: Math.min(quote.implicitHeight + 20, 160)
    radius: 10
    color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.04)
    ScrollView {
        anchors.fill: parent
        clip: true
        TextEdit {
            id: quote
            objectName: "forwardedText"
            width: box.width - 20
            x: 10
            y: 10
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: box.text
            font.pixelSize: 12
            color: Appearance.secondary
        }
    }
}
