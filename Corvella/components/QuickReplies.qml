import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Up to three short answers written by the on-device model: a loading row while they are asked
// for, then one capsule per answer (clicking one hands its text over), else nothing, taking no room.
Item {
    id: root
    property bool loading: false
    property var replies: []
    signal picked(string text)

    visible: loading || replies.length > 0
    implicitHeight: visible ? (loading ? loadingRow.implicitHeight : scroller.implicitHeight) : 0
    implicitWidth: loading ? loadingRow.implicitWidth : row.implicitWidth

    RowLayout {
        id: loadingRow
        objectName: "quickRepliesLoading"
        visible: root.loading
        spacing: 6
        WaitingDots {
            running: root.loading
            size: 14
        }
        Label {
            text: "Sugerindo respostas neste computador…"
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }

    Flickable {
        id: scroller
        objectName: "quickRepliesRow"
        visible: !root.loading && root.replies.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: row.implicitHeight
        height: implicitHeight
        contentWidth: row.implicitWidth
        contentHeight: row.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        RowLayout {
            id: row
            spacing: 6
            ToolButton {
                padding: 0
                focusPolicy: Qt.NoFocus
                hoverEnabled: false
                background: null
                icon.source: Symbols.source("sparkles")
                icon.color: Appearance.secondary
                icon.width: 14
                icon.height: 14
                Layout.alignment: Qt.AlignVCenter
            }
            Repeater {
                model: root.replies
                AbstractButton {
                    id: reply
                    required property string modelData
                    objectName: "quickReply"
                    Layout.alignment: Qt.AlignVCenter
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 5
                    bottomPadding: 5
                    text: modelData
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: reply.text
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: Appearance.text
                        width: Math.min(implicitWidth, 360)
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.12)
                    }
                    PlainToolTip { text: reply.text; shown: reply.hovered }
                    onClicked: root.picked(modelData)
                }
            }
        }
    }
}
