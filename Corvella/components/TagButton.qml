import QtQuick
import QtQuick.Controls
import Corvella

// "Etiquetas" of the reading view's toolbar: "tag.fill" once the conversation has a tag; opens the
// tag popover under it. `open` is the owner's flag (L opens it too). The popover is made the first
// time it opens; the button keeps the choices, which its symbol reads.
ToolButton {
    id: button
    objectName: "tagButton"
    property string conversationId
    property bool open: false
    readonly property alias choices: choices
    TagChoices { id: choices; appModel: AppModel; conversationId: button.conversationId }

    text: "Etiquetas"
    icon.source: Symbols.source(choices.tagged ? "tag.fill" : "tag")
    display: AbstractButton.IconOnly
    ToolTip.visible: hovered
    ToolTip.text: "Etiquetas (L)"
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
        sourceComponent: TagPopover {
            parent: button
            y: button.height
            choices: button.choices
            onClosed: button.open = false
        }
    }
}
