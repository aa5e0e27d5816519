import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The settings window; its panes come with the settings feature.
Window {
    objectName: "settings"
    width: 560
    height: 420
    title: "Ajustes"
    color: Appearance.background
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        Label { text: "Aparência"; font.bold: true; color: Appearance.text }
        AppearancePicker {
            Layout.fillWidth: true
            selection: Appearance.choice === "" ? "system" : Appearance.choice
            onSelectionChanged: if (selection !== Appearance.choice) Appearance.choice = selection
        }
        Label {
            text: "Melhorar o Corvella"
            font.bold: true
            color: Appearance.text
            visible: metricsChoice.visible
            Layout.topMargin: 8
        }
        MetricsChoice {
            id: metricsChoice
            Layout.fillWidth: true
            onPrivacyRequested: address => Shell.openAddress(address)
        }
        SettingsView { Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
