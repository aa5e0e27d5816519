import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One list in detail: its volume and history note, its recent messages, the two choices about it and
// the way out it offers, with the confirmation before an unsubscribe request.
ScrollView {
    id: view
    objectName: "subscriptionDetail"
    property SubscriptionStore store
    property string subscriptionId: store ? store.selectedId : ""
    // Read again each time the store's list changes, so the stored state always shows.
    readonly property var item: store && (store.items, store.working, subscriptionId !== "") ? store.detail(subscriptionId) : ({})
    contentWidth: availableWidth
    clip: true
    onSubscriptionIdChanged: confirm.close()

    component Section: GroupBox {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
    }
    component Hint: Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: 11
        color: Appearance.secondary
    }

    ColumnLayout {
        width: view.availableWidth
        spacing: 12

        Section {
            Layout.topMargin: 16
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8
                RowLayout {
                    spacing: 12
                    Avatar { name: view.item.name || ""; size: 42 }
                    ColumnLayout {
                        spacing: 2
                        Label {
                            objectName: "detailName"
                            text: view.item.name || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                        }
                        RowLayout {
                            spacing: 6
                            Label { text: view.item.address || ""; color: Appearance.secondary; textFormat: Text.PlainText }
                            AccountMark { name: view.item.accountName || "" }
                        }
                    }
                }
                RowLayout {
                    Label { text: "Últimos 30 dias"; Layout.fillWidth: true }
                    Label { text: view.item.last30Days || ""; color: Appearance.secondary }
                }
                RowLayout {
                    Label { text: "Guardadas"; Layout.fillWidth: true }
                    Label { objectName: "detailStored"; text: view.item.stored || ""; color: Appearance.secondary }
                }
                Hint { objectName: "volumeNote"; text: view.item.volumeNote || "" }
                Hint { visible: (view.item.listLine || "") !== ""; text: view.item.listLine || "" }
            }
        }

        Section {
            title: "Mensagens recentes"
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: view.item.threads || []
                    ItemDelegate {
                        required property var modelData
                        Layout.fillWidth: true
                        onClicked: view.store.openThread(view.item.accountId, modelData.threadId)
                        contentItem: RowLayout {
                            Label { Layout.fillWidth: true; text: modelData.subject; elide: Text.ElideRight; textFormat: Text.PlainText }
                            Label { text: modelData.when; color: Appearance.secondary }
                        }
                    }
                }
            }
        }

        Section {
            title: "No Corvella"
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8
                RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Tirar da Caixa" }
                        Hint { text: "As mensagens ficam guardadas, aparecem aqui e na busca. Nada muda na conta nem no remetente." }
                    }
                    Switch {
                        objectName: "organizedSwitch"
                        checked: view.item.organized === true
                        onToggled: {
                            view.store.setOrganized(view.subscriptionId, checked)
                            checked = Qt.binding(() => view.item.organized === true)
                        }
                    }
                }
                RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Não é newsletter" }
                        Hint { text: "Mensagens desta inscrição voltam a pedir resposta em Sua vez." }
                    }
                    Switch {
                        objectName: "notNewsletterSwitch"
                        checked: view.item.notNewsletter === true
                        onToggled: {
                            view.store.setNotNewsletter(view.subscriptionId, checked)
                            checked = Qt.binding(() => view.item.notNewsletter === true)
                        }
                    }
                }
            }
        }

        Section {
            title: "Cancelar inscrição"
            Layout.bottomMargin: 16
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8
                Label {
                    objectName: "unsubscribeStatus"
                    visible: (view.item.status || "") !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: view.item.status || ""
                    color: view.item.statusFailed ? "#D0312D" : Appearance.secondary
                }
                Hint {
                    visible: view.item.requested === true
                    text: "Pode levar alguns dias para as mensagens pararem. As antigas continuam guardadas."
                }
                Hint { objectName: "offerHint"; text: view.item.offerHint || "" }
                Button {
                    objectName: "unsubscribeButton"
                    visible: view.item.offer === "oneClick" || view.item.offer === "mailto"
                    text: view.item.unsubscribeLabel || ""
                    enabled: view.item.working !== true
                    onClicked: confirm.open()
                }
                Button {
                    objectName: "openPageButton"
                    visible: view.item.offer === "page"
                    text: "Abrir página de descadastro"
                    onClicked: view.store.openPage(view.subscriptionId)
                }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "unsubscribeConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        title: view.item.confirmTitle || ""
        contentItem: Label {
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: view.item.confirmMessage || ""
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmUnsubscribe"
                text: "Cancelar inscrição"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button { text: "Manter"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        onAccepted: view.store.confirmUnsubscribe(view.subscriptionId)
    }
}
