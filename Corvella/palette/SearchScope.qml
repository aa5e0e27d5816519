pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// What the local search covers, and Gmail's own web search for the accounts in scope.
Rectangle {
    id: scope
    property PaletteModel palette
    implicitHeight: column.implicitHeight + 16
    color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.03)
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 4
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: Appearance.secondary
            text: "A busca procura neste computador, inclusive sem internet: a Caixa e o último ano de Arquivo e Enviados. Para o que é mais antigo ou está em outras pastas, use “Buscar em todas as pastas”."
        }
        RowLayout {
            visible: scope.palette && scope.palette.gmailButtons.length > 0
            Repeater {
                model: scope.palette ? scope.palette.gmailButtons : []
                Label {
                    id: gmailButton
                    required property var modelData
                    objectName: "gmailButton"
                    text: modelData.label
                    font.pixelSize: 11
                    font.underline: gmailArea.containsMouse
                    color: Appearance.accent
                    MouseArea {
                        id: gmailArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: scope.palette.openGmailSearch(gmailButton.modelData.accountId)
                    }
                }
            }
        }
    }
}
