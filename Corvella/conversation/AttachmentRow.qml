import QtQuick
import QtQuick.Controls
import Corvella

// One attachment: icon, name, type and size, and its actions on a stored message. Placed by hand
// rather than by layouts, and its save action is a bare button: a conversation makes every row of
// every message when it opens.
Item {
    id: row
    property var attachment: ({})
    signal preview()
    signal open()
    signal save()
    objectName: "attachmentRow"
    implicitWidth: 340
    implicitHeight: Math.max(icon.height, names.height, actions.height) + 16
    enabled: attachment.enabled === true
    Rectangle { x: 0; y: 2; width: parent.width; height: parent.height; radius: 14; color: Qt.rgba(0, 0, 0, 0.06) }
    Rectangle { anchors.fill: parent; radius: 14; color: Appearance.background; border.color: Appearance.separator }
    Image {
        id: icon
        x: 12
        y: Math.round((row.height - height) / 2)
        source: Symbols.source("doc")
        sourceSize: Qt.size(30, 30)
    }
    Column {
        id: names
        x: icon.x + icon.width + 10
        y: Math.round((row.height - height) / 2)
        width: Math.max(0, actions.x - 10 - x)
        spacing: 1
        Text { objectName: "attachmentName"; width: parent.width; text: row.attachment.name || ""
               textFormat: Text.PlainText; elide: Text.ElideMiddle; font.pixelSize: 13; font.weight: Font.Medium
               color: Appearance.text }
        Text { objectName: "attachmentDetail"; width: parent.width; text: row.attachment.detail || ""
               textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 11; color: Appearance.secondary }
    }
    Row {
        id: actions
        x: row.width - 12 - width
        y: Math.round((row.height - height) / 2)
        spacing: 10
        Text {
            objectName: "attachmentPreview"
            visible: row.attachment.preview === true
            y: Math.round((actions.height - height) / 2)
            text: "Visualizar"; color: row.enabled ? Appearance.accent : Appearance.secondary; font.pixelSize: 12
            MouseArea { anchors.fill: parent; enabled: row.enabled; cursorShape: Qt.PointingHandCursor; onClicked: row.preview()
                        hoverEnabled: true; ToolTip.text: "Pré-visualizar sem sair do Corvella"; ToolTip.visible: containsMouse }
        }
        Text {
            objectName: "attachmentOpen"
            visible: row.attachment.preview === true
            y: Math.round((actions.height - height) / 2)
            text: "Abrir"; color: row.enabled ? Appearance.accent : Appearance.secondary; font.pixelSize: 12
            MouseArea { anchors.fill: parent; enabled: row.enabled; cursorShape: Qt.PointingHandCursor; onClicked: row.open() }
        }
        AbstractButton {
            id: saveButton
            objectName: "attachmentSave"
            visible: row.attachment.save === true
            implicitWidth: 28
            implicitHeight: 28
            hoverEnabled: true
            text: "Salvar em Downloads"
            Accessible.name: text
            ToolTip.text: text; ToolTip.visible: hovered
            contentItem: Image {
                source: Symbols.source("arrow.down.circle")
                sourceSize: Qt.size(16, 16)
                fillMode: Image.Pad
                opacity: saveButton.enabled ? 1 : 0.5
            }
            background: Rectangle {
                radius: 6
                visible: saveButton.hovered || saveButton.down
                color: saveButton.down ? Qt.rgba(0.5, 0.5, 0.5, 0.3) : Qt.rgba(0.5, 0.5, 0.5, 0.15)
            }
            onClicked: row.save()
        }
    }
}
