import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Corvella

// A round symbol button with its title as tooltip and spoken name.
AbstractButton {
    id: button
    required property string symbol
    required property string title
    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    Accessible.name: title
    ToolTip.visible: hovered
    ToolTip.text: title
    ToolTip.delay: 600
    background: Rectangle { radius: 14; color: Theme.surface }
    contentItem: IconImage {
        source: Symbols.source(button.symbol)
        sourceSize: Qt.size(11, 11)
        fillMode: Image.Pad
        color: Appearance.text
    }
}
