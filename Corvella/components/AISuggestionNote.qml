import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The line under a composer's editor while writing help works, when it failed, or when its text can
// still be taken back. Shows one of the three, in that order, or nothing.
Item {
    id: note
    objectName: "aiSuggestionNote"
    property bool suggesting: false
    property string error
    property bool suggested: false
    signal undo()
    signal keep()

    readonly property string showing: suggesting ? "suggesting" : error !== "" ? "error" : suggested ? "suggested" : ""
    visible: showing !== ""
    implicitWidth: visible ? rows.implicitWidth : 0
    implicitHeight: visible ? rows.implicitHeight : 0

    Item {
        id: rows
        implicitWidth: busyRow.visible ? busyRow.implicitWidth : errorLabel.visible ? errorLabel.implicitWidth : choiceRow.implicitWidth
        implicitHeight: busyRow.visible ? busyRow.implicitHeight : errorLabel.visible ? errorLabel.implicitHeight : choiceRow.implicitHeight
        width: note.width

        RowLayout {
            id: busyRow
            objectName: "aiWorking"
            visible: note.showing === "suggesting"
            spacing: 6
            WaitingDots { running: busyRow.visible; size: 14 }
            Label { text: "Escrevendo neste computador…"; font.pixelSize: 11; color: Appearance.secondary }
        }
        Label {
            id: errorLabel
            objectName: "aiError"
            visible: note.showing === "error"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: note.error
            font.pixelSize: 11
            color: "#d70015"
        }
        RowLayout {
            id: choiceRow
            objectName: "aiChoice"
            visible: note.showing === "suggested"
            spacing: 8
            Label { text: "Texto da IA no lugar do que estava escrito."; font.pixelSize: 11; color: Appearance.secondary }
            component LinkButton: Label {
                signal activated()
                font.pixelSize: 11
                color: Appearance.secondary
                font.underline: area.containsMouse
                MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: parent.activated() }
            }
            LinkButton { objectName: "aiUndo"; text: "Desfazer"; onActivated: note.undo() }
            LinkButton { objectName: "aiKeep"; text: "Manter"; onActivated: note.keep() }
        }
    }
}
