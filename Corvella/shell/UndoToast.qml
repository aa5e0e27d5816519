import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Corvella

// The last undoable change, with its undo while it lasts.
Item {
    id: toast
    property UndoCountdown countdown: UndoCountdown {}
    // A long report (several failed changes) wraps within the window instead of running off it.
    readonly property real widthLimit: Math.max(200, (Window.width > 0 ? Window.width : 600) - 48)
    width: Math.min(row.implicitWidth + 32, widthLimit)
    height: row.implicitHeight + 20
    opacity: countdown.shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200 } }
    // Ctrl+Z belongs to the undo. A focused text field takes the key first: it keeps it while it has
    // typing to undo and then passes it to the window's state, which brings it here.
    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: toast.countdown.canUndo
        onActivated: toast.countdown.undo()
    }
    Rectangle {
        anchors.fill: parent
        radius: Math.min(height / 2, 18)
        color: Qt.rgba(Appearance.panel.r, Appearance.panel.g, Appearance.panel.b, 0.92)
        border.color: Appearance.separator
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        width: toast.width - 32
        spacing: 12
        Label {
            objectName: "toastText"
            text: toast.countdown.text
            color: Appearance.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "toastUndo"
            visible: toast.countdown.canUndo
            text: "<a href=\"undo\">Desfazer</a>"
            linkColor: Appearance.accent
            onLinkActivated: toast.countdown.undo()
        }
    }
}
