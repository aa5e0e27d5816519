import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The bill editor: amount and due day of a bill, or a conversation added to the bills. Shown while
// the model holds a draft; closing clears it. Return confirms, Escape cancels.
Dialog {
    id: sheet
    objectName: "billEditSheet"
    modal: true
    focus: true
    anchors.centerIn: parent
    width: 400
    padding: 20
    closePolicy: Popup.CloseOnEscape
    BillEditor { id: editor; model: AppModel; onCloseRequested: sheet.close() }
    onClosed: editor.close()

    contentItem: ColumnLayout {
        spacing: 14
        Label { objectName: "billEditHeading"; text: editor.heading; color: Appearance.text
                font.pixelSize: 18; font.weight: Font.DemiBold }
        Label { Layout.fillWidth: true; text: editor.title; textFormat: Text.PlainText; elide: Text.ElideRight
                maximumLineCount: 1; color: Appearance.secondary }
        FormSection {
            FormRow {
                title: "Valor"
                TextField {
                    id: amount
                    objectName: "billAmount"
                    Layout.fillWidth: true
                    placeholderText: "R$ 0,00"
                    text: editor.amount
                    focus: true
                    onTextEdited: editor.amount = text
                    Keys.onReturnPressed: editor.save()
                    Keys.onEnterPressed: editor.save()
                }
            }
            FormRow {
                title: "Tem vencimento"
                Item { Layout.fillWidth: true }
                Switch { objectName: "billHasDue"; checked: editor.hasDue; onToggled: editor.hasDue = checked }
            }
            FormRow {
                visible: editor.hasDue
                title: "Vencimento"
                Item { Layout.fillWidth: true }
                // The day only, with no bound; a new day keeps the clock time the due moment had.
                DateTimeField {
                    objectName: "billDue"
                    showsDate: true
                    showsTime: false
                    value: editor.due
                    onEdited: (d) => editor.due = d
                }
            }
        }
        Label { Layout.fillWidth: true; wrapMode: Text.Wrap; color: Appearance.secondary; font.pixelSize: 11
                text: "Valor e vencimento são opcionais. Sem vencimento, a conta fica em “Sem data”." }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { objectName: "billCancel"; text: "Cancelar"; onClicked: sheet.close() }
            Button { objectName: "billConfirm"; text: editor.confirmText; highlighted: true
                     enabled: !editor.saving; onClicked: editor.save() }
        }
    }
    Shortcut { sequences: ["Return", "Enter"]; enabled: sheet.visible && !editor.saving; onActivated: editor.save() }
}
