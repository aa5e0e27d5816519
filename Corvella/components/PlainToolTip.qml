import QtQuick
import QtQuick.Controls

// A tool tip over the parent item for text that comes from mail, the server or the user, drawn as
// typed: the style's own tool tip guesses the format, so a display name like <img src=…> would be
// drawn as a picture and fetched from the network on hover. The tip is made only while `shown`, so
// fifty message cards or a list of chips carry no tip objects of their own.
Loader {
    id: holder
    property string text
    property bool shown: false
    property int delay: 0
    visible: false // takes no room in a layout; the tip shows in the window's overlay
    active: shown && text !== ""
    sourceComponent: ToolTip {
        id: tip
        parent: holder.parent
        text: holder.text
        delay: holder.delay
        visible: true
        contentItem: Text {
            objectName: "plainToolTipText"
            text: tip.text
            textFormat: Text.PlainText
            font: tip.font
            wrapMode: Text.Wrap
            color: tip.palette.toolTipText
        }
    }
}
