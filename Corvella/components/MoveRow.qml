import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One place a conversation can go: its symbol and title over a row that highlights under the pointer;
// the whole row takes the click.
Rectangle {
    id: row
    property string title
    property string symbol
    signal chosen()
    implicitHeight: label.implicitHeight + 8
    implicitWidth: label.implicitWidth + 12
    radius: 6
    color: hover.hovered ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.15) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: title
    HoverHandler { id: hover }
    TapHandler { onTapped: row.chosen() }
    IconLabel {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        alignment: Qt.AlignLeft | Qt.AlignVCenter
        spacing: 6
        icon.source: Symbols.source(row.symbol)
        icon.width: 16
        icon.height: 16
        icon.color: Appearance.text
        text: row.title
        color: Appearance.text
        font.pixelSize: 13
    }
}
