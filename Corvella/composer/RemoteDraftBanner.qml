import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A draft of this conversation begun on another device: when, its first lines, and the choice to
// continue it here or leave it. The banner changes nothing itself; the composer acts on its signals.
Rectangle {
    id: banner
    property string heading
    property string preview
    signal continueClicked
    signal ignoreClicked

    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.08)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        // The symbol in the accent colour; a button only for its tinted icon, it takes no input.
        ToolButton {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignTop
            padding: 0
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            background: null
            icon.source: Symbols.source("iphone.and.arrow.forward")
            icon.color: Appearance.accent
            icon.width: 20
            icon.height: 20
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Label {
                objectName: "remoteDraftHeading"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: banner.heading
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Appearance.text
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "remoteDraftPreview"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: banner.preview
                font.pixelSize: 12
                color: Appearance.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Item { Layout.minimumWidth: 6; Layout.preferredWidth: 6 }
        Button {
            objectName: "remoteDraftContinue"
            Layout.alignment: Qt.AlignTop
            text: "Continuar aqui"
            font.pixelSize: 12
            onClicked: banner.continueClicked()
        }
        Button {
            objectName: "remoteDraftIgnore"
            Layout.alignment: Qt.AlignTop
            text: "Ignorar"
            flat: true
            font.pixelSize: 12
            onClicked: banner.ignoreClicked()
        }
    }
}
