import QtQuick
import QtQuick.Controls
import Corvella

// The clock (send later) and the bell (remind if nobody answers), side by side. Presets are built
// when a menu opens; "Escolher data e hora…" opens the date sheet for the send time or the reminder.
// The menus and the sheet are made the first time they open, then kept: every open conversation has
// a reply composer, and most never schedule anything.
Row {
    id: menus
    property ComposeLaterControls later
    spacing: 2

    ToolButton {
        id: sendButton
        objectName: "sendLaterButton"
        icon.source: Symbols.source(menus.later ? menus.later.sendSymbol : "clock")
        icon.width: 16
        icon.height: 16
        ToolTip.visible: hovered
        ToolTip.text: "Enviar depois"
        onClicked: {
            sendMenu.active = true
            sendMenu.item.presets = menus.later.sendPresets()
            sendMenu.item.open()
        }
        Loader {
            id: sendMenu
            active: false
            sourceComponent: Menu {
                id: sendLaterMenu
                objectName: "sendLaterMenu"
                property var presets: []
                parent: sendButton
                y: sendButton.height
                // The presets come first, above the static items: a Repeater's items would join
                // the menu after them.
                Instantiator {
                    model: sendLaterMenu.presets
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.title
                        onTriggered: menus.later.chooseSendAt(modelData.date)
                    }
                    onObjectAdded: (index, object) => sendLaterMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => sendLaterMenu.removeItem(object)
                }
                MenuItem {
                    objectName: "sendLaterChooseDate"
                    text: "Escolher data e hora…"
                    onTriggered: sheetChoice.choosing = "send"
                }
                MenuSeparator { visible: menus.later && menus.later.sendChip !== ""; height: visible ? implicitHeight : 0 }
                MenuItem {
                    text: "Enviar na hora"
                    visible: menus.later && menus.later.sendChip !== ""
                    height: visible ? implicitHeight : 0
                    onTriggered: menus.later.sendNow()
                }
            }
        }
    }
    ToolButton {
        id: remindButton
        objectName: "remindButton"
        icon.source: Symbols.source(menus.later ? menus.later.remindSymbol : "bell")
        icon.width: 16
        icon.height: 16
        ToolTip.visible: hovered
        ToolTip.text: "Lembrar se não responderem"
        onClicked: {
            remindMenu.active = true
            remindMenu.item.presets = menus.later.remindPresets()
            remindMenu.item.open()
        }
        Loader {
            id: remindMenu
            active: false
            sourceComponent: Menu {
                id: remindLaterMenu
                objectName: "remindMenu"
                property var presets: []
                parent: remindButton
                y: remindButton.height
                // The presets come first, above the static items: a Repeater's items would join
                // the menu after them.
                Instantiator {
                    model: remindLaterMenu.presets
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.title
                        onTriggered: menus.later.chooseReminderPreset(modelData.date)
                    }
                    onObjectAdded: (index, object) => remindLaterMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => remindLaterMenu.removeItem(object)
                }
                MenuItem {
                    objectName: "remindChooseDate"
                    text: "Escolher data e hora…"
                    onTriggered: sheetChoice.choosing = "remind"
                }
                MenuSeparator { visible: menus.later && menus.later.remindChip !== ""; height: visible ? implicitHeight : 0 }
                MenuItem {
                    text: "Não lembrar"
                    visible: menus.later && menus.later.remindChip !== ""
                    height: visible ? implicitHeight : 0
                    onTriggered: menus.later.clearReminder()
                }
            }
        }
    }

    ComposeLaterChoosing {
        id: sheetChoice
        objectName: "laterChoosing"
        onChoosingChanged: {
            if (sheetChoice.choosing !== "") {
                dateSheet.active = true
                dateSheet.item.open()
            } else if (dateSheet.item) {
                dateSheet.item.close()
            }
        }
        onSendAtChosen: date => menus.later.chooseSendAt(date)
        onRemindAtChosen: date => menus.later.chooseRemindAt(date)
    }
    Loader {
        id: dateSheet
        active: false
        visible: false // no place in the row: the sheet shows in the window's overlay
        sourceComponent: DateChoiceSheet {
            objectName: "laterDateSheet"
            parent: Overlay.overlay
            title: sheetChoice.title
            action: sheetChoice.action
            onChoose: date => sheetChoice.choose(date)
            onClosed: sheetChoice.dismiss()
        }
    }
}
