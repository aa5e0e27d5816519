import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Who the conversation is with, what it is about, its account and place, and the phishing chip.
Rectangle {
    id: header
    property var content: ({})
    property color accountColor: Appearance.accent
    objectName: "conversationHeader"
    implicitHeight: row.implicitHeight + 20
    color: Qt.rgba(Appearance.panel.r, Appearance.panel.g, Appearance.panel.b, 0.92)
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Appearance.separator }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20; anchors.rightMargin: 20; anchors.topMargin: 10; anchors.bottomMargin: 10
        spacing: 12
        // The sender's picture once the store has one, else the title's initials.
        Avatar {
            objectName: "headerAvatar"
            name: header.content.title || ""
            size: 42
            image: AppModel && AppModel.senderPhotos
                   ? (AppModel.senderPhotos.revision, AppModel.senderPhotos.source(header.content.counterpart || "")) : ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "headerTitle"
                Layout.fillWidth: true
                text: header.content.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 18; font.bold: true
                color: Appearance.text
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Label { text: header.content.subject || ""; textFormat: Text.PlainText; elide: Text.ElideRight
                        Layout.maximumWidth: 420; color: Appearance.secondary; font.pixelSize: 13 }
                Label { text: "·"; color: Appearance.secondary; font.pixelSize: 13 }
                Rectangle { width: 6; height: 6; radius: 3; color: header.accountColor }
                Label { text: header.content.account || ""; textFormat: Text.PlainText; color: Appearance.secondary; font.pixelSize: 13 }
                Label { objectName: "breadcrumb"; text: header.content.breadcrumb || ""; textFormat: Text.PlainText
                        color: Appearance.secondary; font.pixelSize: 13 }
            }
        }
        Rectangle {
            objectName: "phishingChip"
            visible: header.content.phishing === true
            radius: height / 2
            color: Qt.rgba(0.85, 0.19, 0.15, 0.14)
            implicitWidth: chipRow.implicitWidth + 16
            implicitHeight: chipRow.implicitHeight + 6
            RowLayout {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Image { source: Symbols.source("exclamationmark.triangle.fill"); sourceSize: Qt.size(11, 11) }
                Label { text: "Possível phishing"; color: "#d93025"; font.pixelSize: 11; font.bold: true }
            }
            HoverHandler { id: chipHover }
            PlainToolTip { text: header.content.phishingHelp || ""; shown: chipHover.hovered }
        }
    }
}
