import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The settings pane's list of blocked senders, each with "Desbloquear"; loaded when it comes on
// screen and redrawn whenever the model's list changes.
ColumnLayout {
    id: section
    objectName: "blockedSendersSection"
    spacing: 8
    Component.onCompleted: AppModel.reloadBlockedSenders()
    Label { text: "Remetentes bloqueados"; font.bold: true; font.pixelSize: 13; color: Appearance.text }
    Label {
        objectName: "nobodyBlocked"
        visible: AppModel.blockedSenders.length === 0
        text: "Ninguém bloqueado."
        color: Appearance.secondary
        font.pixelSize: 13
    }
    Repeater {
        model: AppModel.blockedSenders
        RowLayout {
            required property string modelData
            objectName: "blockedRow"
            Layout.fillWidth: true
            Label { Layout.fillWidth: true; text: modelData; textFormat: Text.PlainText; elide: Text.ElideMiddle
                    color: Appearance.text; font.pixelSize: 13 }
            Button { text: "Desbloquear"; onClicked: AppModel.unblock(modelData) }
        }
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "O que chegar de um endereço bloqueado vai direto para a Lixeira, em todas as contas. Bloqueie pela conversa, na barra ou no clique direito."
        color: Appearance.secondary
        font.pixelSize: 11
    }
}
