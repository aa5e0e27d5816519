import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Automatic, light or dark, as three drawn miniatures of the main window.
Item {
    id: picker
    property string selection: "system"
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 12
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 22
        Repeater {
            model: [{ option: "system", label: "Automático" }, { option: "light", label: "Claro" }, { option: "dark", label: "Escuro" }]
            onItemAdded: (index, item) => item.chosen.connect(() => picker.selection = item.modelData.option)
            ColumnLayout {
                id: option
                required property var modelData
                objectName: "appearance_" + modelData.option
                readonly property bool selected: picker.selection === modelData.option
                spacing: 7
                Accessible.name: modelData.label
                Accessible.role: Accessible.RadioButton
                Accessible.checked: selected
                // Each miniature is a stop of the Tab order; Space or Return chooses it, and the
                // arrows choose the one beside it.
                activeFocusOnTab: true
                signal chosen()
                Keys.onSpacePressed: option.chosen()
                Keys.onReturnPressed: option.chosen()
                Keys.onEnterPressed: option.chosen()
                Keys.onLeftPressed: option.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onRightPressed: option.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Rectangle {
                    Layout.preferredWidth: 112 + 6 + 6
                    Layout.preferredHeight: 72 + 6 + 6
                    radius: 11
                    color: "transparent"
                    border.width: 3
                    border.color: option.selected ? Appearance.accent : "transparent"
                    Item {
                        x: 6; y: 6; width: 112; height: 72
                        WindowThumbnail { anchors.fill: parent; dark: option.modelData.option === "dark" }
                        Item {
                            visible: option.modelData.option === "system"
                            x: 56; width: 56; height: 72; clip: true
                            WindowThumbnail { x: -56; width: 112; height: 72; dark: true }
                        }
                        Rectangle { anchors.fill: parent; radius: 8; color: "transparent"; border.color: Appearance.separator }
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: option.modelData.label
                    font.bold: option.selected
                    color: option.selected ? Appearance.text : Appearance.secondary
                }
                TapHandler { onTapped: option.chosen() }
            }
        }
    }
}
