import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The settings link under every sidebar.
Rectangle {
    id: footer
    signal settingsRequested()
    implicitHeight: footerRow.implicitHeight + 20
    color: Appearance.panel
    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Appearance.separator }
    RowLayout {
        id: footerRow
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        ToolButton {
            objectName: "settingsLink"
            Layout.fillWidth: true
            flat: true
            text: "Ajustes"
            icon.source: Symbols.source("gearshape")
            icon.width: 14; icon.height: 14
            display: AbstractButton.TextBesideIcon
            font.pixelSize: 12
            ToolTip.visible: hovered
            ToolTip.text: "Ajustes (Ctrl+,)"
            onClicked: footer.settingsRequested()
            contentItem: RowLayout {
                spacing: 6
                IconImage { source: Symbols.source("gearshape"); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                Label { Layout.fillWidth: true; text: "Ajustes"; color: Appearance.secondary; font.pixelSize: 12 }
            }
        }
        Label { text: "Ctrl+,"; font.pixelSize: 11; color: Qt.rgba(Appearance.secondary.r, Appearance.secondary.g, Appearance.secondary.b, 0.7) }
    }
}
