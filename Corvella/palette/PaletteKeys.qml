pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The footer that explains the palette's keys.
Item {
    id: keys
    implicitHeight: row.implicitHeight + 16
    implicitWidth: row.implicitWidth + 36
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 14
        Repeater {
            model: [
                { caps: ["↑", "↓"], word: "escolher" },
                { caps: ["↵"], word: "abrir" },
                { caps: [">"], word: "só ações" },
                { caps: ["esc"], word: "fechar" }
            ]
            RowLayout {
                id: hint
                required property var modelData
                spacing: 3
                Repeater {
                    model: hint.modelData.caps
                    KeyCap { required property string modelData; text: modelData }
                }
                Label { text: hint.modelData.word; font.pixelSize: 11; color: Appearance.secondary }
            }
        }
        Item { Layout.fillWidth: true }
    }
}
