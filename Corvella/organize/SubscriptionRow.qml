import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One list: its initials, name and time, the sender's address, and the marks of its account, volume,
// choices and unsubscribe state.
ItemDelegate {
    id: row
    property var item: ({})
    property bool selected: false
    highlighted: selected
    topPadding: 4 + 6
    bottomPadding: 4 + 6
    leftPadding: 12
    rightPadding: 12
    contentItem: RowLayout {
        spacing: 10
        Avatar { Layout.alignment: Qt.AlignTop; name: row.item.name || ""; size: 38 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: row.item.name || ""
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Label { text: row.item.when || ""; font.pixelSize: 11; color: Appearance.secondary }
            }
            Label {
                Layout.fillWidth: true
                text: row.item.address || ""
                font.pixelSize: 12
                color: Appearance.secondary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                AccountMark { name: row.item.accountName || "" }
                Repeater {
                    model: row.item.chips || []
                    Chip { required property var modelData; text: modelData.text; tone: modelData.tone }
                }
            }
        }
    }
}
