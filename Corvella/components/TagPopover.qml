import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Every tag with a box that is on when the conversation has it, and a field that puts an existing tag
// on or creates a new one by name. Stays open so several tags can be set in a row.
Popup {
    id: popover
    objectName: "tagPopover"
    // Kept inside the window: under a button at the toolbar's right end it slides left.
    margins: 8
    // The conversation's tags and the operations on them: the button that opens this popover owns them.
    required property TagChoices choices
    property bool taken: false

    width: 240
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onAboutToShow: { field.text = ""; taken = false }
    onOpened: field.forceActiveFocus()

    Connections {
        target: popover.choices
        function onSubmitted(cleared) {
            if (cleared)
                field.text = ""
            else
                popover.taken = true
        }
    }

    contentItem: ColumnLayout {
        spacing: 6
        Label { text: "Etiquetas · só no Corvella"; color: Appearance.secondary; font.pixelSize: 12 }
        Repeater {
            model: popover.choices.tags
            CheckBox {
                id: tagBox
                required property var modelData
                objectName: "tag-" + modelData.name
                text: modelData.name
                contentItem: Text {
                    leftPadding: tagBox.indicator ? tagBox.indicator.width + tagBox.spacing : 0
                    text: tagBox.text
                    textFormat: Text.PlainText
                    font: tagBox.font
                    verticalAlignment: Text.AlignVCenter
                    color: tagBox.palette.windowText
                }
                checked: modelData.checked
                onToggled: {
                    popover.choices.setTag(modelData.id, checked)
                    checked = Qt.binding(() => modelData.checked)
                }
            }
        }
        TextField {
            id: field
            objectName: "tagField"
            Layout.fillWidth: true
            placeholderText: "Nova etiqueta…"
            onTextChanged: popover.taken = false
            onAccepted: popover.choices.submit(text)
        }
        Label {
            objectName: "tagTaken"
            visible: popover.taken
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Já existe uma etiqueta com esse nome."
            font.pixelSize: 11
            color: "#D0312D"
        }
    }
}
