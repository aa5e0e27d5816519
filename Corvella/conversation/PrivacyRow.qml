import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The line under a designed message: trackers removed, links cleaned, images held back (with
// "Mostrar"), and the switch between the HTML and the text. Every text and choice is the card
// state's.
RowLayout {
    id: row
    property RichCardState card
    objectName: "privacyRow"
    spacing: 6

    // The chips wrap onto a second line rather than run past the card when they do not fit beside
    // the switch.
    Flow {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 6
        Chip {
            objectName: "trackersChip"
            visible: row.card.trackersChip.text !== undefined
            text: row.card.trackersChip.text || ""
            symbol: row.card.trackersChip.symbol || ""
            tone: row.card.trackersChip.tone || "plain"
            tooltip: row.card.trackersChip.tooltip || ""
        }
        Chip {
            objectName: "linksChip"
            visible: row.card.linksChip.text !== undefined
            text: row.card.linksChip.text || ""
            tone: row.card.linksChip.tone || "plain"
            tooltip: row.card.linksChip.tooltip || ""
        }
        RowLayout {
            visible: row.card.imagesChip.text !== undefined
            spacing: 4
            Chip {
                objectName: "imagesChip"
                text: row.card.imagesChip.text || ""
                symbol: row.card.imagesChip.symbol || ""
                tone: row.card.imagesChip.tone || "plain"
            }
            LinkLabel {
                objectName: "showImages"
                text: "Mostrar"
                onActivated: row.card.showImages()
            }
        }
    }
    LinkLabel {
        objectName: "textToggle"
        Layout.alignment: Qt.AlignTop | Qt.AlignRight
        visible: row.card.toggleTitle !== ""
        text: row.card.toggleTitle
        onActivated: row.card.toggleText()
    }

    component LinkLabel: Label {
        signal activated()
        font.pixelSize: 11
        color: Appearance.dark ? "#8CB6FF" : "#2261BD"
        Accessible.role: Accessible.Button
        Accessible.name: text
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.activated()
        }
    }
}
