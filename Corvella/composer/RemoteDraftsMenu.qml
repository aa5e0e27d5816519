pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The drafts begun on another device that no open conversation offers: a pull-down button
// "Rascunhos (n)" with one two-line item per draft. Nothing, taking no room, when there is none.
// `pick` hands over the chosen draft's fields, `pickedId` its key (what a composer adopts by).
ToolButton {
    id: button
    property QtObject appModel
    signal pick(var draft)
    signal pickedId(string id)

    RemoteDraftsList {
        id: list
        appModel: button.appModel
    }

    visible: list.count > 0
    implicitWidth: visible ? implicitContentWidth + leftPadding + rightPadding : 0
    implicitHeight: visible ? implicitContentHeight + topPadding + bottomPadding : 0
    text: list.title
    icon.source: Symbols.source("doc.text")
    icon.color: Appearance.text
    icon.width: 14
    icon.height: 14
    display: AbstractButton.TextBesideIcon
    font.pixelSize: 12
    ToolTip.visible: hovered
    ToolTip.text: "Rascunhos começados em outro aparelho"
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "remoteDraftsPopup"
        y: button.height
        Repeater {
            model: list.rows
            MenuItem {
                id: entry
                required property var modelData
                objectName: "remoteDraftItem"
                implicitHeight: lines.implicitHeight + 12
                contentItem: ColumnLayout {
                    id: lines
                    spacing: 1
                    Label {
                        textFormat: Text.PlainText
                        text: entry.modelData.subject
                        font.pixelSize: 13
                        color: Appearance.text
                        elide: Text.ElideRight
                        Layout.maximumWidth: 320
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: entry.modelData.detail
                        font.pixelSize: 11
                        color: Appearance.secondary
                        elide: Text.ElideRight
                        Layout.maximumWidth: 320
                    }
                }
                onTriggered: {
                    const chosen = list.draft(entry.modelData.id)
                    if (chosen.messageId !== undefined) {
                        button.pick(chosen)
                        button.pickedId(entry.modelData.id)
                    }
                }
            }
        }
    }
}
