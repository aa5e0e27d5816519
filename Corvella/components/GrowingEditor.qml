import QtQuick
import QtQuick.Controls
import Corvella

// A plain text editor that grows with its text between two heights and scrolls beyond. Ctrl+Return
// and Ctrl+Enter reach only the editor that holds the focus, so each composer of a window sends
// only itself.
Item {
    id: editor
    property alias text: area.text
    property alias placeholder: area.placeholderText
    property alias textArea: area
    property real minimumHeight: 22
    property real maximumHeight: 260
    readonly property bool editing: area.activeFocus
    // A function given the key events first (a format bar's shortcuts); true takes the key.
    property var shortcuts: null
    signal submitted

    implicitHeight: Math.max(minimumHeight, Math.min(maximumHeight, area.implicitHeight))

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: area.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: area.implicitHeight > editor.maximumHeight ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        TextArea.flickable: TextArea {
            id: area
            objectName: "growingEditorArea"
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            leftPadding: 2
            rightPadding: 2
            topPadding: 2
            bottomPadding: 2
            color: Appearance.text
            placeholderTextColor: Appearance.secondary
            background: null
            // Tab leaves the text for the next control, as it leaves every other field: a mail's
            // text takes no tab character from the keyboard.
            Keys.onTabPressed: event => {
                if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) {
                    event.accepted = false
                    return
                }
                const next = area.nextItemInFocusChain(true)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onPressed: event => {
                if (editor.shortcuts && editor.shortcuts(event)) {
                    event.accepted = true
                    return
                }
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        && (event.modifiers & Qt.ControlModifier)) {
                    editor.submitted()
                    event.accepted = true
                }
            }
        }
    }
}
