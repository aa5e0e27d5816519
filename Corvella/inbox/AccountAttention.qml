import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Above the conversation list: the accounts whose sync stopped, each with its repair, and the last
// failed "Tentar de novo". Takes no space when there is nothing to show.
Item {
    id: banner
    objectName: "accountAttention"
    // Opens the reconnection of an account; the host connects it.
    signal reconnect(string accountId)
    visible: !attention.empty
    implicitHeight: visible ? column.implicitHeight + 20 : 0

    AccountAttentionState {
        id: attention
        objectName: "attentionState"
        model: AppModel
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.orange
        opacity: 0.1
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6
        Repeater {
            model: attention.entries
            RowLayout {
                required property var modelData
                objectName: "attentionRow_" + modelData.account.id
                spacing: 8
                Layout.fillWidth: true
                AccountMark { account: modelData.account; isSelected: false }
                Label { text: modelData.stateText; font.pixelSize: 11; color: Appearance.secondary }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "attentionRepair"
                    text: modelData.buttonText
                    font.pixelSize: 11
                    enabled: !attention.busy
                    onClicked: modelData.state === "reconnect" ? banner.reconnect(modelData.account.id)
                                                               : attention.retry(modelData.account.id)
                }
            }
        }
        Label {
            objectName: "attentionError"
            visible: attention.error !== ""
            text: attention.error
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.red
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}
