import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One day of the agenda: the title and day navigation, the week strip, the day's summary, its
// entries in two sections (or an empty state), the add-task button and the note on projected
// repetitions. Everything shown comes from the day model.
ColumnLayout {
    id: page
    required property AgendaDayModel day
    signal newTaskRequested()
    signal entryOpened(string entryId)
    spacing: 20

    // ---- header ----
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                objectName: "dayTitle"
                Layout.fillWidth: true
                text: page.day.title
                font.pixelSize: 32
                font.bold: true
                font.letterSpacing: -0.8
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 22
                elide: Text.ElideRight
                color: Appearance.text
            }
            AbstractButton {
                objectName: "todayButton"
                implicitWidth: todayText.implicitWidth + 20
                implicitHeight: todayText.implicitHeight + 14
                onClicked: page.day.goToday()
                background: Rectangle { radius: height / 2; color: Theme.surface }
                contentItem: Text { id: todayText; text: "Hoje"; font.pixelSize: 11; font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; color: Appearance.text }
            }
            AgendaIconButton { objectName: "previousDay"; symbol: "chevron.left"; title: "Dia anterior"; onClicked: page.day.moveDay(-1) }
            AgendaIconButton { objectName: "nextDay"; symbol: "chevron.right"; title: "Próximo dia"; onClicked: page.day.moveDay(1) }
        }
        AbstractButton {
            id: dateButton
            objectName: "dateButton"
            implicitWidth: dateRow.implicitWidth
            implicitHeight: dateRow.implicitHeight
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: "Escolher uma data"
            ToolTip.delay: 600
            onClicked: picker.opened ? picker.close() : picker.open()
            contentItem: Row {
                id: dateRow
                spacing: 5
                Text { text: page.day.dateText; font.pixelSize: 12; color: Appearance.secondary }
                IconImage { source: Symbols.source("chevron.down"); sourceSize: Qt.size(8, 8); color: Appearance.secondary
                    anchors.verticalCenter: parent.verticalCenter }
            }
            Popup {
                id: picker
                objectName: "datePopover"
                margins: 8
                y: dateButton.height + 6
                padding: 16
                DateTimeField {
                    Accessible.name: "Escolher dia"
                    value: page.day.date
                    showsDate: true
                    showsTime: false
                    onEdited: (value) => {
                        const chosen = new Date(value.getFullYear(), value.getMonth(), value.getDate(),
                                                page.day.date.getHours(), page.day.date.getMinutes())
                        page.day.selectDay(chosen)
                        picker.close()
                    }
                }
            }
        }
    }

    // ---- week strip ----
    RowLayout {
        objectName: "weekStrip"
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: page.day.week
            AbstractButton {
                required property var modelData
                required property int index
                objectName: "weekDay" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: cell.implicitHeight + 18
                Accessible.name: modelData.spoken
                Accessible.selected: modelData.selected
                onClicked: page.day.selectDay(modelData.day)
                background: Rectangle {
                    radius: 12
                    color: parent.modelData.selected ? Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.09) : "transparent"
                    border.width: 1
                    border.color: parent.modelData.selected ? Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.22) : "transparent"
                }
                contentItem: Item {
                    Column {
                        id: cell
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 11
                        spacing: 5
                        readonly property color ink: parent.parent.modelData.selected ? Theme.blue : Appearance.text
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: parent.parent.parent.modelData.number
                            font.pixelSize: 18; font.weight: parent.parent.parent.modelData.selected ? Font.Bold : Font.Medium; color: cell.ink }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: parent.parent.parent.modelData.weekday
                            font.pixelSize: 10; font.weight: Font.Medium; color: cell.ink }
                        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 4; height: 4; radius: 2
                            color: parent.parent.parent.modelData.today ? Theme.blue : "transparent" }
                    }
                }
            }
        }
    }

    // ---- summary ----
    Rectangle {
        objectName: "summary"
        Layout.fillWidth: true
        radius: 12
        color: Theme.surface
        readonly property bool wide: width - 24 >= yourDay.implicitWidth + 10 + badges.implicitWidth
        implicitHeight: summaryGrid.implicitHeight + 24
        GridLayout {
            id: summaryGrid
            anchors { fill: parent; margins: 12 }
            columns: parent.wide ? 3 : 1
            columnSpacing: 10
            rowSpacing: 10
            Text { id: yourDay; text: "Seu dia"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Appearance.text }
            Item { visible: parent.columns === 3; Layout.fillWidth: true }
            Row {
                id: badges
                spacing: 6
                AgendaBadge { objectName: "taskBadge"; title: page.day.taskBadge; symbol: "checkmark.circle"; tint: Theme.green }
                AgendaBadge { objectName: "eventBadge"; title: page.day.eventBadge; symbol: "calendar"; tint: Theme.blue }
            }
        }
    }

    // ---- sections ----
    component Section: ColumnLayout {
        id: section
        required property string title
        required property var rows
        visible: rows.length > 0
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 8
            Text { text: section.title; font.pixelSize: 11; font.weight: Font.DemiBold; color: Appearance.secondary }
            Rectangle {
                implicitWidth: countText.implicitWidth + 12
                implicitHeight: countText.implicitHeight + 4
                radius: height / 2
                color: Theme.surface
                Text { id: countText; anchors.centerIn: parent; text: section.rows.length
                    font.pixelSize: 10; font.weight: Font.Medium; color: Appearance.secondary }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Appearance.separator }
        }
        Repeater {
            model: section.rows
            AgendaEntryRow {
                required property var modelData
                Layout.fillWidth: true
                entry: modelData
                onOpened: (id) => page.entryOpened(id)
            }
        }
    }
    ColumnLayout {
        visible: !page.day.empty
        Layout.fillWidth: true
        spacing: 20
        Section { objectName: "allDaySection"; title: "Dia inteiro"; rows: page.day.allDayRows }
        Section { objectName: "timedSection"; title: "Com horário"; rows: page.day.timedRows }
    }
    ColumnLayout {
        objectName: "emptyDay"
        visible: page.day.empty
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.bottomMargin: 24
        spacing: 10
        IconImage { Layout.bottomMargin: 4; source: Symbols.source("sun.max"); sourceSize: Qt.size(25, 25); color: Theme.amber }
        Text { text: "Um dia com espaço"; font.pixelSize: 18; font.weight: Font.DemiBold; color: Appearance.text }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Nenhuma tarefa ou compromisso por aqui. Planeje o que merece sua atenção."
            font.pixelSize: 13
            color: Appearance.secondary
        }
    }

    // ---- add a task ----
    AbstractButton {
        objectName: "addTask"
        Layout.fillWidth: true
        implicitHeight: addRow.implicitHeight + 24
        onClicked: page.newTaskRequested()
        background: Rectangle { radius: 10; color: Theme.surface }
        contentItem: Item {
            Row {
                id: addRow
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                IconImage { source: Symbols.source("plus"); sourceSize: Qt.size(13, 13); color: Theme.blue; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Adicionar tarefa ao dia"; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.blue }
            }
        }
    }

    // ---- projected repetitions ----
    RowLayout {
        objectName: "footnote"
        visible: page.day.footnote
        Layout.fillWidth: true
        spacing: 6
        IconImage { Layout.alignment: Qt.AlignTop; source: Symbols.source("repeat"); sourceSize: Qt.size(11, 11); color: Appearance.secondary }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Ocorrências previstas dependem da conclusão da tarefa anterior."
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }
}
