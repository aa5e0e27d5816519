import QtQuick
import QtQuick.Controls
import Corvella

// "Etiquetas" of the reading view's toolbar: "tag.fill" once the conversation has a tag; opens the
// tag popover under it. `open` is the owner's flag (L opens it too).
ToolButton {
    id: button
    objectName: "tagButton"
    property string conversationId
    property bool open: false
    text: "Etiquetas"
    icon.source: Symbols.source(popover.choices.tagged ? "tag.fill" : "tag")
    display: AbstractButton.IconOnly
    ToolTip.visible: hovered
    ToolTip.text: "Etiquetas (L)"
    onClicked: open = !open
    onOpenChanged: open ? popover.open() : popover.close()
    TagPopover {
        id: popover
        y: button.height
        conversationId: button.conversationId
        onClosed: button.open = false
    }
}
