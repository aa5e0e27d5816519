import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The support tab: the version, the contact and help links, the diagnostics for a support request,
// and the usage metrics choice.
ScrollView {
    id: pane
    objectName: "supportSettings"
    // Switches and fields follow the appearance as it changes.
    palette.windowText: Appearance.text
    palette.text: Appearance.text
    contentWidth: availableWidth
    // The shell opens links and the privacy page.
    signal addressRequested(string address)

    SupportSettingsState {
        id: support
        objectName: "supportState"
        model: AppModel
    }

    ColumnLayout {
        width: pane.availableWidth - 40
        x: 20
        spacing: 14
        Item { implicitHeight: 6 }
        FormSection {
            FormRow {
                title: "Versão do Corvella"
                titleWidth: 180
                Label { objectName: "versionText"; text: support.versionText; color: Appearance.secondary }
            }
        }
        FormSection {
            header: "Precisa de ajuda?"
            footer: "O contato abre seu aplicativo de e-mail para você escrever, revisar e enviar. Se não abrir, copie o endereço acima e use seu webmail."
            Button {
                objectName: "contactLink"
                text: "Falar com o suporte"
                flat: true
                enabled: support.contactAvailable
                // A flat button draws its title in the window text colour, which the pane sets for
                // every state: a link out of reach has to be greyed by hand.
                palette.windowText: enabled ? Appearance.accent : Appearance.secondary
                palette.buttonText: enabled ? Appearance.accent : Appearance.secondary
                onClicked: pane.addressRequested(support.contactAddress)
            }
            TextEdit {
                objectName: "supportAddress"
                visible: support.supportAddress !== ""
                text: support.supportAddress
                readOnly: true
                selectByMouse: true
                color: Appearance.secondary
            }
            Button {
                objectName: "helpLink"
                text: "Central de ajuda"
                flat: true
                enabled: support.helpAvailable
                palette.windowText: enabled ? Appearance.accent : Appearance.secondary
                palette.buttonText: enabled ? Appearance.accent : Appearance.secondary
                onClicked: pane.addressRequested(support.helpAddress)
            }
        }
        FormSection {
            header: "Suporte"
            footer: "Versões, sistema e contagens. Sem endereços, assuntos, textos nem senhas. Cole na mensagem ao suporte se precisar relatar um problema; este diagnóstico só sai do computador se você compartilhar."
            Button {
                objectName: "copyDiagnostics"
                text: support.copied ? "Diagnóstico copiado" : "Copiar diagnóstico"
                onClicked: support.copyDiagnostics()
            }
        }
        FormSection {
            header: "Melhorar o Corvella"
            visible: AppModel.metrics !== null && AppModel.metrics.available
            MetricsChoice {
                Layout.fillWidth: true
                onPrivacyRequested: address => pane.addressRequested(address)
            }
        }
        Item { implicitHeight: 8 }
    }
}
