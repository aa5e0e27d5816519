import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The sidebar's rename dialog and delete confirmation of a tag: set `renaming` or `deleting` to a tag
// ({id, name}) to show them; every way out sets it back to null.
Item {
    id: editing
    property var renaming: null
    property var deleting: null
    TagChoices { id: choices; appModel: AppModel }

    onRenamingChanged: {
        nameField.text = renaming ? renaming.name : ""
        if (renaming) renameDialog.open(); else renameDialog.close()
    }
    onDeletingChanged: deleting ? deleteDialog.open() : deleteDialog.close()

    Dialog {
        id: renameDialog
        objectName: "renameTag"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 320
        title: "Renomear etiqueta"
        onClosed: editing.renaming = null
        contentItem: TextField { id: nameField; objectName: "renameField"; placeholderText: "Nome da etiqueta" }
        footer: DialogButtonBox {
            Button { text: "Cancelar"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "renameSave"
                text: "Salvar"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: if (editing.renaming) choices.rename(editing.renaming.id, nameField.text)
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteTag"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 360
        title: editing.deleting ? "Apagar a etiqueta " + editing.deleting.name + "?" : ""
        // The title quotes the tag's name, as typed.
        header: Label {
            text: deleteDialog.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.bold: true
            padding: 12
        }
        onClosed: editing.deleting = null
        contentItem: Label {
            wrapMode: Text.WordWrap
            text: "A etiqueta sai das conversas. As conversas continuam onde estão."
        }
        footer: DialogButtonBox {
            Button { text: "Cancelar"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "deleteConfirm"
                text: "Apagar etiqueta"
                palette.buttonText: "#C0392B"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: { if (editing.deleting) choices.remove(editing.deleting.id); deleteDialog.close() }
            }
        }
    }
}
