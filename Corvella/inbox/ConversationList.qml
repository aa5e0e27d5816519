import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The middle column: title and subtitle, the header bar (repair banner, AI note, folder status,
// search, tabs and categories, waiting order), the rows in their sections, and the empty state over
// them. What each part shows is decided by the list model; this file lays it out and binds.
Item {
    id: root
    objectName: "conversationList"
    property var inbox
    signal connectRequested(var target)
    readonly property alias rows: rowsModel
    readonly property color blue: Appearance.dark ? "#8CB6FF" : "#2261BD"
    // The category segments as the list model gives them, {name, count} each.
    property var segmentItems: rowsModel.segmentItems

    // The natural widths of a repeater's pieces, for InboxList.shareRow, and the widths it gave them.
    function naturalWidths(repeater) {
        const out = []
        for (let i = 0; i < repeater.count; ++i) {
            const piece = repeater.itemAt(i)
            out.push(piece ? piece.naturalWidth : 0)
        }
        return out
    }
    function applyWidths(repeater, widths) {
        for (let i = 0; i < repeater.count; ++i) {
            const piece = repeater.itemAt(i)
            if (piece)
                piece.width = widths[i] !== undefined ? widths[i] : piece.naturalWidth
        }
    }

    InboxList { id: rowsModel; model: AppModel; inbox: root.inbox }

    Shortcut {
        sequence: "Ctrl+F"
        onActivated: searchField.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 4
            spacing: 0
            Label {
                objectName: "listTitle"
                Layout.fillWidth: true
                text: rowsModel.title
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.Bold
                color: Appearance.text
            }
            Label {
                objectName: "listSubtitle"
                Layout.fillWidth: true
                text: rowsModel.subtitle
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Appearance.secondary
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 4
            Layout.bottomMargin: 8
            spacing: 8

            // The accounts whose sync stopped, each with its repair; absent when none needs the user.
            AccountAttention {
                objectName: "listAttention"
                Layout.fillWidth: true
                onReconnect: (accountId) => root.connectRequested({ kind: "reconnect", accountId: accountId })
            }

            RowLayout {
                visible: rowsModel.showsAiNote
                Layout.fillWidth: true
                spacing: 6
                IconImage { source: Symbols.source("sparkles"); sourceSize: Qt.size(12, 12); color: Appearance.secondary }
                Label {
                    Layout.fillWidth: true
                    text: "A classificação por IA ajuda a indicar a vez. Confira a origem na conversa e ajuste quando precisar."
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
            }

            RowLayout {
                objectName: "folderStatus"
                visible: rowsModel.folderStatus.text !== undefined
                Layout.fillWidth: true
                spacing: 6
                BusyIndicator { visible: rowsModel.folderStatus.kind === 0; running: visible; implicitWidth: 16; implicitHeight: 16 }
                IconImage {
                    visible: rowsModel.folderStatus.kind === 1
                    source: Symbols.source("exclamationmark.triangle.fill")
                    sourceSize: Qt.size(12, 12)
                    color: Appearance.dark ? "#FFB578" : "#AD4F12"
                }
                Label {
                    objectName: "folderStatusText"
                    Layout.fillWidth: true
                    text: rowsModel.folderStatus.text || ""
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: Appearance.secondary
                }
                ToolButton {
                    icon.source: Symbols.source("arrow.clockwise")
                    icon.width: 14; icon.height: 14
                    display: AbstractButton.IconOnly
                    text: "Ler de novo do servidor"
                    enabled: rowsModel.folderStatus.reloadEnabled === true
                    ToolTip.visible: hovered
                    ToolTip.text: text
                    onClicked: rowsModel.reloadFolder()
                }
            }

            // The search field.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: searchRow.implicitHeight + 14
                radius: 10
                color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.06)
                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 6
                    IconImage { source: Symbols.source("magnifyingglass"); sourceSize: Qt.size(13, 13); color: Appearance.secondary }
                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: "Buscar"
                        background: null
                        padding: 0
                        text: root.inbox ? root.inbox.search : ""
                        onTextEdited: root.inbox.search = text
                        Keys.onEscapePressed: {
                            root.inbox.search = ""
                            focus = false
                            listView.forceActiveFocus()
                        }
                    }
                    ToolButton {
                        objectName: "clearSearch"
                        visible: searchField.text !== ""
                        icon.source: Symbols.source("xmark.circle.fill")
                        icon.width: 13; icon.height: 13
                        icon.color: Appearance.secondary
                        display: AbstractButton.IconOnly
                        text: "Limpar a busca"
                        padding: 0
                        implicitWidth: 18
                        implicitHeight: 18
                        ToolTip.visible: hovered
                        ToolTip.text: text
                        onClicked: root.inbox.search = ""
                    }
                }
            }

            // Categories and tab chips.
            ColumnLayout {
                visible: rowsModel.showsTabs
                Layout.fillWidth: true
                spacing: 6
                // The segments and chips keep to the column: past its width each piece gets its
                // share of it (InboxList.shareRow) and the longest names are cut, their counts whole.
                Row {
                    id: segmentRow
                    objectName: "segments"
                    Layout.fillWidth: true
                    spacing: 0
                    readonly property var widths: rowsModel.shareRow(root.naturalWidths(segmentRepeater), width)
                    onWidthsChanged: root.applyWidths(segmentRepeater, widths)
                    Repeater {
                        id: segmentRepeater
                        model: root.segmentItems
                        onItemAdded: root.applyWidths(segmentRepeater, segmentRow.widths)
                        Button {
                            id: segmentButton
                            required property int index
                            required property var modelData
                            readonly property real naturalWidth: implicitWidth
                            objectName: "segment" + index
                            text: modelData.count ? modelData.name + " " + modelData.count : modelData.name
                            checkable: true
                            checked: rowsModel.segment === index
                            autoExclusive: false
                            font.pixelSize: 11
                            padding: 4
                            leftPadding: 8
                            rightPadding: 8
                            ToolTip.visible: hovered && segmentName.truncated
                            ToolTip.text: text
                            // Name and count centred together; short of room the name is cut. Laid out
                            // by hand: a layout would round the name's width down and cut a name that fits.
                            contentItem: Item {
                                implicitWidth: segmentName.implicitWidth
                                               + (segmentCount.visible ? segmentTitle.spacing + segmentCount.implicitWidth : 0)
                                implicitHeight: segmentTitle.implicitHeight
                                Row {
                                    id: segmentTitle
                                    anchors.centerIn: parent
                                    spacing: 3
                                    Label {
                                        id: segmentName
                                        objectName: "segmentName"
                                        width: Math.min(implicitWidth, segmentTitle.parent.width
                                                        - (segmentCount.visible ? segmentTitle.spacing + segmentCount.implicitWidth : 0))
                                        text: segmentButton.modelData.name
                                        elide: Text.ElideRight
                                        font: segmentButton.font
                                        color: segmentButton.palette.buttonText
                                    }
                                    Label {
                                        id: segmentCount
                                        objectName: "segmentCount"
                                        visible: text !== ""
                                        text: segmentButton.modelData.count || ""
                                        font: segmentButton.font
                                        color: segmentButton.palette.buttonText
                                    }
                                }
                            }
                            onClicked: rowsModel.chooseSegment(index)
                        }
                    }
                }
                Row {
                    id: chipRow
                    objectName: "tabChips"
                    Layout.fillWidth: true
                    spacing: 6
                    readonly property var widths: rowsModel.shareRow(root.naturalWidths(chipRepeater),
                                                                     width - spacing * Math.max(0, chipRepeater.count - 1))
                    onWidthsChanged: root.applyWidths(chipRepeater, widths)
                    Repeater {
                        id: chipRepeater
                        model: rowsModel.chips
                        onItemAdded: root.applyWidths(chipRepeater, chipRow.widths)
                        AbstractButton {
                            id: chipButton
                            required property var modelData
                            readonly property real naturalWidth: implicitWidth
                            objectName: "chip-" + modelData.tab
                            checkable: true
                            checked: modelData.on
                            text: modelData.title
                            leftPadding: 9
                            rightPadding: 9
                            implicitWidth: chipLabel.implicitWidth + 18
                            implicitHeight: chipLabel.implicitHeight + 6
                            background: Rectangle {
                                radius: height / 2
                                color: chipButton.checked ? Qt.rgba(root.blue.r, root.blue.g, root.blue.b, 0.1)
                                                          : Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.04)
                                border.width: chipButton.checked ? 1 : 0
                                border.color: Qt.rgba(root.blue.r, root.blue.g, root.blue.b, 0.45)
                            }
                            contentItem: Label {
                                id: chipLabel
                                text: chipButton.text
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                font.weight: chipButton.checked ? Font.DemiBold : Font.Normal
                                color: chipButton.checked ? root.blue : Appearance.secondary
                            }
                            onClicked: rowsModel.pressChip(modelData.tab)
                        }
                    }
                }
            }

            // The waiting order of "Vez deles".
            Row {
                visible: rowsModel.showsWaitingOrder
                spacing: 0
                Repeater {
                    model: [{ title: "Esperas mais antigas", value: true }, { title: "Mais recentes", value: false }]
                    Button {
                        required property var modelData
                        text: modelData.title
                        font.pixelSize: 11
                        padding: 3
                        checkable: true
                        checked: root.inbox && root.inbox.waitingOldestFirst === modelData.value
                        onClicked: root.inbox.waitingOldestFirst = modelData.value
                    }
                }
            }
        }

        ListView {
            id: listView
            objectName: "conversationRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            reuseItems: true
            model: rowsModel
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                onPressedChanged: if (pressed) rowsModel.leaveTop()
            }
            // Rows and the card of the day arrive and grow after the list first shows: until the
            // person moves it, the list keeps its top in sight.
            function keepTop() {
                if (rowsModel.pinnedToTop)
                    listView.positionViewAtBeginning()
            }
            onMovementStarted: rowsModel.leaveTop()
            // The chosen row in view (j, k and the arrows walk past the last visible row): the list
            // moves the least that shows it whole, and from then on keeps its place.
            Connections {
                target: rowsModel
                function onSelectedRowChosen(row) {
                    const item = listView.itemAtIndex(row)
                    if (item && item.y >= listView.contentY && item.y + item.height <= listView.contentY + listView.height)
                        return
                    rowsModel.leaveTop()
                    listView.positionViewAtIndex(row, ListView.Contain)
                }
            }
            onOriginYChanged: keepTop()
            onCountChanged: keepTop()
            onContentHeightChanged: keepTop()
            // What needs the user today, above the rows (it decides itself when it shows).
            header: Item {
                width: ListView.view.width
                height: todayCard.shown ? todayCard.height + 12 : 0
                visible: todayCard.shown
                TodayCard { id: todayCard; x: 8; y: 6; width: parent.width - 16; inbox: root.inbox }
            }
            section.property: "section"
            section.delegate: Label {
                required property string section
                width: ListView.view.width
                leftPadding: 16
                topPadding: 10
                bottomPadding: 4
                text: section
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Appearance.secondary
            }
            delegate: ConversationRow {
                id: rowItem
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    drag.target: dragProxy
                    // The system's drag runs its own loop until the drop, in which this area's
                    // drag ends: started from here rather than bound to it, the proxy's drag is
                    // not evaluated again inside its own start.
                    drag.onActiveChanged: {
                        if (drag.active)
                            dragProxy.Drag.active = true
                    }
                    onPressed: (mouse) => {
                        if (mouse.button === Qt.LeftButton) {
                            // What a drag carries is read as it begins: the selection of this
                            // moment, not of when the row was last bound.
                            dragProxy.Drag.mimeData = ({ [rowsModel.mimeType]: rowsModel.dragPayload(rowItem.conversationId) })
                            preview.show(rowItem.conversationId, dragProxy)
                        }
                    }
                    onClicked: (mouse) => {
                        listView.forceActiveFocus()
                        if (mouse.button === Qt.RightButton)
                            root.openMenu(rowItem.conversationId, rowItem, mouse.x, mouse.y)
                        else
                            rowsModel.click(rowItem.conversationId, mouse.modifiers)
                    }
                }
                Item {
                    id: dragProxy
                    objectName: "dragProxy"
                    Drag.dragType: Drag.Automatic
                    Drag.supportedActions: Qt.MoveAction
                    Drag.source: rowItem
                }
            }
            Keys.onUpPressed: (event) => rowsModel.step(-1, event.modifiers & Qt.ShiftModifier)
            Keys.onDownPressed: (event) => rowsModel.step(1, event.modifiers & Qt.ShiftModifier)
            Keys.onMenuPressed: openFocusedMenu()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    openFocusedMenu()
                    event.accepted = true
                }
            }
            function openFocusedMenu() {
                const id = root.inbox ? root.inbox.selectedId : ""
                const index = rowsModel.indexOf(id)
                if (index < 0)
                    return
                const item = listView.itemAtIndex(index)
                if (item)
                    root.openMenu(id, item, 40, item.height / 2)
            }
        }
    }

    // The row menu, rebuilt from the row's conversation each time it opens.
    function openMenu(id, item, x, y) {
        fillMenu(rowMenu, rowsModel.menuFor(id))
        rowMenu.popup(item, x, y)
    }
    function fillMenu(menu, entries) {
        while (menu.count > 0) {
            const old = menu.takeItem(0)
            // The items that wrap a submenu belong to the menu and go with it.
            try { if (old) old.destroy() } catch (e) {}
        }
        for (const e of entries) {
            if (e.kind === "divider") {
                menu.addItem(separatorComponent.createObject(menu))
            } else if (e.kind === "submenu") {
                const sub = submenuComponent.createObject(menu, { title: e.title })
                fillMenu(sub, e.children)
                menu.addMenu(sub)
            } else {
                menu.addItem(entryComponent.createObject(menu, { text: e.title, enabled: e.enabled, path: e.path }))
            }
        }
    }
    Menu { id: rowMenu; objectName: "rowMenu" }
    Component { id: separatorComponent; MenuSeparator {} }
    Component { id: submenuComponent; Menu {} }
    Component {
        id: entryComponent
        MenuItem {
            property string path
            onTriggered: rowsModel.runMenu(path)
        }
    }

    // The label that follows a drag: the subject, or how many conversations travel.
    Rectangle {
        id: preview
        objectName: "dragPreview"
        property string symbol
        property string text
        // Kept off the column, where it draws for the grab that becomes the drag image.
        x: -10000
        width: previewRow.implicitWidth + 20
        height: previewRow.implicitHeight + 12
        radius: height / 2
        color: Appearance.panel
        border.color: Appearance.separator
        RowLayout {
            id: previewRow
            anchors.centerIn: parent
            spacing: 6
            IconImage { source: Symbols.source(preview.symbol); sourceSize: Qt.size(14, 14); color: Appearance.text }
            Label { text: preview.text; elide: Text.ElideRight; Layout.maximumWidth: 260; color: Appearance.text; font.pixelSize: 12 }
        }
        function show(id, proxy) {
            const p = rowsModel.dragPreviewFor(id)
            symbol = p.symbol || ""
            text = p.text || ""
            grabToImage((result) => proxy.Drag.imageSource = result.url)
        }
    }

    // Why the list is empty.
    Item {
        objectName: "emptyList"
        anchors.fill: parent
        anchors.topMargin: 160
        visible: rowsModel.empty.kind > 0
        MailLoadingView {
            anchors.fill: parent
            visible: rowsModel.empty.loading === true
            title: rowsModel.empty.title || ""
            detail: rowsModel.empty.detail || ""
        }
        ContentUnavailable {
            anchors.fill: parent
            visible: rowsModel.empty.loading !== true
            title: rowsModel.empty.title || ""
            symbol: rowsModel.empty.symbol || ""
            description: Label {
                objectName: "emptyDetail"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: rowsModel.empty.detail || ""
                wrapMode: Text.WordWrap
                color: Appearance.secondary
            }
        }
    }
}
