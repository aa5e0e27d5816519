import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The task list column: every task in sections by group (or the chosen group only), each row with
// its check, title, source and chips; "Nova tarefa" in the header.
Item {
    id: view
    property var inbox: null
    signal newTaskRequested()
    TaskListModel { id: list; appModel: AppModel; inbox: view.inbox }
    // The selected task's parts: Space completes or reopens it from the keyboard.
    TaskPart { id: chosen; appModel: AppModel; taskId: list.selectedId }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.bottomMargin: 4
            ColumnLayout {
                spacing: 0
                Label { text: "Tarefas"; font.pixelSize: 20; font.bold: true }
                Label { objectName: "taskListSubtitle"; text: list.subtitle; font.pixelSize: 12; color: Appearance.secondary }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "newTask"
                icon.source: Symbols.source("plus.circle")
                text: "Nova tarefa"
                display: AbstractButton.IconOnly
                ToolTip.visible: hovered
                ToolTip.text: "Nova tarefa (T)"
                onClicked: view.newTaskRequested()
            }
        }
        Label {
            objectName: "taskListFailed"
            Layout.fillWidth: true
            Layout.leftMargin: 12; Layout.rightMargin: 12
            visible: list.failed
            text: "Não foi possível atualizar as tarefas neste computador. Tente de novo."
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: "#D92D3A"
        }
        ListView {
            id: rows
            objectName: "taskRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: list
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            // One stop of the Tab order for the whole list: Up and Down move the selection over the
            // sections' headers (the task shows beside the list), Space completes or reopens the
            // selected task. The focus ring stands around the selected row.
            activeFocusOnTab: true
            keyNavigationEnabled: false
            currentIndex: list.rowOf(list.selectedId)
            Keys.onUpPressed: rows.positionViewAtIndex(list.step(-1), ListView.Contain)
            Keys.onDownPressed: rows.positionViewAtIndex(list.step(1), ListView.Contain)
            Keys.onSpacePressed: if (list.selectedId !== "") chosen.complete()
            delegate: Loader {
                id: slot
                required property string kind
                required property string rowId
                required property string text
                required property bool red
                required property string state
                required property string sourceTitle
                required property string accountName
                required property string accountColor
                width: ListView.view.width
                sourceComponent: kind === "header" ? header : taskRow
                Component {
                    id: header
                    Label {
                        leftPadding: 16; topPadding: 12; bottomPadding: 4
                        text: slot.text
                        font.pixelSize: 11; font.weight: Font.DemiBold
                        color: slot.red ? "#D92D3A" : Appearance.secondary
                    }
                }
                Component {
                    id: taskRow
                    ItemDelegate {
                        objectName: "taskRow-" + slot.rowId
                        highlighted: list.selectedId === slot.rowId
                        // The list is the stop; its rows and their checks are reached by its arrows.
                        focusPolicy: Qt.NoFocus
                        onClicked: list.select(slot.rowId)
                        leftPadding: 12; rightPadding: 12; topPadding: 4; bottomPadding: 4
                        Accessible.name: slot.text
                        contentItem: RowLayout {
                            spacing: 10
                            TaskCheck { Layout.alignment: Qt.AlignTop; taskId: slot.rowId; focusPolicy: Qt.NoFocus }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Label {
                                    Layout.fillWidth: true
                                    text: slot.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font.pixelSize: 13
                                    font.strikeout: slot.state === "done"
                                    color: slot.state === "open" ? Appearance.text : Appearance.secondary
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: slot.sourceTitle !== ""
                                    text: slot.sourceTitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 11
                                    color: Appearance.secondary
                                }
                                RowLayout {
                                    spacing: 6
                                    AccountMark {
                                        visible: slot.accountName !== ""
                                        // The account's colour is a name; the mark resolves it for the appearance.
                                        account: ({ name: slot.accountName, color: slot.accountColor })
                                    }
                                    TaskMetaChips { taskId: slot.rowId }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    ContentUnavailable {
        anchors.fill: parent
        visible: list.empty
        title: "Nenhuma tarefa"
        symbol: "checklist"
        description: Label {
            objectName: "taskListEmpty"
            Layout.alignment: Qt.AlignHCenter
            text: list.emptyText
            color: Appearance.secondary
        }
    }
}
