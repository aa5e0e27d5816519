import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// Beside the agenda's day: the open tasks that are overdue or have no due date, with a filter, the
// new-task button and the calendar card.
ScrollView {
    id: inbox
    property AgendaCalendar calendar: null
    property date date: new Date()
    signal newTaskRequested()
    signal taskRequested(string taskId)
    contentWidth: availableWidth
    readonly property alias pending: pending

    AgendaInboxModel { id: pending; appModel: AppModel }

    ColumnLayout {
        x: 24
        y: 24
        width: inbox.availableWidth - 48
        spacing: 22

        // ---- header ----
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text { text: "Pendências"; font.pixelSize: 19; font.weight: Font.DemiBold; color: Appearance.text
                    fontSizeMode: Text.HorizontalFit; minimumPixelSize: 16 }
                Rectangle {
                    objectName: "pendingCount"
                    property alias text: countText.text
                    implicitWidth: countText.implicitWidth + 14
                    implicitHeight: countText.implicitHeight + 6
                    radius: height / 2
                    color: Theme.surface
                    Text { id: countText; anchors.centerIn: parent; text: pending.count; font.pixelSize: 11; font.weight: Font.Medium; color: Appearance.secondary }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    id: filterButton
                    objectName: "filterMenu"
                    implicitWidth: 26
                    implicitHeight: 26
                    icon.source: Symbols.source("line.3.horizontal.decrease")
                    icon.width: 12
                    icon.height: 12
                    Accessible.name: pending.filterHelp
                    ToolTip.visible: hovered
                    ToolTip.text: pending.filterHelp
                    onClicked: filterMenu.popup()
                    Menu {
                        id: filterMenu
                        title: "Exibir"
                        Repeater {
                            model: pending.filters
                            MenuItem {
                                required property string modelData
                                objectName: "filter:" + modelData
                                text: modelData
                                checkable: true
                                checked: pending.filter === modelData
                                onTriggered: pending.filter = modelData
                            }
                        }
                    }
                }
            }
            Text { text: "O que ainda precisa de atenção."; font.pixelSize: 11; color: Appearance.secondary }
        }

        AbstractButton {
            objectName: "newTask"
            Layout.fillWidth: true
            implicitHeight: newRow.implicitHeight + 22
            onClicked: inbox.newTaskRequested()
            background: Rectangle { radius: 9; color: Theme.surface }
            contentItem: Item {
                Row {
                    id: newRow
                    x: 11
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    IconImage { source: Symbols.source("plus"); sourceSize: Qt.size(12, 12); color: Appearance.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Nova tarefa"; font.pixelSize: 12; font.weight: Font.Medium; color: Appearance.secondary }
                }
            }
        }

        RowLayout {
            objectName: "showing"
            visible: pending.showing !== ""
            Layout.fillWidth: true
            Text { text: pending.showing; font.pixelSize: 11; color: Appearance.secondary }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "clearFilter"
                implicitWidth: clearText.implicitWidth
                implicitHeight: clearText.implicitHeight
                onClicked: pending.filter = "Todas"
                contentItem: Text { id: clearText; text: "Limpar"; font.pixelSize: 11; color: Theme.blue }
            }
        }

        component Section: ColumnLayout {
            id: section
            required property string title
            required property var rows
            required property color tint
            Layout.fillWidth: true
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                Text { text: section.title; font.pixelSize: 11; font.weight: Font.DemiBold; color: section.tint }
                Item { Layout.fillWidth: true }
                Text { text: section.rows.length; font.pixelSize: 10; color: section.tint }
            }
            Repeater {
                model: section.rows
                RowLayout {
                    required property var modelData
                    objectName: "pending:" + modelData.taskId
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 9
                    TaskCheck { Layout.alignment: Qt.AlignTop; taskId: parent.modelData.taskId; size: 16 }
                    AbstractButton {
                        Layout.fillWidth: true
                        implicitHeight: rowTexts.implicitHeight
                        onClicked: inbox.taskRequested(parent.modelData.taskId)
                        contentItem: ColumnLayout {
                            id: rowTexts
                            spacing: 5
                            Text { Layout.fillWidth: true; text: parent.parent.parent.modelData.title; textFormat: Text.PlainText
                                wrapMode: Text.Wrap; font.pixelSize: 12; font.weight: Font.Medium; color: Appearance.text }
                            Text { visible: text !== ""; text: parent.parent.parent.modelData.due; font.pixelSize: 10; color: section.tint }
                            RowLayout {
                                visible: parent.parent.parent.modelData.source !== ""
                                spacing: 4
                                Layout.fillWidth: true
                                IconImage { source: Symbols.source("envelope"); sourceSize: Qt.size(10, 10); color: Appearance.secondary }
                                Text { Layout.fillWidth: true; text: parent.parent.parent.parent.modelData.source; textFormat: Text.PlainText
                                    elide: Text.ElideRight; maximumLineCount: 1; font.pixelSize: 10; color: Appearance.secondary }
                            }
                        }
                    }
                }
            }
        }
        Section { objectName: "overdueSection"; visible: pending.showsOverdue; title: "Atrasadas"; rows: pending.overdueRows; tint: Theme.orange }
        Section { objectName: "undatedSection"; visible: pending.showsUndated; title: "Sem prazo"; rows: pending.undatedRows; tint: Appearance.secondary }

        ColumnLayout {
            objectName: "pendingEmpty"
            visible: pending.empty
            Layout.fillWidth: true
            spacing: 6
            IconImage { source: Symbols.source("checkmark.circle"); sourceSize: Qt.size(22, 22); color: Theme.green }
            Text { objectName: "emptyTitle"; text: pending.emptyTitle; font.pixelSize: 13; font.weight: Font.DemiBold; color: Appearance.text }
            Text { Layout.fillWidth: true; wrapMode: Text.Wrap; text: pending.emptyText; font.pixelSize: 11; color: Appearance.secondary }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Appearance.separator }

        // ---- the calendar ----
        ColumnLayout {
            objectName: "calendarCard"
            Layout.fillWidth: true
            spacing: 10
            readonly property bool authorized: inbox.calendar !== null && inbox.calendar.authorized
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                IconImage { source: Symbols.source("calendar"); sourceSize: Qt.size(14, 14); color: Theme.blue }
                Text { text: "Calendário"; font.pixelSize: 11; font.weight: Font.Medium; color: Appearance.text }
                Item { Layout.fillWidth: true }
                IconImage {
                    objectName: "calendarConnected"
                    visible: parent.parent.authorized
                    source: Symbols.source("checkmark.circle.fill"); sourceSize: Qt.size(14, 14); color: Theme.green
                    Accessible.name: "Calendário conectado"
                    HoverHandler { id: connectedHover }
                    ToolTip.visible: connectedHover.hovered
                    ToolTip.text: "Calendário conectado"
                }
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Appearance.secondary
                text: parent.authorized ? "Seus compromissos aparecem junto das tarefas do dia."
                                        : "Reúna seus compromissos e tarefas nesta agenda."
            }
            ColumnLayout {
                visible: !parent.authorized
                Layout.fillWidth: true
                spacing: 10
                Button {
                    objectName: "connectCalendar"
                    text: "Conectar calendário"
                    palette.buttonText: Theme.blue
                    onClicked: {
                        const calendar = inbox.calendar, day = inbox.date
                        if (!calendar)
                            return
                        calendar.requestAccess()
                        calendar.reload(day)
                    }
                }
                Text { Layout.fillWidth: true; wrapMode: Text.Wrap; font.pixelSize: 10; color: Appearance.secondary
                    text: "O Corvella vai ler e gravar os arquivos .ics da pasta de calendários." }
                Text { objectName: "requestFailed"; visible: inbox.calendar !== null && inbox.calendar.requestFailed
                    text: "Não foi possível solicitar o acesso."; font.pixelSize: 11; color: Theme.red }
                AbstractButton {
                    objectName: "openCalendarFolder"
                    implicitWidth: folderText.implicitWidth
                    implicitHeight: folderText.implicitHeight
                    onClicked: if (inbox.calendar) inbox.calendar.revealFolder()
                    contentItem: Text { id: folderText; text: "Abrir a pasta de calendários"; font.pixelSize: 10; font.underline: true; color: Theme.blue }
                }
            }
        }
    }
}
