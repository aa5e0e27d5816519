import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The settings' accounts tab: the accounts on the left, the selected one's detail on the right, and
// the connection sheet for adding an account or signing in again.
Item {
    id: pane
    objectName: "accountsSettings"
    // The connection sheet's target while it is shown ("choose", "reconnect:<id>"), else empty.
    property string connect: ""
    property alias selection: list.selection
    implicitWidth: 640
    implicitHeight: 440

    AccountsListState {
        id: list
        objectName: "accountsList"
        model: AppModel
    }
    Component.onCompleted: list.shown()
    onVisibleChanged: if (visible) list.shown()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 210
            Layout.minimumWidth: 210
            Layout.maximumWidth: 210
            Layout.fillHeight: true
            spacing: 0
            ListView {
                id: accountList
                objectName: "accountRows"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 8
                clip: true
                spacing: 2
                model: list.accounts
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "accountRow_" + modelData.id
                    width: ListView.view.width
                    highlighted: modelData.id === list.selection
                    onClicked: list.selection = modelData.id
                    background: Rectangle {
                        radius: 6
                        color: parent.highlighted ? Appearance.accent : "transparent"
                        opacity: parent.highlighted ? 0.25 : 1
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        AccountAvatar { account: modelData; size: 24 }
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            Label {
                                objectName: "accountRowName"
                                text: modelData.name
                                color: Appearance.text
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "accountRowProvider"
                                text: modelData.providerLabel
                                font.pixelSize: 11
                                color: Appearance.secondary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 4
                ToolButton {
                    objectName: "addAccountButton"
                    flat: true
                    icon.source: Symbols.source("plus")
                    icon.width: 14
                    icon.height: 14
                    icon.color: Appearance.text
                    ToolTip.text: "Adicionar conta…"
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    onClicked: pane.connect = "choose"
                }
                Item { Layout.fillWidth: true }
            }
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Appearance.separator }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ContentUnavailable {
                objectName: "chooseAccount"
                anchors.fill: parent
                visible: !list.selectionFound
                title: "Escolha uma conta"
                symbol: "at"
            }
            // Built afresh for every selected account, so its name field and message start over.
            Loader {
                id: detail
                anchors.fill: parent
                active: list.selectionFound
                sourceComponent: Component {
                    AccountDetail {
                        accountId: list.selection
                        onReconnect: pane.connect = "reconnect:" + accountId
                    }
                }
            }
            Connections {
                target: list
                function onSelectionChanged() {
                    detail.active = false
                    detail.active = Qt.binding(() => list.selectionFound)
                }
            }
        }
    }

    // Made while a target is set, so each opening starts afresh.
    Loader {
        active: pane.connect !== ""
        sourceComponent: Component {
            ConnectSheet {
                objectName: "accountsConnectSheet"
                parent: Overlay.overlay
                target: pane.connect
                visible: true
                onClosed: Qt.callLater(() => pane.connect = "")
            }
        }
    }
}
