import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One row of the snooze popover: a symbol and title, an optional detail at the end, a highlight
// under the pointer; the whole row takes the click.
Rectangle {
    id: row
    property string title
    property string detail
    property string symbol
    signal chosen()
    implicitHeight: content.implicitHeight + 8
    radius: 6
    color: hover.hovered ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.15) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: title
    HoverHandler { id: hover }
    TapHandler { onTapped: row.chosen() }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        IconLabel {
            spacing: 6
            icon.source: Symbols.source(row.symbol)
            icon.width: 16
            icon.height: 16
            icon.color: Appearance.text
            text: row.title
            color: Appearance.text
            font.pixelSize: 13
        }
        Item { Layout.fillWidth: true }
        Label {
            visible: row.detail !== ""
            text: row.detail
            color: Appearance.secondary
        }
    }
}
