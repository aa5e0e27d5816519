import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One listed item of the palette: a conversation, an action or the server search. The palette
// decides which rows exist and which is selected; this only shows.
Item {
    id: row
    property var item: ({})
    property bool selected: false
    property bool searchingServer: false
    signal hovered()
    signal clicked()
    implicitHeight: content.implicitHeight + 12
    implicitWidth: 640

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 10
        color: row.selected ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.16)
                            : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: row.hovered()
        onClicked: row.clicked()
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        // A conversation.
        Avatar {
            visible: row.item.kind === "conversation"
            name: row.item.title || ""
            size: 28
        }
        ColumnLayout {
            visible: row.item.kind === "conversation"
            Layout.fillWidth: true
            spacing: 1
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Label {
                    text: row.item.title || ""
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    color: Appearance.text
                    Layout.maximumWidth: 260
                }
                Label {
                    visible: (row.item.subject || "") !== ""
                    text: row.item.subject || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Appearance.secondary
                    Layout.fillWidth: true
                }
                Item { Layout.fillWidth: true; visible: (row.item.subject || "") === "" }
            }
            Label {
                objectName: "snippet"
                Layout.fillWidth: true
                // Every run is escaped in C++; rich text only carries the highlight.
                text: row.item.snippetHtml || ""
                textFormat: Text.RichText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font.pixelSize: 12
                color: Appearance.secondary
            }
        }
        ColumnLayout {
            visible: row.item.kind === "conversation"
            spacing: 2
            Layout.minimumWidth: 6
            Label {
                Layout.alignment: Qt.AlignRight
                visible: (row.item.dateLabel || "") !== ""
                text: row.item.dateLabel || ""
                font.pixelSize: 11
                color: Appearance.secondary
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 4
                IconImage {
                    objectName: row.item.kind === "conversation" ? "outsideMark" : ""
                    visible: row.item.outside === true
                    source: Symbols.source("archivebox")
                    sourceSize: Qt.size(11, 11)
                    color: Appearance.secondary
                    ToolTip.visible: outsideHover.hovered
                    ToolTip.text: "Fora da Caixa: Arquivo ou Enviados, guardado neste computador"
                    HoverHandler { id: outsideHover }
                }
                AccountMark {
                    visible: !!row.item.account
                    account: row.item.account || null
                    isSelected: false
                }
            }
        }

        // An action, or the server search.
        Rectangle {
            visible: row.item.kind === "action" || row.item.kind === "serverSearch"
            width: 28; height: 28; radius: 7
            color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.07)
            IconImage {
                anchors.centerIn: parent
                source: Symbols.source(row.item.kind === "serverSearch" ? "tray.2" : (row.item.symbol || ""))
                sourceSize: Qt.size(16, 16)
                color: Appearance.text
            }
        }
        Label {
            visible: row.item.kind === "action"
            text: row.item.title || ""
            textFormat: Text.PlainText
            color: Appearance.text
            Layout.fillWidth: true
        }
        KeyCap {
            visible: row.item.kind === "action" && (row.item.shortcut || "") !== ""
            text: row.item.shortcut || ""
        }
        ColumnLayout {
            visible: row.item.kind === "serverSearch"
            Layout.fillWidth: true
            spacing: 1
            Label { text: row.item.title || ""; textFormat: Text.PlainText; color: Appearance.text; elide: Text.ElideRight; Layout.fillWidth: true }
            Label {
                text: "Arquivo, Enviados e as outras pastas, direto no servidor"
                font.pixelSize: 11
                color: Appearance.secondary
            }
        }
        BusyIndicator {
            objectName: row.item.kind === "serverSearch" ? "serverProgress" : ""
            visible: row.item.kind === "serverSearch" && row.searchingServer
            running: visible
            implicitWidth: 22; implicitHeight: 22
        }

        KeyCap {
            objectName: "returnCap"
            visible: row.selected
            text: "↵"
        }
    }
}
