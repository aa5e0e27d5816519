import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The last undoable change, with its undo while it lasts.
Item {
    id: toast
    property UndoCountdown countdown: UndoCountdown {}
    width: row.implicitWidth + 32
    height: row.implicitHeight + 20
    opacity: countdown.shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200 } }
    // Ctrl+Z belongs to the undo: a focused text field keeps its own (it takes the key first).
    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: toast.countdown.canUndo
        onActivated: toast.countdown.undo()
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Appearance.panel.r, Appearance.panel.g, Appearance.panel.b, 0.92)
        border.color: Appearance.separator
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 12
        Label { objectName: "toastText"; text: toast.countdown.text; color: Appearance.text }
        Label {
            objectName: "toastUndo"
            visible: toast.countdown.canUndo
            text: "<a href=\"undo\">Desfazer</a>"
            linkColor: Appearance.accent
            onLinkActivated: toast.countdown.undo()
        }
    }
}
