import QtQuick
import Corvella

// Put on a sidebar row that takes dropped conversations: the row highlights while a drag of this
// application hovers it, and a drop carries out what the row stands for. Only the list's private drag
// type, and only from a drag begun in this process, is taken.
DropArea {
    id: area
    objectName: "conversationDrop"
    property alias target: dropTarget
    readonly property bool targeted: containsDrag && dropTarget.accepts(drag.source !== null)
    keys: [dropTarget.mimeType]

    ConversationDropTarget { id: dropTarget; appModel: AppModel }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: area.targeted ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.22) : "transparent"
    }
    onEntered: (drag) => { if (!dropTarget.accepts(drag.source !== null)) drag.accepted = false }
    onDropped: (drop) => {
        if (!dropTarget.accepts(drop.source !== null))
            return
        if (dropTarget.receive([drop.getDataAsString(dropTarget.mimeType)]))
            drop.acceptProposedAction()
    }
}
