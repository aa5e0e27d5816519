import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A date and/or time: a button showing the value that opens a calendar of the month (the locale's
// first weekday) and, with a time, hour and minute wheels. A new day keeps the clock time, a new time
// keeps the day; days outside minimum..maximum cannot be picked.
Button {
    id: field
    property date value: new Date()
    property bool showsDate: true
    property bool showsTime: false
    property var minimum: undefined
    property var maximum: undefined
    signal edited(date value)
    text: DateTimeRules.label(value, showsDate, showsTime)
    onClicked: popup.open()
    Accessible.name: text

    function pickDay(day) {
        const next = DateTimeRules.withDay(field.value, day, field.minimum === undefined ? null : field.minimum,
                                           field.maximum === undefined ? null : field.maximum)
        if (isNaN(next.getTime()))
            return false
        field.edited(next)
        return true
    }
    function pickTime(hour, minute) {
        field.edited(DateTimeRules.withTime(field.value, hour, minute))
    }

    Popup {
        id: popup
        objectName: "dateTimePopup"
        y: field.height + 4
        x: field.width - width
        padding: 10
        property int month: field.value.getMonth()
        property int year: field.value.getFullYear()
        onAboutToShow: { month = field.value.getMonth(); year = field.value.getFullYear() }
        contentItem: RowLayout {
            spacing: 12
            ColumnLayout {
                visible: field.showsDate
                RowLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        objectName: "previousMonth"
                        text: "‹"
                        onClicked: { if (popup.month === 0) { popup.month = 11; popup.year-- } else popup.month-- }
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: DateTimeRules.monthTitle(popup.year, popup.month)
                        font.weight: Font.DemiBold
                    }
                    ToolButton {
                        objectName: "nextMonth"
                        text: "›"
                        onClicked: { if (popup.month === 11) { popup.month = 0; popup.year++ } else popup.month++ }
                    }
                }
                DayOfWeekRow { Layout.fillWidth: true; locale: grid.locale; font.pixelSize: 10 }
                MonthGrid {
                    id: grid
                    objectName: "monthGrid"
                    month: popup.month
                    year: popup.year
                    locale: Qt.locale()
                    Layout.preferredWidth: 230
                    delegate: Label {
                        required property var model
                        readonly property bool allowed: DateTimeRules.dayAllowed(model.date,
                            field.minimum === undefined ? null : field.minimum, field.maximum === undefined ? null : field.maximum)
                        readonly property bool chosen: model.day === field.value.getDate() && model.month === field.value.getMonth()
                                                       && model.year === field.value.getFullYear()
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: model.day
                        opacity: model.month === grid.month ? (allowed ? 1 : 0.3) : 0.25
                        color: chosen ? "white" : Appearance.text
                        background: Rectangle { radius: 12; color: chosen ? Appearance.accent : "transparent" }
                        Accessible.name: DateTimeRules.dayName(model.date)
                    }
                    onClicked: (date) => field.pickDay(date)
                }
            }
            RowLayout {
                visible: field.showsTime
                Tumbler {
                    id: hours
                    objectName: "hourWheel"
                    model: 24
                    visibleItemCount: 5
                    currentIndex: field.value.getHours()
                    delegate: Label { required property int index; text: String(index).padStart(2, "0"); horizontalAlignment: Text.AlignHCenter; opacity: 1 - Math.abs(Tumbler.displacement) / 3 }
                    onMovingChanged: if (!moving) field.pickTime(currentIndex, minutes.currentIndex)
                }
                Label { text: ":" }
                Tumbler {
                    id: minutes
                    objectName: "minuteWheel"
                    model: 60
                    visibleItemCount: 5
                    currentIndex: field.value.getMinutes()
                    delegate: Label { required property int index; text: String(index).padStart(2, "0"); horizontalAlignment: Text.AlignHCenter; opacity: 1 - Math.abs(Tumbler.displacement) / 3 }
                    onMovingChanged: if (!moving) field.pickTime(hours.currentIndex, currentIndex)
                }
            }
        }
    }
}
