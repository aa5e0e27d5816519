import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Corvella

// A small capsule of an optional symbol and one line of text, coloured by its tone ("plain",
// "danger", "warning", "attention", "accent"). Stands in until the shared chip of the sender
// photos and account colours lands; same inputs.
Rectangle {
    id: chip
    property string text
    property string symbol
    property string tone: "plain"
    property string tooltip
    readonly property color foreground: {
        const d = Appearance.dark
        switch (tone) {
        case "danger": return d ? "#FF9AA5" : "#B83040"
        case "warning": return d ? "#FFB578" : "#AD4F12"
        case "attention": return d ? "#E3B341" : "#8A5B00"
        case "accent": return d ? "#8CB6FF" : "#2261BD"
        default: return d ? "#C4C8D0" : "#4B5366"
        }
    }
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(foreground.r, foreground.g, foreground.b, tone === "plain" ? 0.07 : 0.1)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.symbol !== "" && source != ""
            source: Symbols.source(chip.symbol)
            sourceSize: Qt.size(11, 11)
            color: chip.foreground
        }
        Label {
            text: chip.text
            color: chip.foreground
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && tooltip !== ""
    ToolTip.text: tooltip
}
