import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The palette's search comes with its own feature; the actions the window offers are listed.
Rectangle {
    id: palette
    property var actions: []
    signal chosen(string id)
    signal closeRequested()
    width: 560
    height: column.implicitHeight + 24
    radius: 12
    color: Appearance.panel
    border.color: Appearance.separator
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        TextField { Layout.fillWidth: true; placeholderText: "Buscar ou agir"; focus: true; Keys.onEscapePressed: palette.closeRequested() }
        Repeater {
            model: palette.actions
            ItemDelegate {
                required property var modelData
                Layout.fillWidth: true
                contentItem: RowLayout {
                    Label { text: modelData.title; color: Appearance.text; Layout.fillWidth: true }
                    Label { text: modelData.shortcut; color: Appearance.secondary }
                }
                onClicked: { palette.chosen(modelData.id); palette.closeRequested() }
            }
        }
    }
}
