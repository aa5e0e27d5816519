import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Adds or edits one reply template on a copy; a refused save keeps the sheet open, without a message.
Dialog {
    id: sheet
    objectName: "templateSheet"
    property var state: null
    property string templateId
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 460
    padding: 16
    closePolicy: Popup.CloseOnEscape

    function edit(t) {
        templateId = t.id
        name.text = t.name
        body.text = t.body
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
        }
    }

    contentItem: ColumnLayout {
        spacing: 10
        FormSection {
            FormRow {
                title: "Nome"
                titleWidth: 60
                TextField { id: name; objectName: "templateName"; Layout.fillWidth: true }
            }
            TextArea {
                id: body
                objectName: "templateBody"
                Layout.fillWidth: true
                Layout.minimumHeight: 140
                wrapMode: TextEdit.Wrap
                color: Appearance.text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "templateCancel"
                text: "Cancelar"
                onClicked: sheet.close()
            }
            Button {
                objectName: "templateSave"
                text: "Salvar"
                highlighted: true
                enabled: sheet.state ? sheet.state.canSave(name.text, body.text) : false
                onClicked: sheet.state.save(sheet.templateId, name.text, body.text)
            }
        }
    }
}
