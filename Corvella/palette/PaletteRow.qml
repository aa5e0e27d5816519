import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// One listed item of the palette: a conversation, an action or the server search. The palette
// decides which rows exist and which is selected; this only shows. Only the parts of the row's own
// kind are made: every keystroke makes rows anew, and each part not shown would cost its making.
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
        visible: row.selected
        color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.16)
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

        Loader {
            Layout.fillWidth: true
            sourceComponent: row.item.kind === "conversation" ? conversation
                           : row.item.kind === "action" ? action
                           : row.item.kind === "serverSearch" ? serverSearch : null
        }
        KeyCap {
            objectName: "returnCap"
            visible: row.selected
            text: "↵"
        }
    }

    Component {
        id: conversation
        RowLayout {
            spacing: 10
            Avatar {
                name: row.item.title || ""
                size: 28
            }
            ColumnLayout {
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
                    // Every run is escaped in C++; rich text only carries the highlight, and a snippet
                    // without one comes as plain text.
                    readonly property bool highlighted: (row.item.snippetHtml || "") !== ""
                    text: highlighted ? row.item.snippetHtml : (row.item.snippetText || "")
                    textFormat: highlighted ? Text.RichText : Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    font.pixelSize: 12
                    color: Appearance.secondary
                }
            }
            ColumnLayout {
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
                    Loader {
                        active: row.item.outside === true
                        visible: active
                        sourceComponent: IconImage {
                            objectName: "outsideMark"
                            source: Symbols.source("archivebox")
                            sourceSize: Qt.size(11, 11)
                            color: Appearance.secondary
                            ToolTip.visible: outsideHover.hovered
                            ToolTip.text: "Fora da Caixa: Arquivo ou Enviados, guardado neste computador"
                            HoverHandler { id: outsideHover }
                        }
                    }
                    AccountMark {
                        visible: !!row.item.account
                        account: row.item.account || null
                        isSelected: false
                    }
                }
            }
        }
    }

    Component {
        id: action
        RowLayout {
            spacing: 10
            Rectangle {
                width: 28; height: 28; radius: 7
                color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.07)
                IconImage {
                    anchors.centerIn: parent
                    source: Symbols.source(row.item.symbol || "")
                    sourceSize: Qt.size(16, 16)
                    color: Appearance.text
                }
            }
            Label {
                text: row.item.title || ""
                textFormat: Text.PlainText
                color: Appearance.text
                Layout.fillWidth: true
            }
            KeyCap {
                visible: (row.item.shortcut || "") !== ""
                text: row.item.shortcut || ""
            }
        }
    }

    Component {
        id: serverSearch
        RowLayout {
            spacing: 10
            Rectangle {
                width: 28; height: 28; radius: 7
                color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.07)
                IconImage {
                    anchors.centerIn: parent
                    source: Symbols.source("tray.2")
                    sourceSize: Qt.size(16, 16)
                    color: Appearance.text
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Label { text: row.item.title || ""; textFormat: Text.PlainText; color: Appearance.text; elide: Text.ElideRight; Layout.fillWidth: true }
                Label {
                    text: "Arquivo, Enviados e as outras pastas, direto no servidor"
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
            }
            Loader {
                active: row.searchingServer
                visible: active
                sourceComponent: BusyIndicator {
                    objectName: "serverProgress"
                    running: true
                    implicitWidth: 22; implicitHeight: 22
                }
            }
        }
    }
}
