import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One attachment: icon, name, type and size, and its actions on a stored message.
Item {
    id: row
    property var attachment: ({})
    signal preview()
    signal open()
    signal save()
    objectName: "attachmentRow"
    implicitWidth: 340
    implicitHeight: content.implicitHeight + 16
    enabled: attachment.enabled === true
    Rectangle { x: 0; y: 2; width: parent.width; height: parent.height; radius: 14; color: Qt.rgba(0, 0, 0, 0.06) }
    Rectangle { anchors.fill: parent; radius: 14; color: Appearance.background; border.color: Appearance.separator }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12; anchors.rightMargin: 12; anchors.topMargin: 8; anchors.bottomMargin: 8
        spacing: 10
        Image { source: Symbols.source("doc"); sourceSize: Qt.size(30, 30) }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text { objectName: "attachmentName"; Layout.fillWidth: true; text: row.attachment.name || ""
                    textFormat: Text.PlainText; elide: Text.ElideMiddle; font.pixelSize: 13; font.weight: Font.Medium
                    color: Appearance.text }
            Text { objectName: "attachmentDetail"; Layout.fillWidth: true; text: row.attachment.detail || ""
                    textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 11; color: Appearance.secondary }
        }
        Text {
            objectName: "attachmentPreview"
            visible: row.attachment.preview === true
            text: "Visualizar"; color: row.enabled ? Appearance.accent : Appearance.secondary; font.pixelSize: 12
            MouseArea { anchors.fill: parent; enabled: row.enabled; cursorShape: Qt.PointingHandCursor; onClicked: row.preview()
                        hoverEnabled: true; ToolTip.text: "Pré-visualizar sem sair do Corvella"; ToolTip.visible: containsMouse }
        }
        Text {
            objectName: "attachmentOpen"
            visible: row.attachment.preview === true
            text: "Abrir"; color: row.enabled ? Appearance.accent : Appearance.secondary; font.pixelSize: 12
            MouseArea { anchors.fill: parent; enabled: row.enabled; cursorShape: Qt.PointingHandCursor; onClicked: row.open() }
        }
        ToolButton {
            objectName: "attachmentSave"
            visible: row.attachment.save === true
            icon.source: Symbols.source("arrow.down.circle")
            display: AbstractButton.IconOnly
            text: "Salvar em Downloads"
            ToolTip.text: text; ToolTip.visible: hovered
            onClicked: row.save()
        }
    }
}
