pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The files of a received message that may go into a new mail, each with a tick; "Criar e-mail"
// only while at least one of them is ticked. The ticks live in `choice`.
ColumnLayout {
    id: picker
    objectName: "attachmentMailPicker"
    property AttachmentMailChoice choice
    signal cancelled()
    signal created()

    width: 380
    spacing: 12

    Label {
        text: "Anexos para o novo e-mail"
        font.pixelSize: 15
        font.bold: true
        color: Appearance.text
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Escolha os arquivos. Depois você define a conta, o destinatário e escreve a mensagem."
        font.pixelSize: 12
        color: Appearance.secondary
    }
    ScrollView {
        objectName: "attachmentMailFiles"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(rows.implicitHeight, 200)
        contentWidth: availableWidth
        ScrollBar.vertical.policy: rows.implicitHeight > 200 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 10
            Repeater {
                model: picker.choice ? picker.choice.files : []
                delegate: RowLayout {
                    id: fileRow
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 8
                    CheckBox {
                        objectName: "attachmentMailRow"
                        padding: 0
                        checked: picker.choice !== null && picker.choice.selected.indexOf(fileRow.modelData.section) >= 0
                        onToggled: picker.choice.setTicked(fileRow.modelData.section, checked)
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                        text: fileRow.modelData.name
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Appearance.text
                    }
                    Label {
                        text: fileRow.modelData.size
                        color: Appearance.secondary
                    }
                }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Button {
            objectName: "attachmentMailCancel"
            text: "Cancelar"
            onClicked: picker.cancelled()
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "attachmentMailCreate"
            text: "Criar e-mail"
            highlighted: true
            enabled: picker.choice !== null && picker.choice.canCreate
            onClicked: if (picker.choice.create()) picker.created()
        }
    }
}
