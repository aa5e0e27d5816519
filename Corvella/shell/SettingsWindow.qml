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
    FocusRing {}
    // Closed with the keys this desktop's windows close with: Ctrl+W, and Esc when nothing inside
    // (an open list or menu, which closes first) takes it.
    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: settingsWindow.close()
    }
    // A control that held the focus and went away (a rule's menu button, removed with its rule)
    // leaves the focus on nothing inside: it comes back to the view, where Esc closes the window.
    onActiveFocusItemChanged: {
        if (visible && (!activeFocusItem || activeFocusItem === contentItem))
            settingsView.forceActiveFocus()
    }
    SettingsView {
        id: settingsView
        objectName: "settingsView"
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: settingsWindow.close()
        onAddressRequested: address => Shell.openAddress(address)
    }
}
