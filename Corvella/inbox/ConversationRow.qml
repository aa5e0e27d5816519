import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One row of the conversation list: avatar with the unread dot, names and date, subject, excerpt
// with the unread count and account, the chip strip and the waiting line. Everything it shows comes
// from the list's roles.
Item {
    id: row
    required property int index
    required property string conversationId
    required property string title
    required property string counterpart
    required property string subject
    required property string excerpt
    required property bool own
    required property string date
    required property int unread
    required property string unreadText
    required property bool starred
    required property bool muted
    required property string accountName
    required property string accountColor
    required property string accountColorDark
    required property var chips
    required property string waiting
    required property bool selected
    required property string accessibleName
    signal clicked(int modifiers)
    signal menuRequested(real x, real y)

    readonly property color blue: Appearance.dark ? "#8CB6FF" : "#2261BD"
    readonly property color amber: Appearance.dark ? "#E3B341" : "#8A5B00"
    readonly property color rowBackground: selected ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.18)
                                                    : Appearance.background
    width: ListView.view ? ListView.view.width : 320
    Accessible.role: Accessible.ListItem
    Accessible.name: row.accessibleName
    Accessible.selected: row.selected
    implicitHeight: content.implicitHeight + 10

    // The highlight of a selected row; an unselected row draws nothing of its own behind it.
    Rectangle {
        visible: row.selected
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 6
        color: row.rowBackground
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 5
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 38
            implicitHeight: 38
            Avatar {
                readonly property var photos: AppModel.senderPhotos
                name: row.title
                size: 38
                // Read again when a photo arrives; the store answers from memory at once.
                image: photos && row.counterpart !== "" ? (photos.revision, photos.source(row.counterpart)) : ""
            }
            // The dot with its ring of the row's background, cut into the avatar: one circle.
            Rectangle {
                objectName: "unreadDot"
                visible: row.unread > 0
                x: -1 - 2; y: -1 - 2
                width: 13; height: 13; radius: 6.5
                color: row.selected ? Appearance.text : row.blue
                border.width: 2
                border.color: row.rowBackground
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: row.unread > 0 ? Font.DemiBold : Font.Normal
                    color: Appearance.text
                }
                IconImage {
                    visible: row.muted
                    source: Symbols.source("bell.slash")
                    sourceSize: Qt.size(11, 11)
                    color: Appearance.secondary
                }
                IconImage {
                    visible: row.starred
                    source: Symbols.source("star.fill")
                    sourceSize: Qt.size(11, 11)
                    color: row.selected ? Appearance.text : row.amber
                }
                Text {
                    visible: row.date !== ""
                    text: row.date
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: row.unread > 0 ? Font.DemiBold : Font.Normal
                    color: row.selected ? Appearance.text : row.unread > 0 ? row.blue : Appearance.secondary
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.subject
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: row.unread > 0 ? Font.DemiBold : Font.Normal
                color: Appearance.text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: (row.own ? "Você: " : "") + row.excerpt
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: Appearance.secondary
                }
                Rectangle {
                    visible: row.unreadText !== ""
                    implicitWidth: countLabel.implicitWidth + 10
                    implicitHeight: countLabel.implicitHeight + 2
                    radius: height / 2
                    color: row.selected ? "transparent" : Qt.rgba(row.blue.r, row.blue.g, row.blue.b, 0.1)
                    Text {
                        id: countLabel
                        anchors.centerIn: parent
                        text: row.unreadText
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: row.selected ? Appearance.text : row.blue
                    }
                }
                AccountMark {
                    name: row.accountName
                    accountColor: Appearance.dark ? row.accountColorDark : row.accountColor
                    isSelected: row.selected
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.topMargin: 3
                visible: row.chips.length > 0
                implicitHeight: chipRow.implicitHeight
                clip: true
              Row {
                id: chipRow
                spacing: 4
                Repeater {
                    model: row.chips
                    Chip {
                        required property var modelData
                        text: modelData.text
                        symbol: modelData.symbol
                        tone: modelData.tone
                        tooltip: modelData.tooltip
                    }
                }
              }
            }
            RowLayout {
                visible: row.waiting !== ""
                spacing: 4
                IconImage { source: Symbols.source("hourglass"); sourceSize: Qt.size(11, 11); color: Appearance.secondary }
                Text { text: row.waiting; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary }
            }
        }
    }
}
