import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Whose turn it is, set by hand: the current turn as the button, the choices and a footnote in its
// menu. Only a change is sent; the label follows the rebuilt conversation.
ToolButton {
    id: root
    property string conversationId
    readonly property var content: turns.content
    readonly property alias menu: choices
    objectName: "turnMenu"
    visible: content.visible === true
    display: AbstractButton.TextBesideIcon
    icon.source: Symbols.source(content.symbol || "checkmark")
    icon.width: 14; icon.height: 14
    text: content.label || ""
    ToolTip.visible: hovered
    ToolTip.text: content.help || ""
    Accessible.description: content.help || ""
    onClicked: choices.open()

    TurnMenuModel {
        id: turns
        appModel: AppModel
        conversationId: root.conversationId
    }

    Menu {
        id: choices
        objectName: "turnMenuChoices"
        y: root.height
        MenuItem { enabled: false; text: "De quem é a vez"; font.pixelSize: 11 }
        Repeater {
            model: root.content.choices || []
            MenuItem {
                required property int index
                required property string modelData
                objectName: "turnChoice" + index
                text: modelData
                checkable: true
                checked: index === root.content.checked
                onTriggered: turns.choose(index)
            }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "turnMenuFootnote"
            enabled: false
            contentItem: Label {
                text: root.content.footnote || ""
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Appearance.secondary
                width: 260
            }
        }
    }
}
