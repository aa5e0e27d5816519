import QtQuick
import QtQuick.Controls
import Corvella

// A menu entry with its action's keys at its right edge ("Ctrl+Alt+A"), which the style's entry
// leaves out. Its title is drawn as typed, never as markup, since some titles hold an address.
MenuItem {
    id: entry
    // How a title too long for the widest menu is shortened: an address elides in its middle.
    property int titleElide: Text.ElideRight
    readonly property string keys: entry.action ? MenuLayout.shortcutText(entry.action.shortcut) : ""
    readonly property real arrowPadding: entry.subMenu && entry.arrow ? entry.arrow.width + entry.spacing : 0
    readonly property real indicatorPadding: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0

    contentItem: Item {
        implicitWidth: entry.indicatorPadding + title.implicitWidth
                       + (entry.keys !== "" ? 32 + keysLabel.implicitWidth : 0) + entry.arrowPadding
        implicitHeight: Math.max(title.implicitHeight, keysLabel.implicitHeight)
        Text {
            id: title
            objectName: "plainMenuItemText"
            anchors.left: parent.left
            anchors.leftMargin: entry.indicatorPadding
            anchors.right: keysLabel.left
            anchors.rightMargin: entry.keys !== "" ? 32 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            elide: entry.titleElide
            color: entry.palette.windowText
        }
        Text {
            id: keysLabel
            objectName: "menuEntryKeys"
            anchors.right: parent.right
            anchors.rightMargin: entry.arrowPadding
            anchors.verticalCenter: parent.verticalCenter
            text: entry.keys
            textFormat: Text.PlainText
            font: entry.font
            color: entry.palette.windowText
            opacity: 0.6
        }
    }
}
