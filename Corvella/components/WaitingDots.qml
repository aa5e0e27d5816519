import QtQuick
import Corvella

// The sign shown while the local model works: three dots, one lit, stepping twice a second. A
// spinner animated at the display's rate has the window redrawn every frame; under a software
// renderer (a machine without GPU acceleration, a VM, a remote desktop) that takes a whole core and
// starves the very model it waits for. Two frames a second cost a few percent of one.
Item {
    id: root
    property bool running: visible
    property int size: 14
    property color color: Appearance.secondary
    property int step: 0

    implicitWidth: size * 1.5
    implicitHeight: size

    Timer {
        interval: 500
        repeat: true
        running: root.running && root.visible
        onTriggered: root.step = (root.step + 1) % 3
    }
    Row {
        anchors.centerIn: parent
        spacing: root.size / 6
        Rectangle {
            width: root.size / 3.5; height: width; radius: width / 2; color: root.color
            opacity: root.step === 0 ? 1 : 0.3
        }
        Rectangle {
            width: root.size / 3.5; height: width; radius: width / 2; color: root.color
            opacity: root.step === 1 ? 1 : 0.3
        }
        Rectangle {
            width: root.size / 3.5; height: width; radius: width / 2; color: root.color
            opacity: root.step === 2 ? 1 : 0.3
        }
    }
}
