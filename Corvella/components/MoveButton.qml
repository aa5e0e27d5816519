import QtQuick
import QtQuick.Controls
import Corvella

// "Mover para": opens the move popover under it; a chosen place closes the popover first and then
// goes to `moved`. `open` is the owner's flag (V opens it too). The popover is made the first time it
// opens: every open conversation has this button, and most are never moved from it.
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
    onOpenChanged: {
        if (popover.item)
            open ? popover.item.open() : popover.item.close()
        else if (open)
            popover.active = true // opens once made
    }

    Loader {
        id: popover
        active: false
        onLoaded: if (button.open) item.open()
        sourceComponent: MovePopover {
            parent: button
            y: button.height
            conversationId: button.conversationId
            onClosed: button.open = false
            onMoveChosen: (target) => { button.open = false; button.moved(target) }
        }
    }
}
