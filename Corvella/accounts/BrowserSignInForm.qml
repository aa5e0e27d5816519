import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The connect sheet's page for Gmail and Outlook, which sign in through the browser: only the name
// and colour are asked here; the engine opens the provider's page and waits.
ColumnLayout {
    id: page
    property string provider: "gmail"
    property string existingId
    property bool hasBack: false
    signal back()
    signal close()
    signal done()
    readonly property alias form: formState
    readonly property bool google: provider !== "outlook"
    spacing: 0

    BrowserFormState {
        id: formState
        objectName: "browserForm"
        model: AppModel
        provider: page.provider
        existingId: page.existingId
        onDone: page.done()
    }
    Component.onCompleted: formState.prefill()

    ConnectBar {
        title: formState.reconnecting ? "Entrar de novo" : "Adicionar conta"
        hasBack: page.hasBack
        onBack: page.back()
        onClose: page.close()
        Button {
            id: signIn
            objectName: "signInButton"
            leftPadding: 10
            rightPadding: 10
            highlighted: true
            enabled: !formState.busy && formState.configured
            opacity: enabled ? 1 : 0.45
            onClicked: formState.signIn()
            Accessible.name: page.google ? "Entrar com Google" : "Entrar com a Microsoft"
            contentItem: RowLayout {
                spacing: 6
                GoogleMark { visible: page.google }
                Label {
                    text: page.google ? "Entrar com Google" : "Entrar com a Microsoft"
                    color: Appearance.text
                }
            }
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: signIn.enabled
        onActivated: formState.signIn()
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }

    ProviderHero {
        provider: page.provider
        title: formState.reconnecting ? "Entrar de novo em " + formState.existingName : ConnectParts.connectTitle(page.provider)
        text: (page.google ? "Você escolhe a conta na página de login do Google, no navegador."
                           : "Você escolhe a conta Outlook, Hotmail ou Microsoft 365 na página de login da Microsoft, no navegador.")
              + " O Corvella nunca vê sua senha e guarda só uma autorização revogável, no Chaveiro deste computador."
    }

    ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroll.availableWidth - 48
            x: 24
            enabled: !formState.busy
            spacing: 14
            Item { implicitHeight: 4 }
            FormSection {
                visible: !formState.configured
                RowLayout {
                    spacing: 6
                    Image {
                        source: Symbols.source("exclamationmark.triangle")
                        sourceSize: Qt.size(32, 32)
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                    }
                    Label {
                        objectName: "notConfigured"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: "#e07b00"
                        text: page.google ? "O login Google ainda não foi configurado nesta versão do Corvella."
                                          : "O login da Microsoft ainda não foi configurado nesta versão do Corvella."
                    }
                }
            }
            FormSection {
                header: "Como aparece no Corvella"
                footer: "O nome e a cor marcam as conversas desta conta na caixa."
                AccountLabelFields { form: formState }
            }
        }
    }
    ConnectProgress {
        error: formState.error
        waiting: formState.waitingText
    }
}
