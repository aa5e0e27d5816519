import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The reply templates: each previewed on one line, edited in a sheet or removed at once.
FormSection {
    id: section
    header: "Modelos de resposta"
    footer: "Inseridos pelo botão de modelos do compositor. {nome}, {data} e {mês atual} são preenchidos ao inserir."

    TemplatesSectionState {
        id: templates
        objectName: "templatesState"
        model: AppModel
    }

    Repeater {
        model: templates.rows
        RowLayout {
            required property var modelData
            objectName: "templateRow_" + modelData.id
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Label { text: modelData.name; color: Appearance.text; elide: Text.ElideRight; Layout.fillWidth: true }
                Label {
                    objectName: "templatePreview"
                    text: modelData.preview
                    font.pixelSize: 11
                    color: Appearance.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "templateEdit"
                text: "Editar"
                flat: true
                palette.buttonText: Appearance.accent
                onClicked: sheet.edit(modelData)
            }
            ToolButton {
                objectName: "templateDelete"
                flat: true
                icon.source: Symbols.source("minus.circle")
                icon.color: Appearance.secondary
                icon.width: 16
                icon.height: 16
                onClicked: templates.remove(modelData.id)
            }
        }
    }
    Button {
        objectName: "templateAdd"
        text: "Novo modelo…"
        flat: true
        palette.buttonText: Appearance.accent
        onClicked: sheet.edit({ id: "", name: "", body: "" })
    }

    TemplateSheet {
        id: sheet
        state: templates
    }
}
