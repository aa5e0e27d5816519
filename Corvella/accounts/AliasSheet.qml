import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Adds or edits one sending address on a copy; a refused save keeps the sheet open with its message.
Dialog {
    id: sheet
    objectName: "aliasSheet"
    property var state: null
    property bool failed: false
    property string accountId
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 420
    padding: 16
    closePolicy: Popup.CloseOnEscape

    function edit(alias) {
        accountId = alias.accountId
        address.text = alias.address
        name.text = alias.name
        replyTo.text = alias.replyTo
        signature.text = alias.signature
        failed = false
        open()
    }

    background: Rectangle {
        color: Appearance.background
        radius: 10
        border.color: Appearance.separator
    }

    Connections {
        target: sheet.state
        enabled: sheet.visible
        function onSaved(ok) {
            if (ok)
                sheet.close()
            else
                sheet.failed = true
        }
    }

    contentItem: ColumnLayout {
        spacing: 10
        FormSection {
            FormRow {
                title: "Endereço"
                titleWidth: 172
                TextField { id: address; objectName: "aliasAddress"; Layout.fillWidth: true }
            }
            FormRow {
                title: "Nome"
                titleWidth: 172
                TextField { id: name; objectName: "aliasName"; Layout.fillWidth: true }
            }
            FormRow {
                title: "Responder para (opcional)"
                titleWidth: 172
                TextField { id: replyTo; objectName: "aliasReplyTo"; Layout.fillWidth: true }
            }
        }
        FormSection {
            header: "Assinatura deste endereço (opcional)"
            TextArea {
                id: signature
                objectName: "aliasSignature"
                Layout.fillWidth: true
                Layout.minimumHeight: 60
                wrapMode: TextEdit.Wrap
                color: Appearance.text
                background: null
            }
        }
        Label {
            objectName: "aliasError"
            visible: sheet.failed
            text: "Confira o endereço: ele precisa ser válido e diferente do principal da conta."
            font.pixelSize: 11
            color: Theme.red
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "aliasCancel"
                text: "Cancelar"
                onClicked: sheet.close()
            }
            Button {
                objectName: "aliasSave"
                text: "Salvar"
                highlighted: true
                enabled: sheet.state ? sheet.state.canSave(address.text) : false
                onClicked: sheet.state.save({ accountId: sheet.accountId, address: address.text, name: name.text,
                                              replyTo: replyTo.text, signature: signature.text })
            }
        }
    }
}
