import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A month calendar and a clock for one exact local moment: month arrows over the days of the week
// and the month's days, then hour and minute wheels. Days before the earliest moment are disabled.
ColumnLayout {
    id: field
    property alias choice: choice
    readonly property date date: choice.date
    spacing: 8
    Accessible.name: "Data e hora"
    Accessible.role: Accessible.Grouping

    DateChoice { id: choice }

    // The month shown by the grid; starts at the chosen moment's month.
    property int shownYear: choice.year
    property int shownMonth: choice.month - 1

    RowLayout {
        Layout.fillWidth: true
        ToolButton {
            objectName: "previousMonth"
            text: "‹"
            onClicked: {
                if (field.shownMonth === 0) { field.shownMonth = 11; field.shownYear -= 1 }
                else field.shownMonth -= 1
            }
        }
        Label {
            objectName: "monthTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.weight: Font.DemiBold
            text: Qt.locale().standaloneMonthName(field.shownMonth, Locale.LongFormat) + " " + field.shownYear
        }
        ToolButton {
            objectName: "nextMonth"
            text: "›"
            onClicked: {
                if (field.shownMonth === 11) { field.shownMonth = 0; field.shownYear += 1 }
                else field.shownMonth += 1
            }
        }
    }

    DayOfWeekRow {
        Layout.fillWidth: true
        locale: Qt.locale()
        delegate: Label {
            text: shortName
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }

    MonthGrid {
        id: grid
        objectName: "monthGrid"
        Layout.fillWidth: true
        month: field.shownMonth
        year: field.shownYear
        locale: Qt.locale()
        delegate: Rectangle {
            required property var model
            readonly property bool chosen: model.day === choice.day && model.month === choice.month - 1
                                           && model.year === choice.year
            readonly property bool allowed: choice.dayEnabled(model.date)
            objectName: "day-" + model.year + "-" + (model.month + 1) + "-" + model.day
            enabled: allowed
            implicitWidth: 34
            implicitHeight: 28
            radius: 6
            color: chosen ? Appearance.accent : "transparent"
            opacity: model.month === grid.month ? 1 : 0.4
            Label {
                anchors.centerIn: parent
                text: model.day
                color: parent.chosen ? "white" : (parent.allowed ? Appearance.text : Appearance.secondary)
                opacity: parent.allowed ? 1 : 0.5
            }
        }
        onClicked: (date) => { if (choice.dayEnabled(date)) choice.pickDay(date) }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4
        Tumbler {
            id: hours
            objectName: "hourTumbler"
            model: 24
            visibleItemCount: 3
            implicitHeight: 90
            currentIndex: choice.hour
            delegate: Label {
                required property int index
                text: String(index).padStart(2, "0")
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: 1.0 - Math.abs(Tumbler.displacement) / 2
            }
            onCurrentIndexChanged: if (currentIndex !== choice.hour) choice.pickHour(currentIndex)
        }
        Label { text: ":"; font.weight: Font.DemiBold }
        Tumbler {
            id: minutes
            objectName: "minuteTumbler"
            model: 60
            visibleItemCount: 3
            implicitHeight: 90
            currentIndex: choice.minute
            delegate: Label {
                required property int index
                text: String(index).padStart(2, "0")
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: 1.0 - Math.abs(Tumbler.displacement) / 2
            }
            onCurrentIndexChanged: if (currentIndex !== choice.minute) choice.pickMinute(currentIndex)
        }
    }
}
