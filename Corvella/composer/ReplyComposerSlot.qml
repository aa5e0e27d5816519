pragma ComponentBehavior: Bound
import QtQuick
import Corvella

// What the reading view shows under a conversation: the reply composer for `conversationId`.
Item {
    id: slot
    property string conversationId
    // The composer's state, none while the conversation or the engine is missing.
    readonly property ReplyComposerState composer: host.composer
    implicitHeight: view.implicitHeight
    implicitWidth: view.implicitWidth

    ReplyComposerHost {
        id: host
        appModel: AppModel
        conversationId: slot.conversationId
    }
    ReplyComposer {
        id: view
        objectName: "replyComposer"
        anchors.left: parent.left
        anchors.right: parent.right
        composer: host.composer
        deepColor: host.composer ? host.composer.deepColor : Appearance.accent
        lightColor: host.composer ? host.composer.lightColor : Appearance.accent
        visible: host.composer !== null
    }
}
