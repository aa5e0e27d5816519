pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// What was chosen for sending later and for the reminder, each chip with its clear button.
RowLayout {
    id: chips
    property ComposeLaterControls later
    spacing: 6
    visible: chips.later !== null && (chips.later.sendChip !== "" || chips.later.remindChip !== "")

    component Chip: Rectangle {
        id: chip
        property string symbol
        property string text
        signal cleared
        radius: height / 2
        color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.12)
        implicitHeight: row.implicitHeight + 6
        implicitWidth: row.implicitWidth + 16
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Image { source: Symbols.source(chip.symbol); sourceSize: Qt.size(12, 12) }
            Label { text: chip.text; font.pixelSize: 11; font.weight: Font.Medium; color: Appearance.text }
            ToolButton {
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
                icon.source: Symbols.source("xmark.circle.fill")
                icon.width: 12
                icon.height: 12
                onClicked: chip.cleared()
            }
        }
    }

    Chip {
        objectName: "sendLaterChip"
        visible: chips.later && chips.later.sendChip !== ""
        symbol: "clock"
        text: chips.later ? chips.later.sendChip : ""
        onCleared: chips.later.sendNow()
    }
    Chip {
        objectName: "remindChip"
        visible: chips.later && chips.later.remindChip !== ""
        symbol: "bell"
        text: chips.later ? chips.later.remindChip : ""
        onCleared: chips.later.clearReminder()
    }
    Item { Layout.fillWidth: true }
}
