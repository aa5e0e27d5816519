import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The notification tab: which new mail is announced, how turn alerts and sign-in codes appear, the
// unread count on the launcher icon, and the engine's sign-in code preferences.
ScrollView {
    id: pane
    objectName: "notifySettings"
    // Switches and fields follow the appearance as it changes.
    palette.windowText: Appearance.text
    palette.text: Appearance.text
    contentWidth: availableWidth
    Component.onCompleted: notify.loadSignIn()
    onVisibleChanged: if (visible) notify.loadSignIn()

    NotifySettingsState {
        id: notify
        objectName: "notifyState"
        model: AppModel
    }

    readonly property var presentations: [{ label: "Cartão no topo da tela", value: "floating" },
                                          { label: "Notificação do sistema", value: "system" }]

    ColumnLayout {
        width: pane.availableWidth - 40
        x: 20
        spacing: 14
        Item { implicitHeight: 6 }
        FormSection {
            footer: "O cartão desce do topo da tela e expande ao passar o mouse. Por padrão, fica até você dispensar; também sai quando a pendência deixa de valer ou ao bloquear/suspender o computador. Nos modos com tempo, a contagem pausa durante a interação. Cartões próprios não seguem o modo Não perturbe; escolha Notificação do sistema para respeitá-lo. Lembrar em 15 minutos agenda um aviso do sistema. O Corvella precisa estar em execução para mostrar novos cartões."
            SettingChoice {
                objectName: "notifyChoice"
                title: "Notificar mensagens novas"
                key: "notify"
                fallback: "yourTurn"
                options: [{ label: "Só as de Sua vez", value: "yourTurn" }, { label: "Todas", value: "all" },
                          { label: "Não notificar", value: "off" }]
            }
            SettingChoice {
                id: turnPresentation
                objectName: "turnPresentation"
                title: "Avisos de Sua vez"
                key: "yourTurn.presentation"
                fallback: "floating"
                options: pane.presentations
            }
            SettingChoice {
                objectName: "turnDuration"
                visible: turnPresentation.value === "floating"
                title: "Manter cartão na tela"
                key: "yourTurn.cardDuration"
                fallback: "manual"
                options: [{ label: "Até eu dispensar", value: "manual" }, { label: "30 segundos", value: "seconds30" },
                          { label: "1 minuto", value: "minute1" }]
            }
            Button {
                objectName: "previewCard"
                text: "Prévia do cartão no topo"
                onClicked: notify.preview()
            }
            Button {
                objectName: "openSystemNotifications"
                visible: notify.canOpenSystemSettings
                text: "Abrir notificações do sistema"
                onClicked: notify.openSystemSettings()
            }
            SettingSwitch {
                objectName: "dockBadge"
                text: "Número de não lidas no ícone do lançador"
                key: "dock.badge"
            }
        }
        FormSection {
            objectName: "signInSection"
            visible: notify.hasSignIn
            header: "Códigos de acesso"
            footer: "Cada código tem seu botão Copiar, com remetente e conta. No cartão do topo, eles ficam disponíveis até você dispensar ou bloquear/suspender o computador; abra a lista para escolher entre vários. A cópia automática é opcional e substitui o que estiver na área de transferência. O e-mail só é arquivado 15 minutos depois de copiar. Cartões próprios não seguem o modo Não perturbe; para respeitá-lo, escolha Notificação do sistema."
            SettingChoice {
                objectName: "codePresentation"
                title: "Mostrar códigos em"
                key: "signin.presentation"
                fallback: "floating"
                options: pane.presentations
            }
            Switch {
                objectName: "copyCode"
                text: "Copiar o código assim que chegar"
                checked: notify.copyCode
                onToggled: {
                    notify.setSignIn("copy", checked)
                    checked = Qt.binding(() => notify.copyCode)
                }
            }
            Switch {
                objectName: "archiveCode"
                text: "Arquivar o e-mail depois de usado"
                checked: notify.archiveCode
                onToggled: {
                    notify.setSignIn("archive", checked)
                    checked = Qt.binding(() => notify.archiveCode)
                }
            }
        }
        Item { implicitHeight: 8 }
    }
}
