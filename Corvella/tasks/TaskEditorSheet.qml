import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The sheet that creates or edits a task: title and notes, the due date, the automatic mail and what
// happens on a reply, the reminder, the repetition and where the task came from; saved with
// "task_save". Escape cancels, Ctrl+Return saves.
Dialog {
    id: sheet
    objectName: "taskEditor"
    property var request: undefined
    readonly property alias state: editor
    readonly property var v: editor.view
    signal closedByEditor()
    modal: true
    focus: true
    anchors.centerIn: parent
    width: 520
    height: 640
    padding: 0
    palette.window: Appearance.background
    visible: editor.open
    closePolicy: Popup.CloseOnEscape
    onRejected: editor.cancel()
    // The title takes what is typed from the moment the sheet shows: no key reaches a button of the
    // sheet, or the list behind it, unseen.
    onOpened: titleField.forceActiveFocus(Qt.PopupFocusReason)
    TaskEditorState {
        id: editor
        appModel: AppModel
        request: sheet.request
        onClosed: sheet.closedByEditor()
    }
    readonly property var tokens: ["{mês anterior}", "{mês atual}", "{mês seguinte}", "{data}"]

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: sheet.visible
        onActivated: if (v.canSave) editor.save()
    }

    header: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            Button { objectName: "editorCancel"; text: "Cancelar"; onClicked: editor.cancel() }
            Item { Layout.fillWidth: true }
            Label { objectName: "editorTitle"; text: v.title || ""; font.pixelSize: 15; font.weight: Font.DemiBold; color: Appearance.text }
            Item { Layout.fillWidth: true }
            ProminentButton {
                objectName: "editorSave"
                text: v.saveText || ""
                enabled: v.canSave === true
                onClicked: editor.save()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Appearance.separator }
    }

    contentItem: ScrollView {
        id: scroll
        objectName: "editorScroll"
        contentWidth: availableWidth
        clip: true
        // The sections' colours, set here rather than on the sheet: Qt 6.4 does not carry a change
        // of a popup's palette on to the controls inside it, so a switch to dark mode while the
        // sheet exists would leave its labels dark on dark.
        palette.windowText: Appearance.text
        palette.text: Appearance.text
        palette.base: Appearance.background
        palette.placeholderText: Appearance.secondary
        ColumnLayout {
            width: scroll.availableWidth - 28
            x: 14
            spacing: 14
            Item { height: 2 }
            FormSection {
                TextField {
                    id: titleField
                    objectName: "editorTitleField"
                    Layout.fillWidth: true
                    placeholderText: "O que precisa ser feito?"
                    font.pixelSize: 17
                    text: v.taskTitle || ""
                    onTextEdited: editor.setTitle(text)
                }
                TextArea {
                    objectName: "editorNotes"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 44
                    Layout.maximumHeight: 110
                    placeholderText: "Notas"
                    wrapMode: TextEdit.Wrap
                    text: v.notes || ""
                    onTextChanged: if (text !== (v.notes || "")) editor.setNotes(text)
                }
            }
            FormSection {
                header: "Prazo"
                footer: v.dueFooter || ""
                Switch { objectName: "dueSwitch"; text: "Data"; checked: v.hasDue === true; onToggled: editor.setHasDue(checked) }
                RowLayout {
                    visible: v.hasDue === true
                    Label { text: "Dia"; Layout.fillWidth: true }
                    DateTimeField { objectName: "dueDay"; value: v.due !== undefined ? v.due : new Date(); onEdited: (d) => editor.setDue(d) }
                }
                Switch { objectName: "timeSwitch"; visible: v.hasDue === true; text: "Hora"; checked: v.hasTime === true; onToggled: editor.setHasTime(checked) }
                RowLayout {
                    visible: v.hasDue === true && v.hasTime === true
                    Label { text: "Hora do prazo"; Layout.fillWidth: true }
                    DateTimeField { objectName: "dueTime"; value: v.due !== undefined ? v.due : new Date(); showsDate: false; showsTime: true; onEdited: (d) => editor.setDue(d) }
                }
            }
            FormSection {
                objectName: "actionSection"
                header: "1. No prazo da tarefa"
                footer: v.actionFooter || ""
                RowLayout {
                    Label { text: "Ação"; Layout.fillWidth: true }
                    ComboBox {
                        objectName: "actionChoice"
                        Layout.preferredWidth: 250
                        model: ["Execução manual", "Enviar e-mail automaticamente"]
                        currentIndex: v.automatic ? 1 : 0
                        enabled: v.automaticAvailable === true || v.automatic === true
                        onActivated: (i) => editor.setAutomatic(i === 1)
                    }
                }
                ColumnLayout {
                    visible: v.action !== undefined
                    Layout.fillWidth: true
                    RowLayout {
                        Label { text: "De"; Layout.preferredWidth: 60 }
                        ComboBox {
                            Layout.fillWidth: true
                            model: v.accounts || []
                            textRole: "label"
                            valueRole: "id"
                            currentIndex: {
                                const list = v.accounts || []
                                for (let i = 0; i < list.length; ++i)
                                    if (v.action && list[i].id === v.action.accountId) return i
                                return -1
                            }
                            onActivated: (i) => editor.setActionField("accountId", v.accounts[i].id)
                        }
                    }
                    RowLayout {
                        Label { text: "Para"; Layout.preferredWidth: 60 }
                        TaskRecipients {
                            objectName: "actionTo"
                            Layout.fillWidth: true
                            placeholder: "nome@exemplo.com"
                            contacts: editor.contacts
                            addresses: v.action ? v.action.to : []
                            onEdited: (list) => editor.setActionField("to", list)
                        }
                    }
                    RowLayout {
                        Label { text: "Cc"; Layout.preferredWidth: 60 }
                        TaskRecipients {
                            objectName: "actionCc"
                            Layout.fillWidth: true
                            contacts: editor.contacts
                            addresses: v.action ? v.action.cc : []
                            onEdited: (list) => editor.setActionField("cc", list)
                        }
                    }
                    RowLayout {
                        Label { text: "Assunto"; Layout.preferredWidth: 60 }
                        TextField {
                            objectName: "actionSubject"
                            Layout.fillWidth: true
                            text: v.action ? v.action.subject : ""
                            onTextEdited: editor.setActionField("subject", text)
                        }
                    }
                    Label { text: "Mensagem"; font.pixelSize: 12 }
                    TextArea {
                        objectName: "actionBody"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 70
                        wrapMode: TextEdit.Wrap
                        placeholderText: "Texto do e-mail. Use as variáveis abaixo para o mês ou a data."
                        text: v.action ? v.action.body : ""
                        onTextChanged: if (v.action && text !== v.action.body) editor.setActionField("body", text)
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        Label { text: "Variáveis"; font.pixelSize: 10; color: Appearance.secondary }
                        Repeater {
                            model: sheet.tokens
                            Chip {
                                required property var modelData
                                text: modelData
                                TapHandler { onTapped: editor.appendToken("action", parent.modelData) }
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "actionPreview"
                        visible: v.action !== undefined && v.action.preview !== undefined
                        spacing: 4
                        Label { text: v.action && v.action.preview ? v.action.preview.heading : ""; font.pixelSize: 11; color: Appearance.secondary }
                        Label {
                            visible: v.action && v.action.preview ? v.action.preview.hasSubject : false
                            text: v.action && v.action.preview ? v.action.preview.subject : ""
                            textFormat: Text.PlainText; font.weight: Font.DemiBold
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: v.action && v.action.preview ? v.action.preview.body : ""
                            textFormat: Text.PlainText; color: Appearance.secondary
                        }
                    }
                }
            }
            FormSection {
                objectName: "replySection"
                visible: v.action !== undefined
                header: "2. Quando chegar uma resposta"
                footer: "Opcional. Vale para a primeira resposta que atender à condição na conversa do e-mail enviado por esta tarefa, em cada ocorrência."
                RowLayout {
                    Label { text: "Ação"; Layout.fillWidth: true }
                    ComboBox {
                        objectName: "replyMode"
                        Layout.preferredWidth: 250
                        model: ["Não fazer nada", "Criar um novo e-mail", "Encaminhar a resposta"]
                        currentIndex: v.action ? v.action.replyMode : 0
                        onActivated: (i) => editor.setReplyMode(i)
                    }
                }
                ColumnLayout {
                    objectName: "replyFields"
                    visible: v.action !== undefined && v.action.reply !== undefined
                    readonly property var r: v.action && v.action.reply ? v.action.reply : ({})
                    Layout.fillWidth: true
                    Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: parent.r.explanation || ""; color: Appearance.secondary }
                    RowLayout {
                        Label { text: "Ao receber"; Layout.fillWidth: true }
                        ComboBox {
                            objectName: "replyCondition"
                        Layout.preferredWidth: 250
                            model: ["Qualquer resposta", "Uma resposta com anexo", "Uma resposta com PDF"]
                            currentIndex: parent.parent.r.condition !== undefined ? parent.parent.r.condition : 1
                            onActivated: (i) => editor.setReplyField("condition", i)
                        }
                    }
                    RowLayout {
                        Label { text: "Para"; Layout.preferredWidth: 60 }
                        TaskRecipients {
                            objectName: "replyTo"
                            Layout.fillWidth: true
                            placeholder: "nome@exemplo.com"
                            contacts: editor.contacts
                            addresses: parent.parent.r.to || []
                            onEdited: (list) => editor.setReplyField("to", list)
                        }
                    }
                    RowLayout {
                        Label { text: "Cc"; Layout.preferredWidth: 60 }
                        TaskRecipients {
                            objectName: "replyCc"
                            Layout.fillWidth: true
                            contacts: editor.contacts
                            addresses: parent.parent.r.cc || []
                            onEdited: (list) => editor.setReplyField("cc", list)
                        }
                    }
                    RowLayout {
                        visible: parent.r.forward === false
                        Label { text: "Assunto"; Layout.preferredWidth: 60 }
                        TextField {
                            Layout.fillWidth: true
                            text: parent.parent.r.subject || ""
                            onTextEdited: editor.setReplyField("subject", text)
                        }
                    }
                    TextArea {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 60
                        wrapMode: TextEdit.Wrap
                        placeholderText: parent.r.bodyPlaceholder || ""
                        text: parent.r.body || ""
                        onTextChanged: if (parent.r.body !== undefined && text !== parent.r.body) editor.setReplyField("body", text)
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        Label { text: "Variáveis"; font.pixelSize: 10; color: Appearance.secondary }
                        Repeater {
                            model: sheet.tokens
                            Chip {
                                required property var modelData
                                text: modelData
                                TapHandler { onTapped: editor.appendToken("reply", parent.modelData) }
                            }
                        }
                    }
                    Switch {
                        text: parent.r.includeTitle || ""
                        checked: parent.r.includeAttachments === true
                        onToggled: editor.setReplyField("includeAttachments", checked)
                    }
                    Label { visible: parent.r.includeAttachments === true; text: parent.r.includeCaption || ""; font.pixelSize: 11; color: Appearance.secondary }
                    RowLayout {
                        Label { text: "Entrega"; Layout.fillWidth: true }
                        ComboBox {
                            objectName: "replyDelivery"
                        Layout.preferredWidth: 250
                            model: ["Deixar pronto para revisar", "Enviar automaticamente"]
                            currentIndex: parent.parent.r.autoSend ? 1 : 0
                            onActivated: (i) => editor.setReplyField("autoSend", i === 1)
                        }
                    }
                    Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: parent.r.deliveryCaption || ""; font.pixelSize: 11; color: Appearance.secondary }
                }
            }
            FormSection {
                header: "Lembrete"
                footer: v.reminderFooter || ""
                RowLayout {
                    Label { text: "Avisar"; Layout.fillWidth: true }
                    ComboBox {
                        id: reminderBox
                        objectName: "reminderChoice"
                        Layout.preferredWidth: 250
                        model: v.reminders || []
                        textRole: "label"
                        currentIndex: v.reminder !== undefined ? v.reminder : 0
                        onActivated: (i) => editor.setReminder(i)
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            width: ListView.view ? ListView.view.width : 200
                            text: modelData.label
                            enabled: modelData.enabled
                            highlighted: reminderBox.highlightedIndex === index
                        }
                    }
                }
                RowLayout {
                    visible: v.reminder === 4
                    Label { text: "Quando"; Layout.fillWidth: true }
                    DateTimeField { value: v.customReminder || new Date(); showsTime: true; onEdited: (d) => editor.setCustomReminder(d) }
                }
            }
            FormSection {
                objectName: "repeatSection"
                header: "Repetir"
                footer: v.repeatFooter || ""
                RowLayout {
                    Label { text: "Repetir"; Layout.fillWidth: true }
                    ComboBox {
                        objectName: "frequency"
                        Layout.preferredWidth: 250
                        model: ["Nunca", "Todo dia", "Toda semana", "Todo mês", "Todo ano"]
                        currentIndex: v.frequency || 0
                        enabled: v.repeatEnabled === true
                        onActivated: (i) => editor.setFrequency(i)
                    }
                }
                ColumnLayout {
                    visible: v.repeat !== undefined
                    readonly property var r: v.repeat || ({})
                    RowLayout {
                        Label { text: parent.parent.r.intervalLabel || ""; Layout.fillWidth: true }
                        SpinBox { from: 1; to: 365; value: parent.parent.r.interval || 1; onValueModified: editor.setInterval(value) }
                    }
                    Row {
                        objectName: "weekdays"
                        visible: parent.r.weekly === true
                        spacing: 6
                        Repeater {
                            model: parent.parent.r.weekdays || []
                            AbstractButton {
                                required property var modelData
                                objectName: "weekday" + modelData.number
                                width: 28; height: 28
                                Accessible.name: modelData.name
                                Accessible.checked: modelData.chosen
                                onClicked: editor.toggleWeekday(modelData.number)
                                background: Rectangle {
                                    radius: 14
                                    color: parent.modelData.chosen ? Appearance.accent : Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.07)
                                }
                                contentItem: Label {
                                    text: parent.modelData.symbol
                                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                                    color: parent.modelData.chosen ? "white" : Appearance.text
                                }
                            }
                        }
                    }
                    RowLayout {
                        Label { text: "Término"; Layout.fillWidth: true }
                        ComboBox {
                            objectName: "repeatEnd"
                        Layout.preferredWidth: 250
                            model: ["Sem fim", "Até uma data", "Depois de algumas vezes"]
                            currentIndex: parent.parent.r.end || 0
                            onActivated: (i) => editor.setEnd(i)
                        }
                    }
                    RowLayout {
                        visible: parent.r.end === 1
                        Label { text: "Última data"; Layout.fillWidth: true }
                        DateTimeField { value: parent.parent.r.until || new Date(); minimum: parent.parent.r.minimum; onEdited: (d) => editor.setUntil(d) }
                    }
                    RowLayout {
                        visible: parent.r.end === 2
                        Label { text: parent.parent.r.countLabel || ""; Layout.fillWidth: true }
                        SpinBox { objectName: "repeatCount"; from: 1; to: 999; value: parent.parent.r.count || 10; onValueModified: editor.setCount(value) }
                    }
                }
            }
            ColumnLayout {
                visible: v.source !== undefined
                Layout.fillWidth: true
                Label { text: "Da conversa"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Appearance.secondary }
                TaskSourceCard { Layout.fillWidth: true; source: v.source || ({}); openable: false }
            }
            Label {
                objectName: "editorFailed"
                visible: editor.failed
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Não foi possível salvar a tarefa neste computador. Tente de novo."
                color: "#D92D3A"
            }
            Item { height: 10 }
        }
    }
}
