import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The mailing lists and newsletters of every account, one row each with its volume and state, under
// "Assinaturas" and the counts; the failure, loading and empty states over the list.
Item {
    id: view
    objectName: "subscriptionList"
    property SubscriptionStore store: SubscriptionStore { appModel: AppModel }

    // Loaded when first shown and again whenever the number of stored messages changes.
    readonly property int messageCount: AppModel.hasSnapshot ? AppModel.conversationCount : -1
    onMessageCountChanged: store.reload()
    Component.onCompleted: store.reload()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 2
            Label { text: "Assinaturas"; font.pixelSize: 20; font.bold: true }
            Label {
                objectName: "subscriptionsSubtitle"
                text: view.store.subtitle
                color: Appearance.secondary
            }
        }
        ListView {
            id: list
            objectName: "subscriptionRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.store.items
            header: Label {
                width: list.width
                leftPadding: 14
                rightPadding: 14
                bottomPadding: 6
                wrapMode: Text.WordWrap
                text: "Listas e newsletters identificadas nas mensagens guardadas neste computador, separadas por conta."
                font.pixelSize: 11
                color: Appearance.secondary
            }
            delegate: SubscriptionRow {
                required property var modelData
                width: list.width
                item: modelData
                selected: modelData.id === view.store.selectedId
                onClicked: view.store.selectedId = modelData.id
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: view.store.failed
        color: Appearance.background
        ContentUnavailable {
            objectName: "subscriptionsFailed"
            anchors.fill: parent
            title: "Não foi possível ler as assinaturas"
            symbol: "exclamationmark.triangle"
            description: Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; text: "Tente de novo."; color: Appearance.secondary }
        }
    }
    BusyIndicator {
        objectName: "subscriptionsLoading"
        anchors.centerIn: parent
        visible: !view.store.failed && !view.store.loaded
        running: visible
    }
    ContentUnavailable {
        objectName: "subscriptionsEmpty"
        anchors.fill: parent
        visible: !view.store.failed && view.store.loaded && view.store.items.length === 0
        title: "Nenhuma assinatura"
        symbol: "newspaper"
        description: Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; text: "Nenhuma lista ou newsletter nas mensagens guardadas."; color: Appearance.secondary }
    }
}
