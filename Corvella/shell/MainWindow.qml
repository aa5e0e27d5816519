import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The workspace: the rail, then sidebar, list and detail columns; composers stacked in the detail
// column with the drafts bar; the undo toast and the palette over everything. What each part shows
// is decided by the window's state.
Item {
    id: mainWindow
    required property MainWindowState windowState
    readonly property MainWindowState st: windowState

    RowLayout {
        anchors.fill: parent
        spacing: 0
        WorkspaceRail {
            Layout.preferredWidth: 72
            Layout.fillHeight: true
            inbox: mainWindow.st.inbox
            sidebar: sidebarColumn.sidebar
            allColumns: sidebarColumn.shown
            onNavigationToggled: sidebarColumn.shown = !sidebarColumn.shown
        }
        SplitView {
            id: split
            Layout.fillWidth: true
            Layout.fillHeight: true
            AreaSidebar {
                id: sidebarColumn
                inbox: mainWindow.st.inbox
                agendaDate: mainWindow.st.agendaDate
                onAgendaDateChosen: (d) => mainWindow.st.agendaDate = d
                onConnectRequested: (target) => mainWindow.connectTo(target)
                onSettingsRequested: Shell.openSettings()
                SplitView.minimumWidth: sliding.running || !shown ? 0 : 210
                SplitView.preferredWidth: 230
                SplitView.maximumWidth: 320
                clip: true
                // The column slides shut and open with a spring's settle, about half a second, from
                // and to the width the user left it at; shut, it is hidden.
                property bool shown: true
                property real openWidth: 230
                property real slideWidth: 0
                onSlideWidthChanged: if (sliding.running) SplitView.preferredWidth = Math.max(0, slideWidth)
                onShownChanged: {
                    const midway = sliding.running
                    sliding.stop()
                    if (shown) {
                        sliding.from = visible ? width : 0
                        visible = true
                        sliding.to = openWidth
                    } else {
                        if (!midway && width > 0)
                            openWidth = width
                        sliding.from = width
                        sliding.to = 0
                    }
                    sliding.restart()
                }
                NumberAnimation {
                    id: sliding
                    target: sidebarColumn
                    property: "slideWidth"
                    duration: 500
                    easing.type: Easing.OutBack
                    easing.overshoot: 0.8
                    onFinished: if (!sidebarColumn.shown) sidebarColumn.visible = false
                }
            }
            Item {
                id: listColumn
                objectName: "listColumn"
                SplitView.minimumWidth: mainWindow.st.listMinimum
                // What the list and the reading column share: the split's width after the sidebar and
                // the handles; read again when the reading column's minimum changes (a composer in
                // front of the agenda).
                SplitView.preferredWidth: mainWindow.st.detailMinimum > 0
                                          ? mainWindow.st.listWidthFor(split.width - x - (detailColumn.x - x - width)) : 0
                SplitView.maximumWidth: mainWindow.st.listMaximum
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 6
                        Item { Layout.fillWidth: true }
                        ToolButton {
                            icon.source: Symbols.source("magnifyingglass")
                            text: "Buscar ou agir"
                            display: AbstractButton.IconOnly
                            ToolTip.visible: hovered
                            ToolTip.text: "Buscar ou agir (Ctrl+K)"
                            onClicked: mainWindow.st.paletteOpen = true
                        }
                        ToolButton {
                            icon.source: Symbols.source("square.and.pencil")
                            text: "Novo e-mail"
                            display: AbstractButton.IconOnly
                            ToolTip.visible: hovered
                            ToolTip.text: "Novo e-mail (Ctrl+N)"
                            onClicked: mainWindow.st.newMail()
                        }
                    }
                    Loader {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        sourceComponent: ({ assistant: assistantOverview, agenda: agendaView, tasks: taskList,
                                            subscriptions: subscriptionList })[mainWindow.st.listKind] || conversationList
                    }
                }
            }
            Item {
                id: detailColumn
                objectName: "detailColumn"
                SplitView.fillWidth: true
                SplitView.minimumWidth: mainWindow.st.detailMinimum
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Flickable {
                        objectName: "draftsBar"
                        visible: mainWindow.st.drafts.length > 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: visible ? draftsRow.implicitHeight + 16 : 0
                        contentWidth: draftsRow.implicitWidth + 16
                        clip: true
                        RowLayout {
                            id: draftsRow
                            x: 8
                            y: 8
                            Button {
                                objectName: "showConversations"
                                text: "Conversas"
                                flat: false
                                onClicked: mainWindow.st.showWorkspace()
                            }
                            Repeater {
                                model: mainWindow.st.drafts
                                Button {
                                    required property var modelData
                                    required property int index
                                    objectName: "draft" + (index + 1)
                                    text: modelData.label
                                    highlighted: modelData.active
                                    onClicked: mainWindow.st.bringComposer(index)
                                }
                            }
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Loader {
                            id: content
                            anchors.fill: parent
                            opacity: mainWindow.st.showsComposers ? 0 : 1
                            enabled: !mainWindow.st.showsComposers
                            sourceComponent: ({ assistant: assistantView, agenda: agendaInbox, task: taskDetail,
                                                tasksEmpty: tasksEmpty, subscriptionsEmpty: subscriptionsEmpty,
                                                multi: multiSelection, conversation: conversationDetail })[mainWindow.st.detailKind]
                                             || conversationsEmpty
                        }
                        Repeater {
                            model: mainWindow.st.composerIds
                            // The pane has a `st` of its own: every name of the window is qualified.
                            NewMailView {
                                required property string modelData
                                objectName: "newMail:" + modelData
                                anchors.fill: parent
                                seedId: modelData
                                seed: mainWindow.st.composeSeed(modelData)
                                visible: modelData === mainWindow.st.activeCompose
                                enabled: visible
                                onCloseRequested: mainWindow.st.closeComposer(modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    UndoToast {
        id: undoToast
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
    }
    Binding { target: mainWindow.st; property: "undoOffer"; value: undoToast.countdown }

    // The palette over a dimmed window.
    Rectangle {
        anchors.fill: parent
        visible: mainWindow.st.paletteOpen
        color: Qt.rgba(0, 0, 0, 0.12)
        MouseArea { anchors.fill: parent; onClicked: mainWindow.st.paletteOpen = false }
        Loader {
            active: mainWindow.st.paletteOpen
            anchors.horizontalCenter: parent.horizontalCenter
            y: 70
            sourceComponent: CommandPalette {
                actions: mainWindow.st.paletteList
                hasConversation: mainWindow.st.hasConversation
                onChosen: (id) => mainWindow.st.runPaletteAction(id)
                // A hit opens as any other open request: the thread is fetched when not held.
                onOpened: (id) => AppModel.openRequest = id
                // Hidden once the handlers of the same opening have run: hiding unloads the
                // palette, and a hit or action reported after that would be lost.
                onCloseRequested: Qt.callLater(() => mainWindow.st.paletteOpen = false)
            }
        }
    }

    ShortcutsSheet {
        visible: mainWindow.st.shortcutsOpen
        onClosed: mainWindow.st.shortcutsOpen = false
    }
    TaskEditorSheet {
        request: mainWindow.st.editor
        onClosedByEditor: mainWindow.st.closeEditor()
    }
    // The bills' sheets, each made afresh for the model's draft or password request.
    Loader {
        anchors.fill: parent
        active: AppModel.hasBillDraft
        sourceComponent: BillEditSheet { Component.onCompleted: open() }
    }
    Loader {
        anchors.fill: parent
        active: AppModel.hasPDFPasswordRequest
        sourceComponent: PDFPasswordSheet { Component.onCompleted: open() }
    }
    ConnectSheet {
        target: mainWindow.st.connectTarget !== undefined && mainWindow.st.connectTarget !== null ? mainWindow.st.connectTarget : "choose"
        visible: mainWindow.st.connectTarget !== undefined && mainWindow.st.connectTarget !== null
        onClosed: mainWindow.st.setConnectTarget(undefined)
    }

    // The reading view made once out of sight, right of the window's edge, so that the first
    // conversation opened finds its types, fonts, glyphs and shaders ready (ReadingWarmup says when;
    // it makes the view, has it drawn and lets it go in one call). Disabled: it takes no focus, key
    // or click.
    ReadingWarmup {
        id: readingWarmup
        objectName: "readingWarmup"
        window: mainWindow.Window.window
        detailKind: mainWindow.st.detailKind
        composing: mainWindow.st.showsComposers
        place: mainWindow
        // Right of the window's edge, of the reading column's size.
        viewRect: Qt.rect(mainWindow.width + 100, 0, detailColumn.width, detailColumn.height)
        // The slot a card with files makes before the first frame; it shows nothing for a message
        // of no account.
        view: Component {
            ConversationDetail {
                objectName: "warmupDetail"
                enabled: false
                warmup: true
                slots: ReadingSlots { sendAttachments: Component { SendAttachmentsButton {} } }
            }
        }
    }

    Component {
        id: conversationList
        ConversationList { inbox: mainWindow.st.inbox; onConnectRequested: (target) => mainWindow.connectTo(target) }
    }
    // The inbox's account actions open the connection sheet.
    function connectTo(target) {
        mainWindow.st.setConnectTarget(target.kind === "reconnect" ? "reconnect:" + target.accountId : "choose")
    }
    Component { id: assistantOverview; AssistantOverview {} }
    // The agenda's calendars, one per window, shared by the day and the pending list.
    AgendaCalendar { id: agendaCalendar; appModel: AppModel }
    Component {
        id: agendaView
        AgendaView {
            date: mainWindow.st.agendaDate
            calendar: agendaCalendar
            onDateChosen: (d) => mainWindow.st.agendaDate = d
            onNewTaskRequested: mainWindow.st.newTask()
            onTaskRequested: (id) => mainWindow.st.openTask(id)
            onInviteRequested: (conversationId) => mainWindow.st.openInvite(conversationId)
        }
    }
    Component { id: taskList; TaskListView { inbox: mainWindow.st.inbox; onNewTaskRequested: mainWindow.st.newTask() } }
    // One store of subscriptions for the window's lifetime, shared by the list and the detail.
    SubscriptionStore { id: subscriptionStore; appModel: AppModel; inbox: mainWindow.st.inbox }
    Component { id: subscriptionList; SubscriptionListView { store: subscriptionStore } }
    RuleSheet { followsDraft: true }
    Component {
        id: assistantView
        AssistantView {
            inbox: mainWindow.st.inbox
            onConversationRequested: (id) => AppModel.openRequest = id
            onSearchHitRequested: (id) => AppModel.openRequest = id
        }
    }
    Component {
        id: agendaInbox
        AgendaInbox {
            date: mainWindow.st.agendaDate
            calendar: agendaCalendar
            onNewTaskRequested: mainWindow.st.newTask()
            onTaskRequested: (id) => mainWindow.st.openTask(id)
        }
    }
    Component {
        id: taskDetail
        TaskDetailView {
            inbox: mainWindow.st.inbox
            onEditRequested: (id) => mainWindow.st.editTask(id)
            onOpenSourceRequested: (id) => { mainWindow.st.inbox.area = "mail"; mainWindow.st.inbox.select(id) }
        }
    }
    Component { id: multiSelection; MultiSelectionView { inbox: mainWindow.st.inbox } }
    Component {
        id: conversationDetail
        ConversationDetail {
            conversationId: mainWindow.st.inbox.selectedId
            popovers: mainWindow.st.inbox
            slots: ReadingSlots {
                replyComposer: Component { ReplyComposerSlot {} }
                summaryCard: Component { SummaryCard { summarizeSignal: mainWindow.st.summarizeSignal } }
                composedText: Component { ComposedMessageText {} }
                sendAttachments: Component { SendAttachmentsButton {} }
            }
            offersTaskEditor: true
            showsBillAmounts: mainWindow.st.showsBillAmounts
            onEditTask: (taskId) => mainWindow.st.editTask(taskId)
            onEditTaskTarget: (target) => mainWindow.st.openEditor(target)
        }
    }
    Component {
        id: tasksEmpty
        ContentUnavailable { title: "Nenhuma tarefa aberta"; symbol: "checklist"
            description: Label { Layout.alignment: Qt.AlignHCenter; text: "Escolha uma tarefa para ver os detalhes."; color: Appearance.secondary } }
    }
    Component {
        id: subscriptionsEmpty
        Loader {
            sourceComponent: (subscriptionStore.items, subscriptionStore.selectedId !== ""
                              && subscriptionStore.detail(subscriptionStore.selectedId).id !== undefined)
                             ? subscriptionDetail : subscriptionNone
        }
    }
    Component { id: subscriptionDetail; SubscriptionDetailView { store: subscriptionStore } }
    Component {
        id: subscriptionNone
        ContentUnavailable { title: "Nenhuma assinatura aberta"; symbol: "newspaper"
            description: Label { Layout.alignment: Qt.AlignHCenter; text: "Escolha uma assinatura para ver o volume e as opções."; color: Appearance.secondary } }
    }
    Component {
        id: conversationsEmpty
        ContentUnavailable { objectName: "conversationsEmpty"; title: "Nenhuma conversa aberta"; symbol: "bubble.left.and.bubble.right"
            description: Label { Layout.alignment: Qt.AlignHCenter; text: "Escolha uma conversa para ler e responder."; color: Appearance.secondary } }
    }
}
