import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Corvella

// A form's header: the provider's mark on a tile, a title, the explanation and an optional link to
// the provider's account page.
Item {
    id: hero
    property string provider
    property string title
    property string text
    property string link

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        y: 24
        width: Math.min(460, hero.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            Layout.bottomMargin: 4
            DropShadow {
                anchors.fill: tile
                source: tile
                verticalOffset: 1
                radius: 3
                samples: 7
                color: "#0f000000"
            }
            Rectangle {
                id: tile
                anchors.fill: parent
                radius: 14
                color: Appearance.background
                border.color: Appearance.separator
                border.width: 1
                ProviderLogo {
                    anchors.centerIn: parent
                    provider: hero.provider
                    size: 32
                }
            }
        }
        Label {
            objectName: "heroTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: hero.title
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Appearance.text
        }
        Label {
            objectName: "heroText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: hero.text
            font.pixelSize: 12
            color: Appearance.secondary
        }
        Label {
            objectName: "heroLink"
            visible: hero.link !== ""
            Layout.alignment: Qt.AlignHCenter
            text: "<a href=\"link\">Abrir a página da conta</a>"
            textFormat: Text.StyledText
            linkColor: Appearance.accent
            font.pixelSize: 12
            onLinkActivated: ConnectParts.openLink(AppModel, hero.link)
        }
    }
}
