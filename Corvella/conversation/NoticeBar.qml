import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The model's one notice at the foot of the reading view, until the user closes it.
Item {
    id: bar
    property var notice: ({ shown: false })
    signal closed()
    objectName: "noticeBar"
    implicitHeight: notice.shown ? row.implicitHeight + 18 + 24 : 0
    visible: notice.shown
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: 12
        radius: 14
        color: Qt.rgba(Appearance.panel.r, Appearance.panel.g, Appearance.panel.b, 0.92)
        border.color: Appearance.separator
        opacity: bar.notice.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.notice.text || ""
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14; anchors.rightMargin: 14; anchors.topMargin: 9; anchors.bottomMargin: 9
            spacing: 8
            Image {
                source: Symbols.source(bar.notice.isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill")
                sourceSize: Qt.size(16, 16)
            }
            Label {
                objectName: "noticeText"
                Layout.fillWidth: true
                text: bar.notice.text || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Appearance.text
                font.pixelSize: 13
            }
            ToolButton {
                objectName: "noticeClose"
                icon.source: Symbols.source("xmark")
                flat: true
                ToolTip.text: "Fechar"
                ToolTip.visible: hovered
                Accessible.name: "Fechar"
                onClicked: bar.closed()
            }
        }
    }
}
