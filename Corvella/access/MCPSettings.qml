import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The settings pane of local MCP access: the switch and the connection's state, the assistant
// applications to set up, the accounts they may read, and the last read received. Everything it shows
// comes from the MCP controller; every control goes to it. The settings window sets its width.
ScrollView {
    id: pane
    property alias settings: paneState
    // The client whose set-up sheet is open; "" for none.
    property string configuring: ""
    contentWidth: availableWidth
    clip: true

    MCPSettingsState { id: paneState; app: AppModel }

    component SectionFooter: Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: 11
        color: Appearance.secondary
    }
    component Section: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 20
        radius: 10
        color: Appearance.panel
        border.color: Appearance.separator
        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: 10
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8
        }
    }

    ColumnLayout {
        width: pane.availableWidth - 40
        x: 20
        spacing: 6

        Item { implicitHeight: 14 }

        // Access.
        Section {
            RowLayout {
                spacing: 14
                Layout.topMargin: 3
                Layout.bottomMargin: 3
                Rectangle {
                    width: 48; height: 48; radius: 12
                    color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.08)
                    IconImage {
                        anchors.centerIn: parent
                        source: Symbols.source("point.3.connected.trianglepath.dotted")
                        sourceSize: Qt.size(24, 24)
                        color: Appearance.accent
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Label { text: "Seu e-mail nos seus assistentes"; font.pixelSize: 14; font.weight: Font.DemiBold; color: Appearance.text }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Busque conversas, consulte Sua vez, Vez deles e tarefas vinculadas."
                        font.pixelSize: 12
                        color: Appearance.secondary
                    }
                }
            }
            Switch {
                objectName: "accessSwitch"
                text: "Permitir acesso local"
                checked: paneState.enabled
                onToggled: paneState.setEnabled(checked)
            }
            RowLayout {
                spacing: 7
                IconImage {
                    objectName: "statusIcon"
                    source: Symbols.source(paneState.statusSymbol)
                    sourceSize: Qt.size(14, 14)
                    color: paneState.statusWarning ? "#D97706" : Appearance.secondary
                }
                Label {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: paneState.statusText
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
                Label { text: "Somente leitura"; font.pixelSize: 11; color: Appearance.secondary }
            }
        }
        SectionFooter {
            text: "A conexão com o Corvella acontece neste computador. O assistente pode enviar o conteúdo consultado ao provedor de IA dele. Ative apenas para aplicativos em que você confia."
        }

        // Clients.
        Label { Layout.topMargin: 10; text: "Conectar um assistente"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Appearance.secondary }
        Section {
            Repeater {
                model: paneState.clients
                RowLayout {
                    required property var modelData
                    spacing: 12
                    Layout.fillWidth: true
                    Layout.topMargin: 3
                    Layout.bottomMargin: 3
                    MCPClientIcon { size: 34; descriptor: paneState.icon(modelData.client) }
                    ColumnLayout {
                        spacing: 3
                        Label { text: modelData.title; font.pixelSize: 13; font.weight: Font.Medium; color: Appearance.text }
                        Label { text: modelData.subtitle; font.pixelSize: 11; color: Appearance.secondary }
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "configure:" + modelData.client
                        text: "Configurar…"
                        font.pixelSize: 11
                        Accessible.name: "Configurar " + modelData.title
                        onClicked: pane.configuring = modelData.client
                    }
                }
            }
            RowLayout {
                spacing: 4
                IconImage { source: Symbols.source("plus.circle"); sourceSize: Qt.size(13, 13); color: Appearance.accent }
                Label {
                    objectName: "otherClient"
                    text: "Outro cliente MCP…"
                    font.pixelSize: 12
                    color: Appearance.accent
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pane.configuring = "other" }
                }
            }
        }
        SectionFooter {
            text: "Configuração guiada, sem alterar outros aplicativos automaticamente. Mantenha o Corvella aberto, inclusive na bandeja do sistema."
        }

        // Shared accounts.
        RowLayout {
            Layout.topMargin: 10
            Label { text: "E-mails compartilhados"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Appearance.secondary }
            Item { Layout.fillWidth: true }
            Label { objectName: "countText"; text: paneState.countText; font.pixelSize: 11; color: Appearance.secondary }
        }
        Section {
            RowLayout {
                objectName: "noAccounts"
                visible: paneState.accounts.length === 0
                spacing: 6
                IconImage { source: Symbols.source("envelope"); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                Label { text: "Conecte uma conta de e-mail para escolher o que compartilhar."; font.pixelSize: 12; color: Appearance.secondary }
            }
            Repeater {
                model: paneState.accounts
                RowLayout {
                    required property var modelData
                    spacing: 10
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2
                    AccountProviderAvatar { account: modelData; size: 30 }
                    ColumnLayout {
                        spacing: 3
                        Label { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.Medium; color: Appearance.text }
                        Label { text: modelData.address; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary }
                    }
                    Item { Layout.fillWidth: true }
                    Switch {
                        objectName: "share:" + modelData.id
                        checked: modelData.shared
                        onToggled: paneState.setSharing(modelData.id, checked)
                    }
                }
            }
        }
        SectionFooter {
            text: "Esta seleção vale para todos os assistentes conectados. Novas contas começam sem acesso. Desmarcar bloqueia novas leituras, mas não apaga cópias já recebidas pelo assistente."
        }

        // Check.
        Label { Layout.topMargin: 10; text: "Validar a conexão"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Appearance.secondary }
        Section {
            RowLayout {
                spacing: 6
                IconImage { source: Symbols.source(paneState.lastReadSymbol); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                Label { objectName: "lastReadText"; text: paneState.lastReadText; font.pixelSize: 12; color: Appearance.secondary }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Depois de configurar, peça ao assistente: “Liste as contas disponíveis no Corvella”."
                font.pixelSize: 11
                color: Appearance.secondary
            }
        }
        SectionFooter {
            text: "Nenhum envio, rascunho ou alteração é permitido nesta etapa. A leitura cobre o histórico já sincronizado. Web e celular não fazem parte desta conexão local."
        }
        Item { implicitHeight: 20 }
    }

    MCPClientSetup {
        id: setup
        objectName: "clientSetup"
        parent: Overlay.overlay
        settings: paneState
        client: pane.configuring === "" ? "other" : pane.configuring
        ready: paneState.ready
        visible: pane.configuring !== ""
        onClosed: pane.configuring = ""
    }
}
