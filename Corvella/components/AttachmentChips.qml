pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The staged files as chips, the progress while files are added, the space used once past half
// the limit, and the last staging failure in red.
ColumnLayout {
    id: chips
    property QtObject attachments
    spacing: 4
    readonly property bool hasRow: attachments !== null
                                   && (attachments.fileList.length > 0 || attachments.adding > 0)
    visible: attachments !== null && (attachments.fileList.length > 0 || attachments.adding > 0
                                      || attachments.error !== "")

    Flickable {
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight
        contentWidth: row.implicitWidth
        clip: true
        visible: chips.hasRow
        RowLayout {
            id: row
            spacing: 6
            Repeater {
                model: chips.attachments ? chips.attachments.fileList : []
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    objectName: "attachmentChip"
                    radius: 8
                    color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.06)
                    implicitHeight: chipRow.implicitHeight + 8
                    implicitWidth: chipRow.implicitWidth + 14
                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        Image { source: Symbols.source("paperclip"); sourceSize: Qt.size(12, 12) }
                        Label {
                            text: chip.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            Layout.maximumWidth: 180
                            font.pixelSize: 12
                            color: Appearance.text
                        }
                        Label { text: chip.modelData.sizeText; font.pixelSize: 11; color: Appearance.secondary }
                        ToolButton {
                            id: removeButton
                            implicitWidth: 18
                            implicitHeight: 18
                            padding: 0
                            icon.source: Symbols.source("xmark.circle.fill")
                            icon.width: 14
                            icon.height: 14
                            PlainToolTip { text: "Tirar " + chip.modelData.name; shown: removeButton.hovered }
                            onClicked: chips.attachments.removeId(chip.modelData.id)
                        }
                    }
                }
            }
            BusyIndicator {
                visible: chips.attachments && chips.attachments.adding > 0
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }
            Label {
                objectName: "attachingLabel"
                visible: chips.attachments && chips.attachments.adding > 0
                text: "Anexando…"
                font.pixelSize: 11
                color: Appearance.secondary
            }
        }
    }
    Label {
        objectName: "spaceLine"
        visible: text !== ""
        text: chips.attachments ? chips.attachments.spaceLine : ""
        font.pixelSize: 11
        color: Appearance.secondary
    }
    Label {
        objectName: "attachmentError"
        visible: text !== ""
        text: chips.attachments ? chips.attachments.error : ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#d70015"
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
