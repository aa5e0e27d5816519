import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Corvella

// A small capsule of an optional symbol and one line of text in one of five tones ("plain",
// "danger", "warning", "attention", "accent"): the tone's colour on a faint fill of it, over the
// control background.
Rectangle {
    id: chip
    property string text
    property string symbol
    property string tone: "plain"
    property string tooltip
    readonly property color foreground: Theme.toneColor(tone, Theme.dark)
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 4
    radius: height / 2
    color: Theme.controlBackground
    Rectangle {
        objectName: "chipFill"
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(chip.foreground.r, chip.foreground.g, chip.foreground.b, Theme.toneFill(chip.tone))
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.symbol !== ""
            source: chip.symbol !== "" ? Symbols.source(chip.symbol) : ""
            width: 11
            height: 11
            sourceSize: Qt.size(22, 22)
            color: chip.foreground
        }
        Label {
            objectName: "chipText"
            text: chip.text
            textFormat: Text.PlainText
            color: chip.foreground
            font.pixelSize: 11
            font.weight: Font.Medium
            elide: Text.ElideNone
        }
    }
    HoverHandler { id: hover }
    PlainToolTip { text: chip.tooltip; shown: hover.hovered }
}
