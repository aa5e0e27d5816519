import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One sync state as a label: a symbol and a text, both in the state's tint.
RowLayout {
    id: label
    property string text
    property string symbol
    property string tint: "plain"
    readonly property color colour: tint === "green" ? Theme.green
                                  : tint === "orange" ? Theme.orange
                                  : tint === "red" ? Theme.red
                                  : Appearance.text
    spacing: 5
    IconImage {
        source: Symbols.source(label.symbol)
        sourceSize: Qt.size(12, 12)
        color: label.colour
    }
    Label {
        objectName: "syncStateText"
        text: label.text
        color: label.colour
    }
}
