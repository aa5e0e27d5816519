import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A deadline read from the message: orange when it is due by tomorrow, the sentence that asks for
// it, and the task made from it or the offer to make one.
Item {
    id: card
    property var content: ({})
    signal task()
    readonly property color tint: content.urgent ? "#e8710a" : (Appearance.dark ? "#8cb6ff" : "#2261bd")
    objectName: "deadlineCard"
    implicitHeight: row.implicitHeight + 24
    Rectangle { x: 0; y: 2; width: parent.width; height: parent.height; radius: 16; color: Qt.rgba(0, 0, 0, 0.06) }
    Rectangle { anchors.fill: parent; radius: 16; color: Appearance.background; border.color: Appearance.separator }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 30; height: 30; radius: 15
            color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.14)
            Image { anchors.centerIn: parent; source: Symbols.source("clock"); sourceSize: Qt.size(16, 16) }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text { objectName: "deadlineHeadline"; Layout.fillWidth: true; wrapMode: Text.Wrap
                    text: card.content.headline || ""; textFormat: Text.PlainText; color: card.tint
                    font.pixelSize: 13; font.bold: true }
            Text { Layout.fillWidth: true; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    text: card.content.excerpt || ""; textFormat: Text.PlainText; color: Appearance.secondary; font.pixelSize: 13 }
            Text { visible: (card.content.taskLine || "") !== ""; text: card.content.taskLine || ""
                    color: Appearance.secondary; font.pixelSize: 11 }
            // Only a window with a task editor offers the task: elsewhere the button is not made.
            Loader {
                active: card.content.offersTask === true
                visible: active
                sourceComponent: Button { objectName: "deadlineTaskButton"; text: "Criar tarefa com o prazo"; font.pixelSize: 12
                                          onClicked: card.task() }
            }
        }
    }
}
