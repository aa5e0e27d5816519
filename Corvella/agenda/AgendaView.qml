import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The agenda's day on its panel: the day page in a scroll view, and the sheet of a calendar event
// with its way back to the invitation's mail. The day is the window's; choosing another one here is
// reported with dateChosen.
Rectangle {
    id: view
    property date date: new Date()
    property AgendaCalendar calendar: null
    signal dateChosen(date date)
    signal newTaskRequested(date day)
    signal taskRequested(string taskId)
    signal inviteRequested(string conversationId, string messageId)
    color: Appearance.background

    AgendaDayModel {
        id: dayModel
        appModel: AppModel
        calendar: view.calendar
        date: view.date
        onDateChosen: (d) => view.dateChosen(d)
        onTaskRequested: (id) => view.taskRequested(id)
        onInviteRequested: (c, m) => view.inviteRequested(c, m)
        onEventRequested: (id) => { eventSheet.content = dayModel.eventSheet(id); eventSheet.open() }
    }
    readonly property alias dayModel: dayModel

    Rectangle {
        objectName: "agendaPanel"
        anchors { fill: parent; leftMargin: 20; topMargin: 20; bottomMargin: 20; rightMargin: 8 }
        radius: 18
        color: Appearance.panel
        border.width: 1
        border.color: Appearance.separator
        clip: true
        ScrollView {
            id: scroller
            anchors.fill: parent
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            AgendaDayView {
                x: 24
                y: 24
                width: scroller.availableWidth - 48
                day: dayModel
                onNewTaskRequested: view.newTaskRequested(dayModel.date)
                onEntryOpened: (id) => dayModel.open(id)
            }
        }
    }

    Popup {
        id: eventSheet
        objectName: "eventSheet"
        property var content: ({})
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 24
        width: Math.max(400, sheetColumn.implicitWidth + 48)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { radius: 12; color: Appearance.panel; border.color: Appearance.separator }
        ColumnLayout {
            id: sheetColumn
            width: parent.width
            spacing: 12
            Text { text: eventSheet.content.title || ""; textFormat: Text.PlainText; font.pixelSize: 22; font.bold: true; color: Appearance.text
                Layout.fillWidth: true; wrapMode: Text.Wrap }
            component SheetLabel: RowLayout {
                property string symbol
                property string text
                spacing: 8
                visible: text !== ""
                IconImage { source: Symbols.source(parent.symbol); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                Text { text: parent.text; textFormat: Text.PlainText; font.pixelSize: 13; color: Appearance.text; Layout.fillWidth: true; wrapMode: Text.Wrap }
            }
            SheetLabel { symbol: "clock"; text: eventSheet.content.when || "" }
            SheetLabel { symbol: "calendar"; text: eventSheet.content.calendar || "" }
            SheetLabel { symbol: "mappin"; text: eventSheet.content.location || "" }
            Repeater {
                model: eventSheet.content.invites || []
                Button {
                    required property var modelData
                    objectName: "openInvite"
                    text: modelData.text
                    onClicked: { eventSheet.close(); view.inviteRequested(modelData.conversationId, modelData.messageId) }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button { objectName: "closeEvent"; text: "Fechar"; onClicked: eventSheet.close() }
            }
        }
    }
}
