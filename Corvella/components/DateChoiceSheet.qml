import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The small sheet in which the user picks an exact date and time: the caller's title, the field
// (starting one hour from now each time it opens), "Cancelar" and the caller's confirm button, which
// is the default (Return) and is enabled only for a moment still ahead.
Dialog {
    id: sheet
    objectName: "dateChoiceSheet"
    property string action
    // Emitted with the chosen moment by the confirm button only; the sheet then closes itself.
    signal choose(date date)

    modal: true
    header: Item {}
    width: 340
    padding: 20
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: field.choice.restart()

    function confirm() {
        field.choice.refresh()
        if (!field.choice.canChoose)
            return
        const chosen = field.choice.date
        sheet.close()
        sheet.choose(chosen)
    }

    contentItem: ColumnLayout {
        spacing: 14
        Label {
            objectName: "dateSheetTitle"
            // A long title ("Lembrar se não responderem até") wraps inside the sheet's width.
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sheet.title
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        DateTimeField {
            id: field
            objectName: "dateTimeField"
            // The sheet's moment: where it starts, the earliest it offers, whether it may be chosen.
            property DateChoice choice: DateChoice {}
            Layout.fillWidth: true
            Accessible.name: "Data e hora"
            showsTime: true
            value: choice.date
            minimum: choice.earliest
            onEdited: (d) => choice.pick(d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes())
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "dateSheetCancel"
                text: "Cancelar"
                onClicked: sheet.close()
            }
            ProminentButton {
                objectName: "dateSheetConfirm"
                text: sheet.action
                enabled: field.choice.canChoose
                onClicked: sheet.confirm()
            }
        }
        // Drawing checks the moment again: a sheet left open past its chosen time disables confirm.
        Timer {
            interval: 1000
            repeat: true
            running: sheet.visible
            onTriggered: field.choice.refresh()
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible
        onActivated: sheet.confirm()
    }
}
