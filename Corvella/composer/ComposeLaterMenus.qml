import QtQuick
import QtQuick.Controls
import Corvella

// The clock (send later) and the bell (remind if nobody answers), side by side. Presets are built
// when a menu opens; "Escolher data e hora…" opens the date sheet for the send time or the reminder.
Row {
    id: menus
    property QtObject composer
    spacing: 2

    ToolButton {
        objectName: "sendLaterButton"
        icon.source: Symbols.source(menus.composer ? menus.composer.sendSymbol : "clock")
        icon.width: 16
        icon.height: 16
        ToolTip.visible: hovered
        ToolTip.text: "Enviar depois"
        onClicked: { sendMenu.presets = menus.composer.sendPresets(); sendMenu.open() }
        Menu {
            id: sendMenu
            objectName: "sendLaterMenu"
            property var presets: []
            y: parent.height
            Repeater {
                model: sendMenu.presets
                MenuItem {
                    required property var modelData
                    text: modelData.title
                    onTriggered: menus.composer.chooseSendAt(modelData.date)
                }
            }
            MenuItem {
                objectName: "sendLaterChooseDate"
                text: "Escolher data e hora…"
                onTriggered: sheetChoice.choosing = "send"
            }
            MenuSeparator { visible: menus.composer && menus.composer.sendChip !== ""; height: visible ? implicitHeight : 0 }
            MenuItem {
                text: "Enviar na hora"
                visible: menus.composer && menus.composer.sendChip !== ""
                height: visible ? implicitHeight : 0
                onTriggered: menus.composer.sendNow()
            }
        }
    }
    ToolButton {
        objectName: "remindButton"
        icon.source: Symbols.source(menus.composer ? menus.composer.remindSymbol : "bell")
        icon.width: 16
        icon.height: 16
        ToolTip.visible: hovered
        ToolTip.text: "Lembrar se não responderem"
        onClicked: { remindMenu.presets = menus.composer.remindPresets(); remindMenu.open() }
        Menu {
            id: remindMenu
            objectName: "remindMenu"
            property var presets: []
            y: parent.height
            Repeater {
                model: remindMenu.presets
                MenuItem {
                    required property var modelData
                    text: modelData.title
                    onTriggered: menus.composer.chooseReminderPreset(modelData.date)
                }
            }
            MenuItem {
                objectName: "remindChooseDate"
                text: "Escolher data e hora…"
                onTriggered: sheetChoice.choosing = "remind"
            }
            MenuSeparator { visible: menus.composer && menus.composer.remindChip !== ""; height: visible ? implicitHeight : 0 }
            MenuItem {
                text: "Não lembrar"
                visible: menus.composer && menus.composer.remindChip !== ""
                height: visible ? implicitHeight : 0
                onTriggered: menus.composer.clearReminder()
            }
        }
    }

    ComposeLaterChoosing {
        id: sheetChoice
        objectName: "laterChoosing"
        onChoosingChanged: if (sheetChoice.choosing !== "") dateSheet.open(); else dateSheet.close()
        onSendAtChosen: date => menus.composer.chooseSendAt(date)
        onRemindAtChosen: date => menus.composer.chooseRemindAt(date)
    }
    DateChoiceSheet {
        id: dateSheet
        objectName: "laterDateSheet"
        parent: Overlay.overlay
        title: sheetChoice.title
        action: sheetChoice.action
        onChoose: date => sheetChoice.choose(date)
        onClosed: sheetChoice.dismiss()
    }
}
