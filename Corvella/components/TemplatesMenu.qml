import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The composer's reply templates: inserts one, filled for the addressee, and saves the message's
// text as a new template under a name asked for in a small dialog.
ToolButton {
    id: menuButton
    objectName: "templatesMenu"
    // The composer's current text and the person written to (empty: none).
    property string composerText: ""
    property string addressee: ""
    // The filled template, for the composer to place in its text.
    signal insert(string filled)
    flat: true
    display: AbstractButton.IconOnly
    icon.source: Symbols.source("text.badge.plus")
    icon.width: 16
    icon.height: 16
    icon.color: Appearance.text
    ToolTip.text: "Modelos de resposta"
    ToolTip.visible: hovered && !(menu.item && menu.item.visible)
    ToolTip.delay: 600
    onClicked: {
        menu.active = true
        menu.item.popup(menuButton, 0, menuButton.height)
    }
    // The naming dialog, made the first time it is asked for and kept, so a name typed and left
    // is still there when it opens again.
    function openNaming() {
        naming.active = true
        naming.item.open()
    }

    TemplatesMenuState {
        id: templates
        objectName: "templatesMenuState"
        model: AppModel
        text: menuButton.composerText
        addressee: menuButton.addressee
    }

    // The menu and its dialog are made the first time they open, then kept: every open
    // conversation's reply composer has this button, and most never use it.
    Loader {
        id: menu
        active: false
        sourceComponent: Menu {
            id: templatesPopup
            objectName: "templatesMenuPopup"
            parent: menuButton
            width: 280
            MenuItem {
                objectName: "noTemplates"
                text: "Nenhum modelo ainda"
                enabled: false
                visible: templates.templates.length === 0
                height: visible ? implicitHeight : 0
            }
            Instantiator {
                model: templates.templates
                delegate: PlainMenuItem {
                    required property var modelData
                    objectName: "template_" + modelData.id
                    text: modelData.name
                    onTriggered: menuButton.insert(templates.filled(modelData.id))
                }
                onObjectAdded: (index, object) => templatesPopup.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => templatesPopup.removeItem(object)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "saveAsTemplate"
                text: "Salvar este texto como modelo…"
                enabled: templates.saveEnabled
                onTriggered: menuButton.openNaming()
            }
        }
    }

    Loader {
        id: naming
        active: false
        sourceComponent: Dialog {
            objectName: "templateNaming"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: 320
            title: "Salvar como modelo"
            background: Rectangle {
                color: Appearance.background
                radius: 10
                border.color: Appearance.separator
            }
            onOpened: nameField.forceActiveFocus()
            contentItem: ColumnLayout {
                spacing: 8
                TextField {
                    id: nameField
                    objectName: "templateNameField"
                    placeholderText: "Nome do modelo"
                    Layout.fillWidth: true
                }
                Label {
                    text: "Use {nome}, {data} e {mês atual} no texto para preencher ao inserir."
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: Appearance.secondary
                    Layout.fillWidth: true
                }
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "templateNamingCancel"
                    text: "Cancelar"
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                Button {
                    objectName: "templateNamingSave"
                    text: "Salvar"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
            onAccepted: {
                templates.saveAs(nameField.text)
                nameField.text = ""
            }
            onRejected: nameField.text = ""
        }
    }
}
