import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The message a task came from: a caption, its title and excerpt, its date; clickable to open the
// conversation when the caller allows it and the account is still there.
AbstractButton {
    id: card
    // caption, title, excerpt, date, opens, help (from TaskPart's task.source)
    required property var source
    property bool openable: false
    readonly property bool opens: openable && source.opens === true
    signal openRequested()
    hoverEnabled: opens
    padding: 10
    implicitWidth: 360
    PlainToolTip { text: card.source.help || ""; shown: card.opens && card.hovered }
    onClicked: if (opens) openRequested()
    background: Rectangle {
        radius: 10
        color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, card.hovered ? 0.07 : 0.04)
    }
    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Label { text: card.source.caption || ""; font.pixelSize: 11; color: Appearance.secondary }
            Label {
                Layout.fillWidth: true
                text: card.source.title || ""
                textFormat: Text.PlainText
                font.pixelSize: 13; font.weight: Font.Medium
                elide: Text.ElideRight; maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                visible: (card.source.excerpt || "") !== ""
                text: card.source.excerpt || ""
                textFormat: Text.PlainText
                font.pixelSize: 13; color: Appearance.secondary
                wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 2
            }
        }
        Label {
            Layout.alignment: Qt.AlignTop
            visible: (card.source.date || "") !== ""
            text: card.source.date || ""
            font.pixelSize: 11; color: Appearance.secondary
        }
        IconImage {
            Layout.alignment: Qt.AlignTop
            visible: card.opens
            source: Symbols.source("chevron.right")
            sourceSize: Qt.size(11, 11)
            color: Appearance.secondary
            opacity: 0.7
        }
    }
}
