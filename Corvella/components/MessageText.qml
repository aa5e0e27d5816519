import QtQuick
import Corvella

// The plain body of a message: escaped rich text built in C++ (the mail's text never becomes
// markup), selectable, its links handed out through `linkClicked` for the link gate. A body without
// links comes as `plainText` with `plain` set: it draws the same without any markup to parse.
TextEdit {
    id: text
    property string html
    property bool plain: false
    property string plainText
    property color plainColor: Appearance.text
    signal linkClicked(string link)
    objectName: "messageText"
    text: plain ? plainText : html
    textFormat: plain ? TextEdit.PlainText : TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: plainColor
    font.pixelSize: 14
    Accessible.role: Accessible.StaticText
    onLinkActivated: (link) => text.linkClicked(link)
    HoverHandler { cursorShape: text.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }
}
