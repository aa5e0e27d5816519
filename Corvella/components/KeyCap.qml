import QtQuick
import QtQuick.Controls
import Corvella

// A key drawn as a small cap: its text verbatim in a monospaced caption font on a faint rounded
// rectangle.
Rectangle {
    id: cap
    property string text
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 2
    radius: 4
    color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.08)
    Label {
        id: label
        anchors.centerIn: parent
        text: cap.text
        textFormat: Text.PlainText
        font.family: "DejaVu Sans Mono"
        font.pixelSize: 11
        color: Appearance.secondary
    }
}
