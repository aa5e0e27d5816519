import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The first run: what Corvella is for in two sentences and the providers; a click opens the connect
// sheet on that provider's form.
Item {
    id: welcome
    objectName: "welcomeView"
    // The shown sheet's target; empty while none is shown.
    property string connect: ""

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, Math.max(grid.implicitWidth, 460))
        spacing: 22

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            ApplicationIcon {
                id: appIcon
                anchors.fill: parent
                visible: available
            }
            Image {
                visible: !appIcon.available
                anchors.fill: parent
                source: Symbols.source("envelope")
                sourceSize: Qt.size(192, 192)
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            Label {
                objectName: "welcomeTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "Seu e-mail sabe de quem é a vez"
                font.pixelSize: 26
                font.weight: Font.DemiBold
                color: Appearance.text
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(460, welcome.width - 80)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Todas as contas numa caixa só. A classificação por IA ajuda a separar o que precisa de você dos retornos que está aguardando. Confira a origem e ajuste quando precisar."
                font.pixelSize: 15
                color: Appearance.secondary
            }
        }
        ProviderGrid {
            id: grid
            objectName: "welcomeGrid"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            onChoose: provider => welcome.connect = provider
        }
        LockNote { Layout.alignment: Qt.AlignHCenter }
    }

    ConnectSheet {
        target: welcome.connect !== "" ? welcome.connect : "choose"
        visible: welcome.connect !== ""
        onClosed: welcome.connect = ""
    }
}
