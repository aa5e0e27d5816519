import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Drafts begun elsewhere that no open conversation offers: "Rascunhos (n)" and one item per draft
// (its subject, then its account and date). Not shown, and no room taken, when there are none.
ToolButton {
    id: menu
    objectName: "remoteDraftsMenu"
    // {id, title, detail} rows, in order.
    property var drafts: []
    signal picked(string id)

    visible: drafts.length > 0
    icon.source: Symbols.source("doc.text")
    icon.width: 14
    icon.height: 14
    text: "Rascunhos (" + drafts.length + ")"
    display: AbstractButton.TextBesideIcon
    ToolTip.visible: hovered
    ToolTip.text: "Rascunhos começados em outro aparelho"
    onClicked: list.popup(menu, 0, menu.height)

    Menu {
        id: list
        objectName: "remoteDraftsList"
        width: 300
        Repeater {
            model: menu.drafts
            delegate: MenuItem {
                required property var modelData
                objectName: "remoteDraftItem"
                implicitHeight: lines.implicitHeight + 12
                contentItem: ColumnLayout {
                    id: lines
                    spacing: 2
                    Label { Layout.fillWidth: true; text: modelData.title; textFormat: Text.PlainText; elide: Text.ElideRight; color: Appearance.text }
                    Label { Layout.fillWidth: true; text: modelData.detail; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 11; color: Appearance.secondary }
                }
                onTriggered: menu.picked(modelData.id)
            }
        }
    }
}
