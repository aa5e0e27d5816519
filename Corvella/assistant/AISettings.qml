import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvella

// The settings window's AI tab: the turn classification explained, and the local model's writing
// help: the model file it runs, the tone of drafts.
ScrollView {
    id: pane
    objectName: "aiSettings"
    property QtObject appModel: AppModel
    contentWidth: availableWidth

    AISettingsModel {
        id: settings
        appModel: pane.appModel
        shown: pane.visible && pane.Window.visibility !== Window.Hidden
    }

    ColumnLayout {
        width: pane.availableWidth
        spacing: 18

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 8
            RowLayout {
                spacing: 6
                Image {
                    source: Symbols.source("sparkles")
                    sourceSize.width: 16
                    sourceSize.height: 16
                }
                Label {
                    text: "Sua vez e Vez deles"
                    font.bold: true
                    font.pixelSize: 15
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                opacity: 0.65
                text: "A classificação por IA considera o contexto para indicar o que pode precisar da sua resposta e os retornos que você está aguardando. Confira a explicação na conversa e corrija a vez quando necessário."
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 8
            Label {
                text: "Resumo e sugestão de resposta"
                font.bold: true
                opacity: 0.75
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: "Modelo local"
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "aiModelName"
                    text: settings.modelName
                    opacity: 0.65
                    elide: Text.ElideMiddle
                    Layout.maximumWidth: 280
                }
                Button {
                    objectName: "aiModelChoose"
                    text: "Escolher…"
                    onClicked: modelDialog.open()
                }
            }
            Label {
                objectName: "aiModelProblem"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 11
                text: settings.modelProblem
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: "Tom das sugestões"
                    Layout.fillWidth: true
                }
                ComboBox {
                    objectName: "aiTonePicker"
                    visible: settings.available
                    model: settings.toneLabels
                    currentIndex: settings.toneIndex
                    onActivated: index => settings.toneIndex = index
                }
                Label {
                    objectName: "aiToneUnavailable"
                    visible: !settings.available
                    text: "Indisponível"
                    opacity: 0.65
                }
            }
            Label {
                objectName: "aiFooter"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 11
                opacity: 0.65
                text: settings.footer
            }
        }
    }

    FileDialog {
        id: modelDialog
        objectName: "aiModelDialog"
        title: "Escolher o modelo local"
        acceptLabel: "Usar modelo"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Modelos GGUF (*.gguf)"]
        currentFolder: settings.modelFolder
        onAccepted: settings.chooseModel(selectedFile)
    }
    DialogInFront { up: modelDialog.visible }
}
