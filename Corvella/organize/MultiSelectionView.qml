import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Two or more conversations selected: how many, one button per action that applies to all of them,
// the snooze presets and the keys that do the same. Esc empties the selection.
Item {
    id: view
    objectName: "multiSelection"
    property alias inbox: pane.inbox
    property alias pane: pane

    SelectionPane { id: pane; appModel: AppModel }

    Shortcut {
        sequence: "Esc"
        enabled: pane.shown && view.visible
        onActivated: pane.clear()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 620)
        spacing: 16
        Image {
            Layout.alignment: Qt.AlignHCenter
            source: Symbols.source("square.stack.3d.up")
            sourceSize: Qt.size(44, 44)
            opacity: 0.6
        }
        Label {
            objectName: "selectionHeading"
            Layout.alignment: Qt.AlignHCenter
            text: pane.heading
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Button {
                    objectName: "selectionArchive"
                    text: pane.allInInbox ? "Arquivar" : "Voltar para a Caixa"
                    icon.source: Symbols.source(pane.allInInbox ? "archivebox" : "tray.and.arrow.up")
                    padding: 10
                    onClicked: pane.archive()
                }
                Button {
                    objectName: "selectionTrash"
                    text: "Lixeira"
                    icon.source: Symbols.source("trash")
                    padding: 10
                    onClicked: pane.trash()
                }
                Button {
                    objectName: "selectionSpam"
                    text: "Spam"
                    icon.source: Symbols.source("xmark.bin")
                    padding: 10
                    onClicked: pane.spam()
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Button {
                    objectName: "selectionRead"
                    text: "Marcar como lidas"
                    icon.source: Symbols.source("envelope.open")
                    padding: 10
                    onClicked: pane.markRead()
                }
                Button {
                    objectName: "selectionStar"
                    text: "Estrela"
                    icon.source: Symbols.source("star")
                    padding: 10
                    onClicked: pane.star()
                }
                Button {
                    id: snoozeButton
                    objectName: "selectionSnooze"
                    text: "Adiar"
                    icon.source: Symbols.source("clock")
                    padding: 10
                    onClicked: {
                        snoozeMenu.entries = pane.snoozeEntries()
                        snoozeMenu.popup(snoozeButton, 0, snoozeButton.height)
                    }
                    Menu {
                        id: snoozeMenu
                        objectName: "selectionSnoozeMenu"
                        property var entries: []
                        Repeater {
                            model: snoozeMenu.entries
                            MenuItem {
                                required property int index
                                required property string modelData
                                text: modelData
                                onTriggered: pane.snooze(index)
                            }
                        }
                    }
                }
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Atalhos: E arquiva, ⌫ Lixeira, S estrela. Esc limpa a seleção."
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }
}
