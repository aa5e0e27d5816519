import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The line under the editor about the writing help: at work, its failure in red, or the choice to
// take a replacement back or keep it. Nothing, taking no room, otherwise.
Item {
    id: note
    property bool suggesting: false
    property string error: ""
    property bool suggested: false
    signal undo
    signal keep

    visible: suggesting || error !== "" || suggested
    implicitHeight: visible ? Math.max(working.implicitHeight, failure.implicitHeight, choice.implicitHeight) : 0
    implicitWidth: choice.implicitWidth

    RowLayout {
        id: working
        objectName: "aiWorking"
        visible: note.suggesting
        spacing: 6
        BusyIndicator {
            running: note.suggesting
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            padding: 0
        }
        Label {
            text: "Escrevendo neste computador…"
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }
    Label {
        id: failure
        objectName: "aiError"
        visible: !note.suggesting && note.error !== ""
        width: note.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: note.error
        font.pixelSize: 11
        color: "#d70015"
    }
    RowLayout {
        id: choice
        objectName: "aiChoice"
        visible: !note.suggesting && note.error === "" && note.suggested
        spacing: 8
        Label {
            text: "Texto da IA no lugar do que estava escrito."
            font.pixelSize: 11
            color: Appearance.secondary
        }
        Label {
            objectName: "aiUndo"
            text: "Desfazer"
            font.pixelSize: 11
            font.underline: undoHover.hovered
            color: Appearance.secondary
            HoverHandler { id: undoHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: note.undo() }
        }
        Label {
            objectName: "aiKeep"
            text: "Manter"
            font.pixelSize: 11
            font.underline: keepHover.hovered
            color: Appearance.secondary
            HoverHandler { id: keepHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: note.keep() }
        }
    }
}
