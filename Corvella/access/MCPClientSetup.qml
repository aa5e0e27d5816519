import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// How to register the local MCP server with one assistant application: three steps, the exact
// set-up text with a copy button, and a reminder that copying proves nothing. It never changes
// another application's files.
Dialog {
    id: sheet
    property MCPSettingsState settings
    property string client: "other"
    property bool ready: false
    property bool copied: false
    readonly property var sheetContent: settings ? settings.sheet(client) : ({})
    modal: true
    width: 570
    padding: 24
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    onAboutToShow: copied = false
    background: Rectangle { color: Appearance.background; radius: 12; border.color: Appearance.separator }

    contentItem: ColumnLayout {
        spacing: 18
        RowLayout {
            spacing: 12
            MCPClientIcon { size: 44; descriptor: sheet.settings ? sheet.settings.icon(sheet.client) : descriptor }
            ColumnLayout {
                spacing: 3
                Label {
                    objectName: "sheetTitle"
                    text: sheet.sheetContent.title || ""
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: Appearance.text
                }
                Label { text: "MCP local · somente leitura"; font.pixelSize: 12; color: Appearance.secondary }
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            objectName: "notReadyHint"
            visible: !sheet.ready
            spacing: 6
            IconImage { source: Symbols.source("info.circle"); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Ative o acesso local e selecione pelo menos uma conta para testar a conexão."
                font.pixelSize: 12
                color: Appearance.secondary
            }
        }
        ColumnLayout {
            spacing: 12
            Repeater {
                model: sheet.sheetContent.steps || []
                RowLayout {
                    required property string modelData
                    required property int index
                    spacing: 10
                    Layout.fillWidth: true
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 22; height: 22; radius: 11
                        color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.1)
                        Label { anchors.centerIn: parent; text: index + 1; font.pixelSize: 11; font.weight: Font.DemiBold; color: Appearance.text }
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 480
                        text: modelData
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: Appearance.text
                    }
                }
            }
        }
        ColumnLayout {
            spacing: 8
            RowLayout {
                Label { objectName: "blockTitle"; text: sheet.sheetContent.blockTitle || ""; font.pixelSize: 11; font.weight: Font.DemiBold; color: Appearance.secondary }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "copyButton"
                    text: sheet.copied ? "Copiado" : "Copiar"
                    font.pixelSize: 11
                    onClicked: sheet.copied = sheet.settings.copy(sheet.sheetContent.configuration || "")
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 150
                radius: 8
                color: Appearance.panel
                border.color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.15)
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 12
                    clip: true
                    ScrollBar.horizontal.policy: ScrollBar.AsNeeded
                    ScrollBar.vertical.policy: ScrollBar.AsNeeded
                    TextEdit {
                        objectName: "configurationText"
                        text: sheet.sheetContent.configuration || ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 11
                        color: Appearance.text
                    }
                }
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.preferredWidth: 520
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: Appearance.secondary
            text: "Copiar não confirma a conexão. No assistente, peça para listar as contas do Corvella e confira a consulta recebida nesta tela. Se mover o app de pasta, gere a configuração novamente."
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "doneButton"
                text: "Concluir"
                highlighted: true
                Keys.onReturnPressed: sheet.close()
                onClicked: sheet.close()
            }
        }
    }
}
