import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The floating panel that finds any conversation or runs any action from the keyboard: the search
// field, the account chips, the sections the palette model builds, the search's scope and the key
// hints. The arrows, Return and Escape reach the palette through its key monitor while focus stays
// in the search field.
Item {
    id: root
    property var actions: []
    property bool hasConversation: false
    readonly property alias palette: paletteModel
    signal chosen(string id)
    signal opened(string id, string accountId, string threadId, string messageId, bool outside)
    signal closeRequested()

    width: 640
    implicitHeight: column.implicitHeight

    PaletteModel {
        id: paletteModel
        app: AppModel
        actions: root.actions
        hasConversation: root.hasConversation
        onCloseRequested: root.closeRequested()
        onActionRun: (id) => root.chosen(id)
        onHitOpened: (id, accountId, threadId, messageId, outside) => root.opened(id, accountId, threadId, messageId, outside)
        // The least scroll that brings the selected row into view.
        onActiveChanged: {
            const i = paletteModel.rowOfActive()
            if (i >= 0)
                list.positionViewAtIndex(i, ListView.Contain)
        }
    }
    PaletteKeyMonitor { palette: paletteModel; active: root.visible }

    // A click on the panel itself stays here: the window's backdrop behind it closes the palette.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    // The glass's shadow, drawn as the other panels draw theirs.
    Rectangle {
        x: 0; y: 12
        width: parent.width; height: column.implicitHeight
        radius: 22
        color: Qt.rgba(0, 0, 0, Appearance.dark ? 0.35 : 0.12)
    }
    Rectangle {
        width: parent.width; height: column.implicitHeight
        radius: 22
        color: Appearance.panel
        border.color: Appearance.separator
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10
            IconImage {
                source: Symbols.source("magnifyingglass")
                sourceSize: Qt.size(20, 20)
                color: Appearance.secondary
            }
            TextField {
                id: field
                objectName: "paletteField"
                Layout.fillWidth: true
                placeholderText: "Buscar e-mails, pessoas e anexos"
                font.pixelSize: 20
                background: null
                color: Appearance.text
                onTextEdited: paletteModel.query = text
            }
            Rectangle {
                objectName: "actionsBadge"
                visible: paletteModel.commandMode
                implicitWidth: badge.implicitWidth + 16
                implicitHeight: badge.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.08)
                Label { id: badge; anchors.centerIn: parent; text: "Ações"; font.pixelSize: 11; font.weight: Font.Medium; color: Appearance.text }
            }
        }

        Flickable {
            objectName: "accountRow"
            visible: paletteModel.accountChips.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 10
            implicitHeight: chips.implicitHeight
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: chips
                spacing: 6
                Repeater {
                    model: paletteModel.accountChips
                    Rectangle {
                        id: chip
                        required property var modelData
                        objectName: "chip:" + modelData.id
                        implicitWidth: chipContent.implicitWidth + 20
                        implicitHeight: chipContent.implicitHeight + 8
                        radius: height / 2
                        color: modelData.selected ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.18)
                                                  : Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.06)
                        Item {
                            id: chipContent
                            anchors.centerIn: parent
                            implicitWidth: chip.modelData.account ? mark.implicitWidth : allLabel.implicitWidth
                            implicitHeight: chip.modelData.account ? mark.implicitHeight : allLabel.implicitHeight
                            Label { id: allLabel; visible: !chip.modelData.account; text: chip.modelData.label; font.pixelSize: 11; color: Appearance.text }
                            AccountMark { id: mark; visible: !!chip.modelData.account; account: chip.modelData.account || null; isSelected: false }
                        }
                        MouseArea { anchors.fill: parent; onClicked: paletteModel.chooseAccount(chip.modelData.id) }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }

        ListView {
            id: list
            objectName: "paletteList"
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            visible: !paletteModel.sectionsEmpty
            implicitHeight: Math.min(contentHeight, 380)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            // Rows below the fold are made when scrolled to, not with every keystroke.
            cacheBuffer: 0
            // A keystroke that swaps the hits for the recent list takes the rows it removed for the
            // rows it adds, instead of making each anew.
            reuseItems: true
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            // Only the rows a keystroke changed are made anew or updated.
            model: paletteModel.rowModel
            delegate: Item {
                id: entry
                required property var modelData
                width: list.width
                implicitHeight: loaded.implicitHeight
                height: implicitHeight
                // A header or an item: only the one the row is gets made.
                Loader {
                    id: loaded
                    width: parent.width
                    sourceComponent: entry.modelData.kind === "header" ? headerRow : itemRow
                }
                Component {
                    id: headerRow
                    RowLayout {
                        spacing: 6
                        Item { implicitWidth: 12 }
                        Label {
                            Layout.topMargin: 8
                            text: entry.modelData.title
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Appearance.secondary
                        }
                        // Kept while hidden: a header stays through the typing, its spinner comes and goes.
                        BusyIndicator {
                            objectName: "conversationsSpinner"
                            Layout.topMargin: 8
                            visible: entry.modelData.spinner === true
                            running: visible
                            implicitWidth: 14; implicitHeight: 14
                        }
                        Label {
                            objectName: "serverFailedLine"
                            Layout.topMargin: 8
                            visible: (entry.modelData.failedLine || "") !== ""
                            text: entry.modelData.failedLine || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: "#D97706"
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
                Component {
                    id: itemRow
                    PaletteRow {
                        objectName: "row:" + (entry.modelData.id || "")
                        item: entry.modelData
                        selected: paletteModel.active === entry.modelData.position
                        searchingServer: paletteModel.serverSearching
                        onHovered: paletteModel.hover(entry.modelData.position)
                        onClicked: paletteModel.openAt(entry.modelData.position)
                    }
                }
            }
        }
        Label {
            id: emptyLine
            objectName: "emptyText"
            visible: paletteModel.sectionsEmpty
            Layout.fillWidth: true
            Layout.margins: 18
            text: paletteModel.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Appearance.secondary
        }

        SearchScope {
            objectName: "searchScope"
            visible: !paletteModel.commandMode
            Layout.fillWidth: true
            palette: paletteModel
        }
        PaletteKeys { Layout.fillWidth: true }
    }

    // Focus goes to the field once the panel has settled, without a click.
    Component.onCompleted: Qt.callLater(() => field.forceActiveFocus())
}
