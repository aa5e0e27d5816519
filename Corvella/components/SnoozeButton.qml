import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The reading view's snooze control: "Adiar" or "Adiada", a popover with the wake row when snoozed,
// the presets with their moments and "Escolher data e hora…", which opens the date sheet. Every
// choice closes the popover first, then goes to the host through `snoozeChosen` or `wake`.
ToolButton {
    id: button
    objectName: "snoozeButton"
    property string conversationId
    property bool open: false
    signal snoozeChosen(date until)
    signal wake()

    readonly property alias choices: choices
    SnoozeChoices { id: choices; appModel: AppModel; conversationId: button.conversationId }

    text: choices.snoozed ? "Adiada" : "Adiar"
    icon.source: Symbols.source(choices.snoozed ? "clock.fill" : "clock")
    display: AbstractButton.IconOnly
    ToolTip.visible: hovered
    ToolTip.text: "Adiar… (B)"
    onClicked: open = !open
    onOpenChanged: {
        if (popover.item)
            open ? show() : popover.item.close()
        else if (open)
            popover.active = true // shows once made
    }
    // The rows are those of the moment the popover opens.
    function show() {
        popover.item.presets = choices.presets()
        popover.item.open()
    }

    // The popover is made the first time it opens, as the sheet below.
    Loader {
        id: popover
        active: false
        onLoaded: if (button.open) button.show()
        sourceComponent: Popup {
            id: snoozePopover
            objectName: "snoozePopover"
            parent: button
            // Kept inside the window: under a button at the toolbar's right end it slides left.
            margins: 8
            property var presets: []
            y: button.height
            width: 280
            padding: 8
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onClosed: button.open = false
            contentItem: ColumnLayout {
                spacing: 2
                Label {
                    objectName: "snoozedLine"
                    visible: choices.snoozed
                    Layout.margins: 6
                    text: choices.snoozedLine
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
                LaterRow {
                    objectName: "wakeRow"
                    visible: choices.snoozed
                    Layout.fillWidth: true
                    title: "Voltar para a Caixa agora"
                    symbol: "tray"
                    onChosen: { button.open = false; button.wake() }
                }
                MenuSeparator { visible: choices.snoozed; Layout.fillWidth: true }
                Repeater {
                    model: snoozePopover.presets
                    LaterRow {
                        required property var modelData
                        objectName: "preset-" + modelData.title
                        Layout.fillWidth: true
                        title: modelData.title
                        detail: modelData.detail
                        symbol: "clock"
                        onChosen: { button.open = false; button.snoozeChosen(modelData.date) }
                    }
                }
                LaterRow {
                    objectName: "chooseDate"
                    Layout.fillWidth: true
                    title: "Escolher data e hora…"
                    symbol: "calendar"
                    onChosen: { button.open = false; sheet.active = true; sheet.item.open() }
                }
                Label {
                    objectName: "snoozeNote"
                    Layout.margins: 6
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: choices.note
                    font.pixelSize: 10
                    color: Appearance.secondary
                    opacity: 0.8
                }
            }
        }
    }

    // The sheet (a month grid and two tumblers) is made the first time it is asked for: every open
    // conversation has this button, and most never choose a date.
    Loader {
        id: sheet
        active: false
        sourceComponent: DateChoiceSheet {
            objectName: "snoozeDateSheet"
            parent: Overlay.overlay
            title: "Adiar até"
            action: "Adiar"
            onChoose: (until) => button.snoozeChosen(until)
        }
    }
}
