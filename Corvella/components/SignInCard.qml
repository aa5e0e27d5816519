import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A message's sign-in code in large type with one button that copies it; green once copied here or
// recorded as copied by the engine.
Item {
    id: root
    property string conversationId
    property string messageId
    readonly property alias card: codeCard
    objectName: "signInCard"
    visible: codeCard.present
    implicitWidth: Math.min(420, row.implicitWidth + 28)
    implicitHeight: row.implicitHeight + 24

    SignInCardModel {
        id: codeCard
        appModel: AppModel
        conversationId: root.conversationId
        messageId: root.messageId
    }

    // A light shadow under the card.
    Rectangle { anchors.fill: face; anchors.topMargin: 2; anchors.bottomMargin: -2; radius: 16; color: Qt.rgba(0, 0, 0, 0.06) }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: Appearance.panel
        border.color: Appearance.separator
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 34; Layout.preferredHeight: 34
                radius: 9
                color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.15)
                Image {
                    anchors.centerIn: parent
                    source: Symbols.source("lock.fill")
                    sourceSize: Qt.size(36, 36)
                    width: 18; height: 18
                }
            }
            ColumnLayout {
                spacing: 0
                Label { text: "Código de acesso"; font.pixelSize: 11; color: Appearance.secondary }
                TextEdit {
                    objectName: "signInCode"
                    text: codeCard.code
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: Appearance.text
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            Button {
                objectName: "signInCopy"
                readonly property color tint: codeCard.copied ? "#2E9E4F" : Appearance.accent
                text: codeCard.copied ? "Copiado" : "Copiar"
                icon.source: Symbols.source(codeCard.copied ? "checkmark" : "doc.on.doc")
                icon.width: 14; icon.height: 14
                icon.color: "white"
                ToolTip.visible: hovered
                ToolTip.text: codeCard.copied ? "Copiado. Clique para copiar de novo" : "Copiar o código"
                Accessible.description: ToolTip.text
                palette.buttonText: "white"
                background: Rectangle { radius: 6; color: parent.down ? Qt.darker(parent.tint, 1.15) : parent.tint }
                onClicked: codeCard.copy()
            }
        }
    }
}
