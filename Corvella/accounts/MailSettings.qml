import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The mail tab: the undo delay, the editor, snooze sharing, the account avatars and photo sources,
// the saved PDF passwords, the reply templates, the blocked senders and remote images.
ScrollView {
    id: pane
    objectName: "mailSettings"
    // Switches and fields follow the appearance as it changes.
    palette.windowText: Appearance.text
    palette.text: Appearance.text
    contentWidth: availableWidth

    MailSettingsState {
        id: mail
        objectName: "mailState"
        model: AppModel
    }

    ColumnLayout {
        width: pane.availableWidth - 40
        x: 20
        spacing: 14
        Item { implicitHeight: 6 }

        FormSection {
            footer: "Depois de clicar em Enviar, a mensagem espera esse tempo antes de sair. Desfazer (Ctrl+Z) devolve o texto e os anexos ao compositor. Envios automáticos das tarefas saem na hora."
            FormRow {
                title: "Desfazer envio"
                titleWidth: 200
                ComboBox {
                    objectName: "sendDelay"
                    Layout.fillWidth: true
                    textRole: "label"
                    valueRole: "seconds"
                    model: mail.delayOptions
                    // The model's value, whatever was picked: a refused change shows the old one again.
                    function shown() {
                        for (let i = 0; i < mail.delayOptions.length; ++i)
                            if (mail.delayOptions[i].seconds === mail.sendDelay)
                                return i
                        return -1
                    }
                    currentIndex: shown()
                    onActivated: index => {
                        mail.chooseSendDelay(mail.delayOptions[index].seconds)
                        currentIndex = Qt.binding(shown)
                    }
                }
            }
        }
        FormSection {
            footer: "No visual, o texto aparece formatado enquanto você escreve. Nas marcações, a formatação fica escrita no texto, com “Ver como vai ficar”. O e-mail sai igual nos dois."
            SettingChoice {
                objectName: "editorChoice"
                title: "Editor de texto"
                key: "compose.visual"
                fallback: true
                options: [{ label: "Visual", value: true }, { label: "Marcações (**negrito**, - lista)", value: false }]
            }
        }
        FormSection {
            footer: "Guarda as conversas adiadas numa pasta “Corvella” do próprio e-mail (no Gmail, um marcador), que outro computador com o Corvella lê. Nada passa por servidor do Corvella. Desligado, o adiamento vale só neste computador."
            Switch {
                objectName: "snoozeSync"
                text: "Adiadas valem em todos os computadores"
                checked: mail.snoozeSync
                onToggled: {
                    mail.chooseSnoozeSync(checked)
                    checked = Qt.binding(() => mail.snoozeSync)
                }
            }
        }
        FormSection {
            objectName: "avatarSection"
            header: "Avatares das contas"
            footer: avatars.value ? "O logo identifica o provedor e o ponto colorido diferencia suas contas. Sem logo disponível, aparecem as iniciais. Os logos ficam no app e funcionam sem internet. Suas fotos escolhidas continuam salvas."
                                  : "Usa os Contatos, incluindo seu cartão pessoal, depois o Gravatar e o logo da empresa. Uma foto escolhida por você sempre tem prioridade. Para escolher, clique no avatar nos Ajustes da conta ou abra o menu da conta na lateral."
            SettingChoice {
                id: avatars
                objectName: "avatarChoice"
                title: "Mostrar nas contas"
                key: "accounts.avatars.provider"
                fallback: true
                options: [{ label: "Logo do provedor", value: true }, { label: "Fotos", value: false }]
            }
            SettingSwitch {
                id: automatic
                objectName: "accountPhotos"
                visible: !avatars.value
                text: "Buscar foto automática das minhas contas"
                key: "photos.accounts.automatic"
            }
            SettingSwitch {
                objectName: "accountGravatar"
                visible: !avatars.value
                enabled: automatic.checked
                text: "Consultar Gravatar para minhas contas"
                key: "photos.accounts.gravatar"
            }
        }
        FormSection {
            header: "Fontes das fotos"
            footer: "Contatos e fotos escolhidas ficam neste computador. Ao consultar o Gravatar, ele recebe um identificador SHA-256 do e-mail e seu IP; nenhuma senha ou mensagem. Para marcas, o app consulta o site da empresa. As imagens ficam em cache neste computador. A consulta de remetentes ao Gravatar começa desligada. Sem foto disponível, aparecem as iniciais."
            SettingSwitch { objectName: "contactPhotos"; text: "Fotos dos Contatos"; key: "photos.contacts" }
            SettingSwitch { objectName: "brandIcons"; text: "Ícones das marcas"; key: "photos.brands" }
            SettingSwitch {
                objectName: "senderGravatar"
                text: "Consultar Gravatar para remetentes"
                key: "photos.senders.gravatar"
                fallback: false
            }
        }
        PDFPasswordsSection { Layout.fillWidth: true }
        TemplatesSection {}
        BlockedSendersSection { Layout.fillWidth: true }
        FormSection {
            footer: "Pixels de rastreamento e parâmetros de campanha saem sempre. Bloquear evita qualquer busca na internet ao abrir um e-mail."
            SettingChoice {
                objectName: "imagesChoice"
                title: "Imagens nos e-mails"
                key: "mail.images"
                fallback: true
                options: [{ label: "Mostrar, sem rastreadores", value: true }, { label: "Bloquear imagens remotas", value: false }]
            }
        }
        Item { implicitHeight: 8 }
    }
}
