import QtQuick
import Corvella

// A miniature of the main window in the light or dark palette.
Rectangle {
    id: thumb
    property bool dark: false
    readonly property color sidebar: Qt.rgba(dark ? 0.22 : 0.9, dark ? 0.22 : 0.9, dark ? 0.22 : 0.9, 1)
    readonly property color contentColor: Qt.rgba(dark ? 0.15 : 0.98, dark ? 0.15 : 0.98, dark ? 0.15 : 0.98, 1)
    readonly property color line: Qt.rgba(dark ? 0.4 : 0.78, dark ? 0.4 : 0.78, dark ? 0.4 : 0.78, 1)
    radius: 8
    clip: true
    color: contentColor
    Rectangle {
        width: 36; height: parent.height; color: thumb.sidebar
        Column {
            x: 6; y: 6; spacing: 5
            Row { spacing: 2.5; bottomPadding: 2
                Repeater { model: ["#ff5f57", "#febc2e", "#28c840"]
                    Rectangle { required property string modelData; width: 4.5; height: 4.5; radius: 2.25; color: modelData; opacity: 0.85 } } }
            Rectangle { width: 22; height: 4; radius: 2; color: Appearance.accent }
            Rectangle { width: 18; height: 3; radius: 1.5; color: thumb.line }
            Rectangle { width: 20; height: 3; radius: 1.5; color: thumb.line }
        }
    }
    Column {
        x: 36 + 7; y: 10; spacing: 7
        Repeater {
            model: 3
            Row {
                required property int index
                spacing: 5
                Rectangle { width: 9; height: 9; radius: 4.5; anchors.verticalCenter: parent.verticalCenter
                    color: index === 0 ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.7) : thumb.line }
                Column { spacing: 2.5
                    Rectangle { width: 36; height: 3; radius: 1.5; color: thumb.line }
                    Rectangle { width: 26; height: 3; radius: 1.5; color: thumb.line; opacity: 0.6 } }
            }
        }
    }
}
