import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The other addresses an account sends from, each editable in a sheet or removed at once.
FormSection {
    id: section
    property string accountId
    header: "Outros endereços (apelidos)"
    footer: "Endereços de onde esta conta também envia. O provedor precisa permitir: no Gmail, em Configurações › Contas › Enviar e-mail como. Na resposta, o Corvella usa o endereço para o qual a mensagem veio."

    AliasesEditorState {
        id: aliases
        objectName: "aliasesState"
        model: AppModel
        accountId: section.accountId
    }

    Repeater {
        model: aliases.rows
        RowLayout {
            required property var modelData
            objectName: "aliasRow_" + modelData.address
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Label {
                    text: modelData.address
                    color: Appearance.text
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "aliasDetail"
                    visible: modelData.detail !== ""
                    text: modelData.detail
                    font.pixelSize: 11
                    color: Appearance.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "aliasEdit"
                text: "Editar"
                flat: true
                palette.buttonText: Appearance.accent
                onClicked: sheet.edit(modelData)
            }
            ToolButton {
                objectName: "aliasDelete"
                flat: true
                icon.source: Symbols.source("minus.circle")
                icon.color: Appearance.secondary
                icon.width: 16
                icon.height: 16
                onClicked: aliases.remove(modelData)
            }
        }
    }
    Button {
        objectName: "aliasAdd"
        text: "Adicionar endereço…"
        flat: true
        palette.buttonText: Appearance.accent
        onClicked: sheet.edit(aliases.newAlias())
    }

    AliasSheet {
        id: sheet
        state: aliases
    }
}
