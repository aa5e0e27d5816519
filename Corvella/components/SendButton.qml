import QtQuick
import QtQuick.Controls
import Corvella

// The round send button: the caller's colour, a busy wheel while sending, off when disabled (a
// click then does nothing).
RoundButton {
    id: button
    property string label: "Enviar"
    property color fill: Appearance.accent
    property bool busy: false
    property bool disabled: false
    signal activated

    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    enabled: !disabled && !busy
    ToolTip.visible: hovered
    ToolTip.text: label + " (Ctrl+↩)"
    Accessible.name: label
    onClicked: if (!disabled && !busy) button.activated()

    background: Rectangle {
        radius: width / 2
        color: button.fill
        opacity: button.enabled ? 1 : 0.4
    }
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            visible: !button.busy
            source: Symbols.source("arrow.up")
            sourceSize: Qt.size(16, 16)
            layer.enabled: true
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: button.busy
            visible: button.busy
            width: 22
            height: 22
        }
    }
}
