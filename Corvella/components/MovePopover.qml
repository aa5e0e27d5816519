import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Where the conversation can go: the inbox, the archive, the trash and its account's folders, less
// the place where it is; a search field narrows them by name when the account has 9 folders or more.
Popup {
    id: popover
    objectName: "movePopover"
    // Kept inside the window: under a button at the toolbar's right end it slides left.
    margins: 8
    property alias conversationId: choices.conversationId
    property alias choices: choices
    signal moveChosen(var target)

    width: 260
    padding: 10
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onAboutToShow: {
        choices.opened()
        search.text = ""
        if (choices.showsSearch)
            search.forceActiveFocus()
    }

    MoveChoices { id: choices; appModel: AppModel; filter: search.text }

    function choose(target) {
        popover.close()
        popover.moveChosen(target)
    }

    contentItem: ColumnLayout {
        spacing: 8
        TextField {
            id: search
            objectName: "moveSearch"
            visible: choices.showsSearch
            Layout.fillWidth: true
            placeholderText: "Buscar pasta…"
            onVisibleChanged: if (visible && popover.opened) forceActiveFocus()
            onAccepted: {
                const first = choices.first()
                if (first.kind !== undefined)
                    popover.choose(first)
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(list.implicitHeight, 320)
            clip: true
            ColumnLayout {
                id: list
                width: popover.availableWidth
                spacing: 2
                Repeater {
                    model: choices.rows
                    MoveRow {
                        required property var modelData
                        objectName: "moveRow-" + modelData.title
                        Layout.fillWidth: true
                        title: modelData.title
                        symbol: modelData.symbol
                        onChosen: popover.choose(modelData)
                    }
                }
                RowLayout {
                    objectName: "moveLoading"
                    visible: choices.loading
                    spacing: 6
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    BusyIndicator { implicitWidth: 16; implicitHeight: 16; running: parent.visible }
                    Label { text: "Lendo as pastas da conta…"; font.pixelSize: 11; color: Appearance.secondary }
                }
            }
        }
    }
}
