import QtQuick
import QtQuick.Controls
import Corvella

// A tab of a choice between a few modes: the chosen one filled with the accent, the others plain
// text. The Basic style draws the chosen tab in the window's colour and the others grey, which
// reads the other way round.
TabButton {
    id: tab
    width: implicitWidth
    contentItem: Label {
        text: tab.text
        font: tab.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: tab.checked ? "white" : Appearance.text
        opacity: tab.enabled ? 1 : 0.5
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: tab.checked ? Appearance.accent : "transparent"
        border.width: tab.checked ? 0 : 1
        border.color: Appearance.separator
    }
}
