import QtQuick
import Corvella

// A miniature of the main window in the light or dark palette.
Rectangle {
    id: thumb
    property bool dark: false
    readonly property color sidebar: Qt.rgba(dark ? 0.22 : 0.9, dark ? 0.22 : 0.9, dark ? 0.22 : 0.9, 1)
    readonly property color contentColor: Qt.rgba(dark ? 0.15 : 0.98, dark ? 0.15 : 0.98, dark ? 0.15 : 0.98, 1)
    readonly property color line: Qt.rgba(dark ? 0.4 : 0.78, dark ? 0.4 : 0.78, dark ? 0.4 : 0.78, 1)
    readonly property color mark: Qt.rgba(dark ? 0.75 : 0.35, dark ? 0.75 : 0.35, dark ? 0.75 : 0.35, 1)
    radius: 8
    clip: true
    color: contentColor
    // This desktop's window: a title bar across the top with its controls at the right end,
    // minimise, maximise and close.
    Rectangle {
        id: titleBar
        objectName: "thumbnailTitleBar"
        width: parent.width; height: 11; color: thumb.sidebar
        Row {
            anchors.right: parent.right; anchors.rightMargin: 5; anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Item { width: 5; height: 5
                Rectangle { y: 4; width: 5; height: 1; color: thumb.mark } }
            Rectangle { width: 5; height: 5; color: "transparent"; border.width: 1; border.color: thumb.mark }
            Item {
                objectName: "thumbnailClose"
                width: 5; height: 5
                Rectangle { anchors.centerIn: parent; width: 6.5; height: 1; rotation: 45; color: thumb.mark }
                Rectangle { anchors.centerIn: parent; width: 6.5; height: 1; rotation: -45; color: thumb.mark }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: thumb.line }
    }
    Rectangle {
        y: titleBar.height; width: 36; height: parent.height - titleBar.height; color: thumb.sidebar
        Column {
            x: 6; y: 5; spacing: 5
            Rectangle { width: 22; height: 4; radius: 2; color: Appearance.accent }
            Rectangle { width: 18; height: 3; radius: 1.5; color: thumb.line }
            Rectangle { width: 20; height: 3; radius: 1.5; color: thumb.line }
        }
    }
    Column {
        x: 36 + 7; y: titleBar.height + 7; spacing: 7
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
