import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One entry of the day: its time (timed entries only), its check or symbol, and its texts, which
// open it.
Rectangle {
    id: row
    required property var entry
    signal opened(string entryId)
    readonly property string kind: entry.kind
    readonly property color tint: kind === "task" || kind === "projected" ? Theme.green
                                  : kind === "cancelled" ? Theme.red
                                  : kind === "invite" ? Theme.violet : Theme.blue
    objectName: "entry:" + entry.id
    implicitHeight: line.implicitHeight + 18
    radius: 10
    color: hover.hovered ? Theme.surface : "transparent"
    HoverHandler { id: hover }

    RowLayout {
        id: line
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 8; rightMargin: 8; topMargin: 9 }
        spacing: 12
        Text {
            visible: row.entry.time !== ""
            Layout.preferredWidth: 48
            Layout.alignment: Qt.AlignTop
            topPadding: 3
            horizontalAlignment: Text.AlignRight
            text: row.entry.time
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Appearance.secondary
        }
        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignTop
            TaskCheck {
                visible: row.kind === "task"
                anchors.horizontalCenter: parent.horizontalCenter
                taskId: row.entry.taskId
                size: 16
            }
            IconImage {
                visible: row.kind !== "task"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 1
                source: Symbols.source(row.kind === "projected" ? "repeat"
                                       : row.kind === "cancelled" ? "calendar.badge.minus"
                                       : row.kind === "invite" ? "envelope.badge" : "calendar")
                sourceSize: Qt.size(14, 14)
                color: row.tint
                HoverHandler { id: symbolHover }
                ToolTip.visible: row.kind === "projected" && symbolHover.hovered
                ToolTip.text: "Ocorrência prevista"
            }
        }
        AbstractButton {
            objectName: "open"
            Layout.fillWidth: true
            implicitHeight: texts.implicitHeight
            onClicked: row.opened(row.entry.id)
            Accessible.name: row.entry.title
            contentItem: ColumnLayout {
                id: texts
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: row.entry.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    font.strikeout: row.kind === "cancelled"
                    color: row.kind === "cancelled" ? Appearance.secondary : Appearance.text
                }
                Text {
                    Layout.fillWidth: true
                    text: row.entry.subtitle
                    textFormat: Text.PlainText
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
                Text {
                    Layout.fillWidth: true
                    visible: row.entry.detail !== ""
                    text: row.entry.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: row.tint
                }
            }
        }
    }
}
