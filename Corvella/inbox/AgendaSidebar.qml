import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The agenda area's sidebar: "Hoje" and "Amanhã", a month calendar bound to the agenda's day, and a
// popover to go straight to a date. A day chosen here is reported with dateChosen.
ScrollView {
    id: sidebar
    property date date: new Date()
    signal dateChosen(date date)
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 44
    readonly property alias calendar: calendar
    readonly property color selectedFill: "#2261BD"
    readonly property color blue: Appearance.dark ? "#8CB6FF" : "#2261BD"

    AgendaSidebarModel {
        id: calendar
        appModel: AppModel
        date: sidebar.date
        onDateChosen: (d) => sidebar.dateChosen(d)
    }

    // The hover and press tint of the sidebar's buttons, under their own fills.
    component Tint: Rectangle {
        required property AbstractButton button
        radius: 8
        color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b,
                       button.pressed ? 0.09 : button.hovered ? 0.045 : 0)
    }

    ColumnLayout {
        id: column
        x: 14
        y: 20
        width: sidebar.availableWidth - 28
        spacing: 24

        Text { Layout.leftMargin: 6; text: "Agenda"; font.pixelSize: 21; font.bold: true; font.letterSpacing: -0.4; color: Appearance.text }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: calendar.quickRows
                AbstractButton {
                    id: quick
                    required property var modelData
                    objectName: "quick:" + modelData.title
                    Layout.fillWidth: true
                    implicitHeight: 38
                    hoverEnabled: true
                    Accessible.selected: modelData.selected
                    onClicked: calendar.select(modelData.day)
                    background: Tint { button: quick
                        Rectangle { anchors.fill: parent; radius: 9
                            color: quick.modelData.selected ? Qt.rgba(sidebar.blue.r, sidebar.blue.g, sidebar.blue.b, 0.09) : "transparent" } }
                    contentItem: RowLayout {
                        spacing: 10
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        Item { implicitWidth: 10 }
                        IconImage { Layout.preferredWidth: 20; source: Symbols.source(quick.modelData.symbol); sourceSize: Qt.size(15, 15)
                            color: quick.modelData.selected ? sidebar.blue : Appearance.text }
                        Text { text: quick.modelData.title; font.pixelSize: 12; font.weight: quick.modelData.selected ? Font.DemiBold : Font.Medium
                            color: quick.modelData.selected ? sidebar.blue : Appearance.text }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                        Text { text: quick.modelData.dateText; font.pixelSize: 10; color: quick.modelData.selected ? sidebar.blue : Appearance.secondary }
                        Item { implicitWidth: 10 }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 6
                spacing: 4
                Column {
                    spacing: 3
                    Accessible.role: Accessible.StaticText
                    Accessible.name: calendar.monthTitle + " " + calendar.yearText
                    Text { objectName: "monthTitle"; text: calendar.monthTitle; font.pixelSize: 14; font.weight: Font.DemiBold; color: Appearance.text }
                    Text { text: calendar.yearText; font.pixelSize: 11; color: Appearance.secondary }
                }
                Item { Layout.fillWidth: true }
                Repeater {
                    model: [{ symbol: "chevron.left", title: "Mês anterior", step: -1 },
                            { symbol: "chevron.right", title: "Próximo mês", step: 1 }]
                    AbstractButton {
                        id: arrow
                        required property var modelData
                        objectName: modelData.step < 0 ? "previousMonth" : "nextMonth"
                        implicitWidth: 26
                        implicitHeight: 28
                        hoverEnabled: true
                        Accessible.name: modelData.title
                        ToolTip.visible: hovered
                        ToolTip.text: modelData.title
                        ToolTip.delay: 600
                        onClicked: calendar.shiftMonth(modelData.step)
                        background: Tint { button: arrow }
                        contentItem: IconImage { source: Symbols.source(arrow.modelData.symbol); sourceSize: Qt.size(10, 10)
                            fillMode: Image.Pad; color: Appearance.secondary }
                    }
                }
            }
            GridLayout {
                objectName: "monthGrid"
                Layout.fillWidth: true
                columns: 7
                columnSpacing: 2
                rowSpacing: 4
                Repeater {
                    model: calendar.weekdays
                    Text {
                        required property string modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 10
                        Layout.preferredHeight: 22
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        color: Appearance.secondary
                        Accessible.ignored: true
                    }
                }
                Repeater {
                    model: calendar.cells
                    AbstractButton {
                        id: cell
                        required property var modelData
                        required property int index
                        objectName: "cell" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 10
                        implicitHeight: 30
                        hoverEnabled: true
                        Accessible.name: modelData.spoken
                        Accessible.selected: modelData.selected
                        onClicked: calendar.select(modelData.day)
                        background: Tint { button: cell
                            Rectangle { anchors.fill: parent; radius: 8; color: cell.modelData.selected ? sidebar.selectedFill : "transparent" } }
                        contentItem: Item {
                            Text {
                                anchors.centerIn: parent
                                text: cell.modelData.number
                                font.pixelSize: 12
                                font.weight: cell.modelData.selected || cell.modelData.today ? Font.DemiBold : Font.Normal
                                color: cell.modelData.selected ? "white" : cell.modelData.today ? sidebar.blue
                                       : cell.modelData.inMonth ? Appearance.text
                                       : Qt.rgba(Appearance.secondary.r, Appearance.secondary.g, Appearance.secondary.b, 0.55)
                            }
                            Rectangle {
                                visible: cell.modelData.today
                                width: 3; height: 3; radius: 1.5
                                anchors.horizontalCenter: parent.horizontalCenter
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 3
                                color: cell.modelData.selected ? "white" : sidebar.blue
                            }
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                spacing: 5
                Rectangle { width: 4; height: 4; radius: 2; color: sidebar.blue }
                Text { text: "Hoje"; font.pixelSize: 10; color: Appearance.secondary }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    id: goTo
                    objectName: "chooseDate"
                    implicitWidth: goRow.implicitWidth
                    implicitHeight: goRow.implicitHeight
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Ir diretamente para uma data"
                    ToolTip.delay: 600
                    onClicked: { draft.value = sidebar.date; popover.open() }
                    contentItem: Row {
                        id: goRow
                        spacing: 4
                        Text { text: "Escolher data"; font.pixelSize: 10; font.weight: Font.Medium; color: Appearance.secondary }
                        IconImage { source: Symbols.source("chevron.down"); sourceSize: Qt.size(8, 8); color: Appearance.secondary; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Popup {
                        id: popover
                        objectName: "datePopover"
                        margins: 8
                        y: goTo.height + 6
                        x: goTo.width - width
                        width: 260 + 40
                        padding: 20
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                        ColumnLayout {
                            width: 260
                            spacing: 16
                            Text { text: "Ir para uma data"; font.pixelSize: 13; font.weight: Font.DemiBold; color: Appearance.text }
                            DateTimeField { id: draft; objectName: "draftDate"; Accessible.name: "Data"; showsDate: true; showsTime: false
                                Layout.fillWidth: true; onEdited: (v) => value = v }
                            RowLayout {
                                Layout.fillWidth: true
                                Button { objectName: "cancelDate"; text: "Cancelar"; onClicked: popover.close() }
                                Item { Layout.fillWidth: true }
                                Button { objectName: "goToDay"; text: "Ir para o dia"; highlighted: true
                                    onClicked: { calendar.select(draft.value); popover.close() } }
                            }
                            Keys.onReturnPressed: { calendar.select(draft.value); popover.close() }
                            Keys.onEnterPressed: { calendar.select(draft.value); popover.close() }
                        }
                    }
                }
            }
        }
        Item { implicitHeight: 4 }
    }
}
