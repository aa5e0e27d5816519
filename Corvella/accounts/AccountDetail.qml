import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One account in the settings: its name, a repair when it needs one, its signature and addresses,
// how it syncs and what is stored here, its servers, the running command and the last failure, and
// its removal.
ScrollView {
    id: detail
    objectName: "accountDetail"
    // Switches and fields follow the appearance as it changes.
    palette.windowText: Appearance.text
    palette.text: Appearance.text
    property alias accountId: state.accountId
    readonly property var photos: AppModel.accountPhotos
    readonly property bool useProviderAvatars: photos ? photos.useProviderAvatars : true
    signal reconnect()
    contentWidth: availableWidth
    clip: true

    AccountDetailState {
        id: state
        objectName: "detailState"
        model: AppModel
    }

    ColumnLayout {
        width: detail.availableWidth - 32
        x: 16
        spacing: 14

        Item { implicitHeight: 2 }

        // The header: avatar (or the photo button), the name field and the address, the logo.
        FormSection {
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                AccountAvatar {
                    objectName: "headerAvatar"
                    visible: detail.useProviderAvatars
                    account: state.account
                    size: 32
                }
                Button {
                    objectName: "headerPhotoButton"
                    visible: !detail.useProviderAvatars
                    flat: true
                    padding: 0
                    implicitWidth: 32
                    implicitHeight: 32
                    background: null
                    contentItem: AccountAvatar { account: state.account; size: 32 }
                    ToolTip.text: "Alterar foto da conta"
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    Accessible.name: "Alterar foto de " + (state.account.name || "")
                    onClicked: photoActions.chooseAction.trigger()
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: photoMenu.popup()
                    }
                    Menu {
                        id: photoMenu
                        MenuItem { action: photoActions.chooseAction }
                        MenuItem { action: photoActions.automaticAction }
                    }
                    AccountPhotoActions { id: photoActions; account: state.account }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    TextField {
                        id: nameField
                        objectName: "accountName"
                        placeholderText: "Nome da conta"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Appearance.text
                        background: null
                        leftPadding: 0
                        Layout.fillWidth: true
                        Component.onCompleted: text = state.account.name || ""
                        onAccepted: text = state.rename(text)
                    }
                    Label {
                        objectName: "accountAddress"
                        text: state.account.address || ""
                        color: Appearance.secondary
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                }
                ProviderLogo {
                    objectName: "headerLogo"
                    visible: !detail.useProviderAvatars
                    provider: state.logoProvider
                    size: 22
                }
            }
        }

        FormSection {
            objectName: "attentionSection"
            visible: state.attention !== "none"
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "attentionText"
                    text: state.attention === "reconnect"
                          ? "O acesso a esta conta expirou. Entre de novo para voltar a receber mensagens."
                          : "A sincronização desta conta parou."
                    color: Appearance.text
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "attentionButton"
                    text: state.attention === "reconnect" ? "Entrar de novo" : "Tentar de novo"
                    onClicked: state.attention === "reconnect" ? detail.reconnect() : state.refresh()
                }
            }
        }

        SignatureEditor { accountId: state.accountId }
        AliasesEditor { accountId: state.accountId }

        FormSection {
            header: "Sincronização"
            footer: "O Corvella guarda neste computador as 100 mensagens mais recentes da caixa de entrada e tudo o que chegar depois, com as respostas de cada conversa. A busca e a leitura sem internet alcançam essas mensagens."
            FormRow {
                title: "Estado"
                SyncStateText {
                    objectName: "syncState"
                    text: state.syncText
                    symbol: state.syncSymbol
                    tint: state.syncTint
                }
            }
            FormRow {
                title: "Neste computador"
                Label { objectName: "coverageLine"; text: state.coverage; color: Appearance.text }
            }
        }

        FormSection {
            objectName: "serverSection"
            header: "Servidor"
            visible: state.hasServer
            FormRow {
                title: "IMAP"
                Label { objectName: "imapLine"; text: state.imapLine; color: Appearance.text }
            }
            FormRow {
                title: "SMTP"
                Label { objectName: "smtpLine"; text: state.smtpLine; color: Appearance.text }
            }
            FormRow {
                objectName: "userRow"
                title: "Usuário"
                visible: state.userLine !== ""
                Label { text: state.userLine; color: Appearance.text }
            }
        }

        RowLayout {
            objectName: "busyRow"
            visible: state.busy
            spacing: 6
            BusyIndicator { implicitWidth: 18; implicitHeight: 18; running: visible }
            Label { objectName: "busyText"; text: state.busyText; color: Appearance.secondary }
        }

        Label {
            objectName: "accountError"
            visible: state.error !== ""
            text: state.error
            color: Theme.red
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        FormSection {
            Button {
                objectName: "removeAccount"
                text: "Remover conta"
                enabled: !state.busy
                palette.buttonText: Theme.red
                onClicked: removal.open()
            }
        }

        Item { implicitHeight: 8 }
    }

    Dialog {
        id: removal
        objectName: "removalDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        title: state.removalTitle
        background: Rectangle {
            color: Appearance.background
            radius: 10
            border.color: Appearance.separator
        }
        contentItem: Label {
            objectName: "removalMessage"
            text: state.removalMessage
            wrapMode: Text.WordWrap
            color: Appearance.text
        }
        footer: DialogButtonBox {
            Button {
                objectName: "removalCancel"
                text: "Cancelar"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "removalConfirm"
                text: "Remover"
                palette.buttonText: Theme.red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: state.remove()
    }
}
