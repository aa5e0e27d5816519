import QtQuick
import QtQuick.Controls

// A menu entry whose title holds text from mail or the user (an address, a template's name): drawn
// as typed, never as markup, unlike the style's entry, which guesses the format.
MenuItem {
    id: entry
    contentItem: Text {
        objectName: "plainMenuItemText"
        leftPadding: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0
        text: entry.text
        textFormat: Text.PlainText
        font: entry.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: entry.highlighted || entry.down ? entry.palette.highlightedText : entry.palette.text
    }
}
