import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A date and/or time: a button showing the value that opens a calendar of the month (the locale's
// first weekday) and, with a time, hour and minute wheels. A new day keeps the clock time, a new time
// keeps the day; days outside minimum..maximum cannot be picked. In the open calendar the arrow keys
// move the day (a week up and down), the wheels step with Up and Down once focused (Tab), Return closes.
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

    function bound(limit) { return limit === undefined ? null : limit }
    function pickDay(day) {
        const next = DateTimeRules.withDay(field.value, day, bound(field.minimum), bound(field.maximum))
        if (isNaN(next.getTime()))
            return false
        field.edited(next)
        return true
    }
    function moveDay(days) {
        const next = DateTimeRules.movedByDays(field.value, days, bound(field.minimum), bound(field.maximum))
        if (!isNaN(next.getTime()))
            field.edited(next)
    }
    function pickTime(hour, minute) {
        if (hour !== field.value.getHours() || minute !== field.value.getMinutes())
            field.edited(DateTimeRules.withTime(field.value, hour, minute))
    }
    // The grid follows a day picked in another month (by the keys, or a click on a spill-over day).
    onValueChanged: { popup.month = value.getMonth(); popup.year = value.getFullYear() }

    Popup {
        id: popup
        objectName: "dateTimePopup"
        y: field.height + 4
        // Under the button, its right edge on the button's; from the button's left edge when that
        // would leave the window. Reads the implicit width: the popup's own width shrinks when it
        // meets the window's edge, and an x that follows it would never settle.
        x: field.mapToItem(null, field.width - implicitWidth, 0).x < 0 ? 0 : field.width - implicitWidth
        padding: 10
        focus: true
        property int month: field.value.getMonth()
        property int year: field.value.getFullYear()
        onAboutToShow: { month = field.value.getMonth(); year = field.value.getFullYear() }
        onOpened: (field.showsDate ? grid : hours).forceActiveFocus()
        contentItem: RowLayout {
            spacing: 12
            ColumnLayout {
                visible: field.showsDate
                RowLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        objectName: "previousMonth"
                        text: "‹"
                        focusPolicy: Qt.NoFocus
                        onClicked: { if (popup.month === 0) { popup.month = 11; popup.year-- } else popup.month-- }
                    }
                    Label {
                        objectName: "monthTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: DateTimeRules.monthTitle(popup.year, popup.month)
                        font.weight: Font.DemiBold
                    }
                    ToolButton {
                        objectName: "nextMonth"
                        text: "›"
                        focusPolicy: Qt.NoFocus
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
                    activeFocusOnTab: true
                    Keys.onPressed: (event) => {
                        const steps = { [Qt.Key_Left]: -1, [Qt.Key_Right]: 1, [Qt.Key_Up]: -7, [Qt.Key_Down]: 7 }
                        if (steps[event.key] !== undefined) {
                            field.moveDay(steps[event.key])
                            event.accepted = true
                        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            popup.close()
                            event.accepted = true
                        }
                    }
                    delegate: Label {
                        required property var model
                        readonly property bool allowed: DateTimeRules.dayAllowed(model.date,
                            field.bound(field.minimum), field.bound(field.maximum))
                        readonly property bool chosen: model.day === field.value.getDate() && model.month === field.value.getMonth()
                                                       && model.year === field.value.getFullYear()
                        objectName: "day-" + model.year + "-" + (model.month + 1) + "-" + model.day
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: model.day
                        opacity: model.month === grid.month ? (allowed ? 1 : 0.3) : 0.25
                        color: chosen ? "white" : Appearance.text
                        background: Rectangle {
                            radius: 12
                            color: parent.chosen ? Appearance.accent : "transparent"
                            border.width: parent.chosen && grid.activeFocus ? 2 : 0
                            border.color: Qt.lighter(Appearance.accent, 1.4)
                        }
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
                    activeFocusOnTab: true
                    currentIndex: field.value.getHours()
                    Accessible.name: "Hora"
                    delegate: Label { required property int index; objectName: "hour-" + index; text: String(index).padStart(2, "0"); horizontalAlignment: Text.AlignHCenter; opacity: 1 - Math.abs(Tumbler.displacement) / 3 }
                    // A flick ends on its hour, a click picks one; the keys and the mouse wheel step
                    // one hour, round the clock. The handlers lie above the wheel, seeing the pointer
                    // before it and taking nothing from its drag.
                    Item {
                        id: hourPointer
                        anchors.fill: parent; z: 1
                        TapHandler {
                            onTapped: (point) => {
                                const i = DateTimeRules.wheelIndexAt(hours.currentIndex, hours.count, hours.visibleItemCount,
                                                                     point.position.y, hours.height)
                                if (i >= 0)
                                    field.pickTime(i, field.value.getMinutes())
                            }
                        }
                        WheelCatcher { target: hourPointer; onTurned: (delta) => field.edited(DateTimeRules.steppedTime(field.value, true, DateTimeRules.wheelSteps(delta))) }
                    }
                    onMovingChanged: if (!moving) field.pickTime(currentIndex, field.value.getMinutes())
                    Keys.onUpPressed: field.edited(DateTimeRules.steppedTime(field.value, true, -1))
                    Keys.onDownPressed: field.edited(DateTimeRules.steppedTime(field.value, true, 1))
                    Keys.onReturnPressed: popup.close()
                    Keys.onEnterPressed: popup.close()
                    background: Rectangle { radius: 6; color: "transparent"; border.width: hours.activeFocus ? 1 : 0; border.color: Appearance.accent }
                }
                Label { text: ":" }
                Tumbler {
                    id: minutes
                    objectName: "minuteWheel"
                    model: 60
                    visibleItemCount: 5
                    activeFocusOnTab: true
                    currentIndex: field.value.getMinutes()
                    Accessible.name: "Minuto"
                    delegate: Label { required property int index; objectName: "minute-" + index; text: String(index).padStart(2, "0"); horizontalAlignment: Text.AlignHCenter; opacity: 1 - Math.abs(Tumbler.displacement) / 3 }
                    // Above the wheel, seeing the pointer before it and taking nothing from its drag.
                    Item {
                        id: minutePointer
                        anchors.fill: parent; z: 1
                        TapHandler {
                            onTapped: (point) => {
                                const i = DateTimeRules.wheelIndexAt(minutes.currentIndex, minutes.count, minutes.visibleItemCount,
                                                                     point.position.y, minutes.height)
                                if (i >= 0)
                                    field.pickTime(field.value.getHours(), i)
                            }
                        }
                        WheelCatcher { target: minutePointer; onTurned: (delta) => field.edited(DateTimeRules.steppedTime(field.value, false, DateTimeRules.wheelSteps(delta))) }
                    }
                    onMovingChanged: if (!moving) field.pickTime(field.value.getHours(), currentIndex)
                    Keys.onUpPressed: field.edited(DateTimeRules.steppedTime(field.value, false, -1))
                    Keys.onDownPressed: field.edited(DateTimeRules.steppedTime(field.value, false, 1))
                    Keys.onReturnPressed: popup.close()
                    Keys.onEnterPressed: popup.close()
                    background: Rectangle { radius: 6; color: "transparent"; border.width: minutes.activeFocus ? 1 : 0; border.color: Appearance.accent }
                }
            }
        }
    }
}
