import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The settings window: 640 wide, at least 420 high, its height free.
Window {
    id: settingsWindow
    objectName: "settings"
    width: 640
    minimumWidth: 640
    maximumWidth: 640
    height: 480
    minimumHeight: 420
    title: "Ajustes"
    color: Appearance.background
    Component.onCompleted: Appearance.follow(settingsWindow)
    SettingsView {
        anchors.fill: parent
        onAddressRequested: address => Shell.openAddress(address)
    }
}
