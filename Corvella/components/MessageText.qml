import QtQuick
import Corvella

// The plain body of a message: escaped rich text built in C++ (the mail's text never becomes
// markup), selectable, its links handed out through `linkClicked` for the link gate. A body without
// links comes as `plainText` with `plain` set: it draws the same without any markup to parse.
//
// A Text draws the body; the selectable editor, which lays the text out the same way, is made over
// it the first time the pointer comes or a selection is asked for, and stays. A conversation opens
// with a body in every card, and an editor per card costs far more than the text it shows.
Item {
    id: body
    property string html
    property bool plain: false
    property string plainText
    property color plainColor: Appearance.text
    signal linkClicked(string link)
    objectName: "messageText"
    readonly property string text: plain ? plainText : html
    readonly property int textFormat: plain ? Text.PlainText : Text.RichText
    readonly property string selectedText: editor.item ? editor.item.selectedText : ""
    readonly property string hoveredLink: editor.item ? editor.item.hoveredLink : shown.hoveredLink
    // The text's height at the width it is given, not its implicit size: asking a wrapped text for
    // that lays the whole body out once more on one line.
    implicitHeight: shown.height

    function selectAll() {
        editor.active = true
        editor.item.selectAll()
    }

    Text {
        id: shown
        width: body.width
        visible: editor.item === null
        text: body.text
        textFormat: body.textFormat
        wrapMode: Text.Wrap
        color: body.plainColor
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        onLinkActivated: (link) => body.linkClicked(link)
    }
    HoverHandler {
        cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
        onHoveredChanged: if (hovered) editor.active = true
    }
    Loader {
        id: editor
        active: false
        sourceComponent: TextEdit {
            width: body.width
            text: body.text
            textFormat: body.textFormat
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: body.plainColor
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            onLinkActivated: (link) => body.linkClicked(link)
        }
    }
}
