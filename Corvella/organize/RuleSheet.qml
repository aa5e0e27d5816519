import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The editor of one rule: its name and account, the conditions, the action (with the folder for a
// folder rule) and, after a refused save, the line that says what a rule needs. Edits stay here until
// saved; "Salvar" closes the sheet only when the engine stored the rule. With `followsDraft` it
// shows the model's rule prepared from a conversation while there is one.
Dialog {
    id: sheet
    objectName: "ruleSheet"
    property alias editor: editor
    property alias followsDraft: editor.followsDraft

    modal: true
    width: 460
    padding: 16
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    onClosed: editor.closed()

    RuleEditor {
        id: editor
        appModel: AppModel
        onSaved: sheet.close()
        onDraftShownChanged: if (draftShown) sheet.open()
    }

    component FieldRow: RowLayout {
        property alias label: label.text
        Layout.fillWidth: true
        spacing: 8
        Label { id: label; Layout.preferredWidth: 150; wrapMode: Text.WordWrap }
    }

    contentItem: ColumnLayout {
        spacing: 10
        FieldRow {
            label: "Nome"
            TextField {
                objectName: "ruleName"
                Layout.fillWidth: true
                text: editor.name
                onTextEdited: editor.name = text
            }
        }
        FieldRow {
            label: "Contas"
            ComboBox {
                objectName: "ruleAccount"
                Layout.fillWidth: true
                model: editor.accounts
                textRole: "name"
                valueRole: "value"
                currentIndex: Math.max(0, indexOfValue(editor.accountId))
                onActivated: editor.accountId = currentValue
            }
        }
        GroupBox {
            title: "Quando a mensagem"
            Layout.fillWidth: true
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                TextField {
                    objectName: "ruleFrom"
                    Layout.fillWidth: true
                    placeholderText: "Vem de (nome ou endereço contém)"
                    text: editor.fromContains
                    onTextEdited: editor.fromContains = text
                }
                TextField {
                    objectName: "ruleSubject"
                    Layout.fillWidth: true
                    placeholderText: "Tem no assunto"
                    text: editor.subjectContains
                    onTextEdited: editor.subjectContains = text
                }
                TextField {
                    objectName: "ruleBody"
                    Layout.fillWidth: true
                    placeholderText: "Tem no texto"
                    text: editor.bodyContains
                    onTextEdited: editor.bodyContains = text
                }
                Switch {
                    objectName: "ruleAttachment"
                    text: "Tem anexo"
                    checked: editor.hasAttachment
                    onToggled: editor.hasAttachment = checked
                }
                Switch {
                    objectName: "ruleLists"
                    text: "É de lista ou newsletter"
                    checked: editor.onlyLists
                    onToggled: editor.onlyLists = checked
                }
            }
        }
        GroupBox {
            title: "Então"
            Layout.fillWidth: true
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                FieldRow {
                    label: "Ação"
                    ComboBox {
                        objectName: "ruleAction"
                        Layout.fillWidth: true
                        model: editor.actions
                        textRole: "name"
                        valueRole: "value"
                        currentIndex: Math.max(0, indexOfValue(editor.action))
                        onActivated: editor.action = currentValue
                    }
                }
                FieldRow {
                    visible: editor.showsFolderPicker
                    label: "Pasta"
                    ComboBox {
                        objectName: "ruleFolder"
                        Layout.fillWidth: true
                        model: editor.folders
                        textRole: "name"
                        valueRole: "value"
                        currentIndex: indexOfValue(editor.target)
                        displayText: currentIndex < 0 ? "" : currentText
                        onActivated: editor.target = currentValue
                    }
                }
                Label {
                    objectName: "ruleAccountHint"
                    visible: editor.showsAccountHint
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "Para mover para uma pasta, escolha uma conta acima: cada conta tem as suas pastas."
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
            }
        }
        Label {
            objectName: "ruleFailed"
            visible: editor.failed
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Dê um nome, preencha ao menos uma condição e, para mover, escolha a conta e a pasta."
            font.pixelSize: 11
            color: "#D0312D"
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "ruleCancel"
                text: "Cancelar"
                onClicked: sheet.close()
            }
            ProminentButton {
                objectName: "ruleSave"
                text: "Salvar"
                enabled: editor.canSave
                onClicked: editor.save()
            }
        }
    }
}
