import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The connect sheet's page for every provider that signs in with an address and a password: the
// fields, the servers for any other provider, Zoho's type and region, the name and colour, and the
// engine's progress or failure under it all.
ColumnLayout {
    id: page
    property string provider: "imap"
    property string existingId
    property bool hasBack: false
    signal back()
    signal close()
    signal done()
    readonly property alias form: formState
    spacing: 0

    PasswordFormState {
        id: formState
        objectName: "passwordForm"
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
            objectName: "connectButton"
            text: formState.reconnecting ? "Entrar de novo" : "Conectar"
            highlighted: true
            enabled: formState.canSubmit
            // The sheet's own palette holds one colour for every state: a disabled button fades.
            opacity: enabled ? 1 : 0.45
            onClicked: formState.submit()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: formState.canSubmit
        onActivated: formState.submit()
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }

    RowLayout {
        visible: page.provider === "gmail_password"
        Layout.fillWidth: true
        Layout.margins: 16
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 12
        ProviderLogo { provider: page.provider; size: 32 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "gmailTitle"
                Layout.fillWidth: true
                text: formState.reconnecting ? "Reconectar " + formState.existingName : "Conectar seu Gmail"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: Appearance.text
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Use seu e-mail e uma senha de app criada no Google."
                font.pixelSize: 12
                color: Appearance.secondary
            }
        }
    }
    ProviderHero {
        visible: page.provider !== "gmail_password"
        provider: page.provider
        title: formState.reconnecting ? "Entrar de novo em " + formState.existingName : ConnectParts.connectTitle(page.provider)
        text: ConnectParts.helpText(page.provider)
        link: ConnectParts.helpLink(page.provider)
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
            GmailPasswordFields {
                visible: page.provider === "gmail_password"
                form: formState
            }
            FormSection {
                visible: page.provider !== "gmail_password"
                header: "Conta"
                footer: "O Corvella confere o acesso ao receber e ao enviar antes de guardar a conta, sem enviar nada. A senha fica no Chaveiro deste computador, não passa pelos servidores do Corvella e pode ser revogada a qualquer momento na sua conta."
                FormRow {
                    title: "E-mail"
                    TextField {
                        objectName: "addressField"
                        Layout.fillWidth: true
                        text: formState.address
                        placeholderText: "voce@exemplo.com.br"
                        enabled: !formState.reconnecting
                        Accessible.name: "E-mail"
                        onTextEdited: formState.address = text
                    }
                }
                FormRow {
                    title: page.provider === "imap" ? "Senha" : "Senha de app"
                    TextField {
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        text: formState.password
                        Accessible.name: page.provider === "imap" ? "Senha" : "Senha de app"
                        onTextEdited: formState.password = text
                    }
                }
                FormRow {
                    visible: page.provider === "imap"
                    title: "Usuário"
                    TextField {
                        objectName: "usernameField"
                        Layout.fillWidth: true
                        text: formState.username
                        placeholderText: formState.address !== "" ? formState.address : "O próprio e-mail"
                        Accessible.name: "Usuário"
                        onTextEdited: formState.username = text
                    }
                }
            }
            FormSection {
                visible: page.provider === "zoho"
                header: "Conta Zoho"
                FormRow {
                    title: "Tipo"
                    ComboBox {
                        objectName: "zohoType"
                        Layout.fillWidth: true
                        model: ["Pessoal (@zoho.com, @zohomail.com)", "Organização, com domínio próprio"]
                        currentIndex: formState.zohoPro ? 1 : 0
                        onActivated: index => formState.zohoPro = index === 1
                    }
                }
                FormRow {
                    title: "Região"
                    ComboBox {
                        objectName: "zohoRegion"
                        Layout.fillWidth: true
                        model: ConnectParts.zohoRegions.map(code => "zoho." + code)
                        currentIndex: ConnectParts.zohoRegions.indexOf(formState.zohoRegion)
                        onActivated: index => formState.zohoRegion = ConnectParts.zohoRegions[index]
                    }
                }
            }
            ServerFields {
                visible: page.provider === "imap"
                form: formState
            }
            FormSection {
                visible: page.provider === "gmail_password"
                DisclosureGroup {
                    objectName: "nameAndColour"
                    title: "Nome e cor (opcional)"
                    AccountLabelFields { form: formState }
                }
            }
            FormSection {
                visible: page.provider !== "gmail_password"
                header: "Como aparece no Corvella"
                footer: "O nome e a cor marcam as conversas desta conta na caixa."
                AccountLabelFields { form: formState }
            }
            Item { implicitHeight: 8 }
        }
    }
    ConnectProgress {
        error: formState.error
        waiting: formState.waitingText
    }
}
