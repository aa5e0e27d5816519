import QtQuick
import QtQuick.Controls
import Corvella

// "Mover para": opens the move popover under it; a chosen place closes the popover first and then
// goes to `moved`. `open` is the owner's flag (V opens it too).
ToolButton {
    id: button
    objectName: "moveButton"
    property string conversationId
    property bool open: false
    signal moved(var target)

    text: "Mover para"
    icon.source: Symbols.source("folder")
    display: AbstractButton.IconOnly
    ToolTip.visible: hovered
    ToolTip.text: "Mover para… (V)"
    onClicked: open = !open
    onOpenChanged: open ? popover.open() : popover.close()

    MovePopover {
        id: popover
        y: button.height
        conversationId: button.conversationId
        onClosed: button.open = false
        onMoveChosen: (target) => { button.open = false; button.moved(target) }
    }
}
