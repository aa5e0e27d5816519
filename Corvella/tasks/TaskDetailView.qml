import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One task in the detail column: its check, title and state, chips, the manual note or the
// automatic mail with its runs, the prepared mail, notes, source, history and the state buttons.
Item {
    id: view
    property var inbox: null
    property alias taskId: detail.taskId
    readonly property var v: detail.view
    signal editRequested(string taskId)
    signal openSourceRequested(string conversationId)
    TaskDetailModel { id: detail; appModel: AppModel; inbox: view.inbox }
    TaskPart { id: part; appModel: AppModel; taskId: detail.taskId }
    // The task whose state button was pressed while it held the focus: the button its new state
    // shows takes the focus (another task chosen meanwhile takes nothing).
    property string focusAfterStateOf: ""
    function pressedState(button) {
        focusAfterStateOf = button.activeFocus ? detail.taskId : ""
    }
    function takeStateFocus(button) {
        if (!button.visible || focusAfterStateOf === "" || focusAfterStateOf !== detail.taskId)
            return
        focusAfterStateOf = ""
        button.forceActiveFocus(Qt.TabFocusReason)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "editTask"
                icon.source: Symbols.source("pencil")
                text: "Editar tarefa"
                display: AbstractButton.IconOnly
                ToolTip.visible: hovered
                ToolTip.text: "Editar tarefa"
                onClicked: view.editRequested(detail.taskId)
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: detail.found
            contentWidth: availableWidth
            ColumnLayout {
                width: Math.min(parent.width, 640)
                x: 24
                spacing: 16
                // The title, its state line and the chips, each placed by a Column after the one
                // above at the height it has now: the chips come and go with the deadline, the
                // title wraps once its width is known, and the column's height follows both.
                Column {
                    id: header
                    objectName: "taskHeader"
                    Layout.fillWidth: true
                    Layout.preferredHeight: header.implicitHeight
                    topPadding: 8
                    spacing: 16
                    Item {
                        width: header.width - 48
                        height: Math.max(check.height, texts.height)
                        TaskCheck { id: check; taskId: detail.taskId; size: 24 }
                        Column {
                            id: texts
                            anchors.left: check.right
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            spacing: 2
                            Label {
                                objectName: "taskTitle"
                                width: texts.width
                                text: view.v.title || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 22; font.weight: Font.DemiBold
                                font.strikeout: view.v.state === "done"
                            }
                            Label { objectName: "taskStateLine"; text: view.v.stateLine || ""; color: Appearance.secondary }
                        }
                    }
                    TaskMetaChips { objectName: "taskChips"; taskId: detail.taskId }
                }
                ColumnLayout {
                    visible: v.manualNote === true
                    spacing: 6
                    Layout.rightMargin: 48
                    Layout.fillWidth: true
                    Row {
                        spacing: 6
                        IconImage { source: Symbols.source("hand.point.up.left"); sourceSize: Qt.size(14, 14); color: Appearance.text }
                        Label { text: "Execução manual"; font.weight: Font.DemiBold }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "O prazo e o lembrete não enviam e-mails. A conversa vinculada serve como referência."
                        color: Appearance.secondary
                    }
                    Button {
                        objectName: "configureAutomatic"
                        visible: v.offersConfigure === true
                        text: "Configurar envio automático"
                        onClicked: view.editRequested(detail.taskId)
                    }
                }
                TextEdit {
                    Layout.fillWidth: true
                    Layout.rightMargin: 48
                    visible: (v.notes || "") !== ""
                    text: v.notes || ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Appearance.text
                    font.pixelSize: 13
                }
                TaskSourceCard {
                    Layout.fillWidth: true
                    Layout.rightMargin: 48
                    visible: v.source !== undefined
                    source: v.source || ({})
                    openable: true
                    onOpenRequested: view.openSourceRequested(v.source.conversationId)
                }
                // The mail a reply step prepared for review.
                Rectangle {
                    objectName: "preparedCard"
                    Layout.fillWidth: true
                    Layout.rightMargin: 48
                    visible: v.showsPrepared === true
                    radius: 12
                    implicitHeight: preparedRow.implicitHeight + 24
                    color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.08)
                    RowLayout {
                        id: preparedRow
                        anchors.fill: parent
                        anchors.margins: 12
                        IconImage { source: Symbols.source("paperplane"); sourceSize: Qt.size(14, 14); color: Appearance.text }
                        Label { text: "O e-mail está pronto para sua revisão."; Layout.fillWidth: true; wrapMode: Text.Wrap }
                        Button { objectName: "discardPrepared"; text: "Descartar"; onClicked: detail.discardPrepared() }
                        Button {
                            objectName: "reviewPrepared"
                            text: "Revisar e enviar"
                            highlighted: true
                            onClicked: detail.openPrepared(v.preparedId)
                        }
                    }
                }
                // The automatic mail and its runs.
                ColumnLayout {
                    objectName: "actionRuns"
                    visible: v.action !== undefined
                    Layout.fillWidth: true
                    Layout.rightMargin: 48
                    spacing: 6
                    Label { text: "Enviar e-mail no prazo"; font.pixelSize: 15; font.weight: Font.DemiBold }
                    Row {
                        spacing: 6
                        IconImage { source: Symbols.source("paperplane"); sourceSize: Qt.size(13, 13); color: Appearance.text }
                        Label { text: v.action ? v.action.recipients : ""; textFormat: Text.PlainText }
                    }
                    Label {
                        visible: v.action !== undefined && v.action.nextSend !== ""
                        text: v.action ? v.action.nextSend : ""
                        font.pixelSize: 11; color: Appearance.secondary
                    }
                    Repeater {
                        model: v.action ? v.action.reply : []
                        Label { required property var modelData; text: modelData; font.pixelSize: 11; color: Appearance.secondary }
                    }
                    Repeater {
                        objectName: "runRows"
                        model: v.action ? v.action.runs : []
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            ColumnLayout {
                                spacing: 1
                                Row {
                                    spacing: 6
                                    Label {
                                        text: modelData.text
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        color: modelData.failed ? "#D92D3A" : Appearance.text
                                    }
                                    Button {
                                        objectName: "retryRun"
                                        visible: modelData.failed
                                        flat: true; padding: 0
                                        text: "Tentar de novo"
                                        font.pixelSize: 12
                                        contentItem: Label { text: parent.text; font: parent.font; color: Appearance.accent }
                                        background: null
                                        onClicked: detail.retry(modelData.dueDate)
                                    }
                                }
                                Row {
                                    visible: modelData.replyText !== ""
                                    spacing: 6
                                    Label { text: modelData.replyText; font.pixelSize: 12; color: Appearance.secondary }
                                    Button {
                                        objectName: "reviewRun"
                                        visible: modelData.preparedId !== ""
                                        flat: true; padding: 0
                                        text: "Revisar e enviar"
                                        font.pixelSize: 12
                                        contentItem: Label { text: parent.text; font: parent.font; color: Appearance.accent }
                                        background: null
                                        onClicked: detail.openPrepared(modelData.preparedId)
                                    }
                                }
                            }
                            Item { Layout.fillWidth: true }
                            Label { Layout.alignment: Qt.AlignTop; text: modelData.created; font.pixelSize: 10; color: Appearance.secondary }
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.rightMargin: 48
                    spacing: 4
                    Label { text: "Histórico"; font.pixelSize: 15; font.weight: Font.DemiBold }
                    Repeater {
                        objectName: "historyRows"
                        model: v.history || []
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            // Both on the first line's baseline, so the time stays beside the text
                            // however the text wraps.
                            Label { text: modelData.text; textFormat: Text.PlainText; font.pixelSize: 12; Layout.fillWidth: true; wrapMode: Text.Wrap
                                    Layout.alignment: Qt.AlignBaseline }
                            Label { text: modelData.time; font.pixelSize: 10; color: Appearance.secondary; Layout.alignment: Qt.AlignBaseline }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.rightMargin: 48
                    Layout.bottomMargin: 24
                    Button { objectName: "postponeDay"; visible: v.buttons !== undefined && v.buttons.postpone === true; text: "Adiar 1 dia"; onClicked: detail.postpone(1) }
                    Button { objectName: "postponeWeek"; visible: v.buttons !== undefined && v.buttons.postpone === true; text: "Adiar 1 semana"; onClicked: detail.postpone(7) }
                    Button { objectName: "skipOnce"; visible: v.buttons !== undefined && v.buttons.skip === true; text: "Pular esta vez"; onClicked: detail.skip() }
                    Item { Layout.fillWidth: true }
                    // The two buttons stand in for each other: the one pressed by keys hands the
                    // focus to the other once the task's new state shows it, so the focus never
                    // stays on a button that went away.
                    Button {
                        id: reopenButton
                        objectName: "reopenTask"
                        visible: v.buttons !== undefined && v.buttons.reopen === true
                        text: "Reabrir tarefa"
                        onClicked: { view.pressedState(reopenButton); detail.reopen() }
                        onVisibleChanged: view.takeStateFocus(reopenButton)
                    }
                    Button {
                        id: cancelButton
                        objectName: "cancelTask"
                        visible: v.buttons !== undefined && v.buttons.cancel === true
                        text: "Cancelar tarefa"
                        palette.buttonText: "#D92D3A"
                        onClicked: { view.pressedState(cancelButton); detail.cancel() }
                        onVisibleChanged: view.takeStateFocus(cancelButton)
                    }
                }
            }
        }
    }
}
