import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The tasks made from the conversation: the open ones, then the finished ones behind a toggle.
// `content` comes from the detail's view model; the check completes or reopens a task through the
// task store, and pressing a title asks the window to edit that task.
Item {
    id: card
    property var content: ({})
    property var detail
    signal edit(string taskId)
    objectName: "conversationTasks"
    visible: content.shown === true
    implicitHeight: visible ? column.implicitHeight + 24 : 0

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(Appearance.background.r, Appearance.background.g, Appearance.background.b, 0.7)
        border.color: Appearance.separator
    }
    ColumnLayout {
        id: column
        x: 12; y: 12
        width: parent.width - 24
        spacing: 6
        Repeater {
            model: card.content.rows || []
            RowLayout {
                required property var modelData
                objectName: "taskRow-" + modelData.id
                Layout.fillWidth: true
                spacing: 8
                TaskCheck { taskId: modelData.id }
                AbstractButton {
                    id: title
                    objectName: "taskEdit"
                    Layout.fillWidth: true
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Editar tarefa"
                    ToolTip.delay: 600
                    onClicked: card.edit(modelData.id)
                    contentItem: RowLayout {
                        spacing: 8
                        Label { text: modelData.title; textFormat: Text.PlainText; elide: Text.ElideRight
                                // Bounded by the card's width, which the layout does not change.
                                Layout.maximumWidth: Math.max(80, card.width - 240)
                                font.strikeout: modelData.struck === true; color: Appearance.text }
                        TaskMetaChips { taskId: modelData.id }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
        }
        AbstractButton {
            id: toggle
            objectName: "tasksToggle"
            visible: (card.content.toggle || "") !== ""
            onClicked: card.detail.showClosedTasks = !card.detail.showClosedTasks
            contentItem: Label { text: card.content.toggle || ""; color: Appearance.accent; font.pixelSize: 11
                                 font.underline: toggle.hovered }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
