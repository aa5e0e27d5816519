import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The middle of the Gmail app-password form: check the address, create the app password in the
// Google account, paste it. `form` owns the address and the password.
ColumnLayout {
    id: steps
    required property var form
    Layout.fillWidth: true
    spacing: 14

    FormSection {
        header: "1. Confira seu e-mail"
        footer: "Esta opção é para Gmail e contas Google Workspace. Outros provedores entram por “Outro e-mail”."
        FormRow {
            title: "E-mail"
            TextField {
                objectName: "addressField"
                Layout.fillWidth: true
                text: steps.form.address
                placeholderText: "voce@gmail.com"
                enabled: !steps.form.reconnecting
                Accessible.name: "E-mail"
                onTextEdited: steps.form.address = text
            }
        }
    }
    FormSection {
        header: "2. Crie a senha no Google"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "gmailHint"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: ConnectParts.gmailHint(steps.form.address)
                font.pixelSize: 12
                color: Appearance.text
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                linkColor: Appearance.accent
                text: "A <a href=\"twoStepHelp\">verificação em duas etapas</a> precisa estar <b>ativada</b> nesta conta."
                font.pixelSize: 12
                color: Appearance.text
                onLinkActivated: ConnectParts.openLink(AppModel, ConnectParts.googleLink("twoStepHelp"))
            }
            Button {
                objectName: "createAppPassword"
                text: "Criar senha de app no Google"
                onClicked: ConnectParts.openLink(AppModel, ConnectParts.googleLink("appPasswords"))
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "No campo “Nome do app”, escreva Corvella e clique em Criar. Depois, copie a senha que o Google mostrar."
                font.pixelSize: 12
                color: Appearance.secondary
            }
        }
        DisclosureGroup {
            objectName: "missingOption"
            title: "Não aparece a opção de criar senha?"
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Se as duas etapas já estão ativas, confira a conta selecionada no Google. Contas de empresas ou escolas, com Proteção Avançada ou com duas etapas apenas por chaves de segurança podem não oferecer senhas de app."
                font.pixelSize: 12
                color: Appearance.secondary
            }
            Label {
                text: "<a href=\"help\">Ver as instruções do Google</a>"
                textFormat: Text.StyledText
                linkColor: Appearance.accent
                font.pixelSize: 12
                onLinkActivated: ConnectParts.openLink(AppModel, ConnectParts.googleLink("appPasswordHelp"))
            }
        }
    }
    FormSection {
        header: "3. Cole a senha e clique em Conectar"
        footer: "Use a senha de app, não a senha normal do Gmail. Espaços entre os grupos são aceitos. A senha fica salva no Chaveiro deste computador."
        FormRow {
            title: "Senha de app"
            TextField {
                objectName: "passwordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                text: steps.form.password
                placeholderText: "Cole os 16 caracteres"
                Accessible.name: "Senha de app"
                onTextEdited: steps.form.password = text
            }
        }
    }
}
