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
            inbox: st.inbox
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
                inbox: st.inbox
                agendaDate: st.agendaDate
                onAgendaDateChosen: (d) => st.agendaDate = d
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
                SplitView.minimumWidth: st.listMinimum
                // What the list and the reading column share: the split's width after the sidebar and
                // the handles.
                SplitView.preferredWidth: st.listWidthFor(split.width - x - (detailColumn.x - x - width))
                SplitView.maximumWidth: st.listMaximum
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
                            onClicked: st.paletteOpen = true
                        }
                        ToolButton {
                            icon.source: Symbols.source("square.and.pencil")
                            text: "Novo e-mail"
                            display: AbstractButton.IconOnly
                            ToolTip.visible: hovered
                            ToolTip.text: "Novo e-mail (Ctrl+N)"
                            onClicked: st.newMail()
                        }
                    }
                    Loader {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        sourceComponent: ({ assistant: assistantOverview, agenda: agendaView, tasks: taskList,
                                            subscriptions: subscriptionList })[st.listKind] || conversationList
                    }
                }
            }
            Item {
                id: detailColumn
                objectName: "detailColumn"
                SplitView.fillWidth: true
                SplitView.minimumWidth: st.detailMinimum
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Flickable {
                        objectName: "draftsBar"
                        visible: st.drafts.length > 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: visible ? draftsRow.implicitHeight + 16 : 0
                        contentWidth: draftsRow.implicitWidth + 16
                        clip: true
                        RowLayout {
                            id: draftsRow
                            x: 8
                            y: 8
                            Button {
                                text: "Conversas"
                                flat: false
                                onClicked: st.showWorkspace()
                            }
                            Repeater {
                                model: st.drafts
                                Button {
                                    required property var modelData
                                    required property int index
                                    objectName: "draft" + (index + 1)
                                    text: modelData.label
                                    highlighted: modelData.active
                                    onClicked: st.bringComposer(index)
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
                            opacity: st.showsComposers ? 0 : 1
                            enabled: !st.showsComposers
                            sourceComponent: ({ assistant: assistantView, agenda: agendaInbox, task: taskDetail,
                                                tasksEmpty: tasksEmpty, subscriptionsEmpty: subscriptionsEmpty,
                                                multi: multiSelection, conversation: conversationDetail })[st.detailKind]
                                             || conversationsEmpty
                        }
                        Repeater {
                            model: st.composerIds
                            NewMailView {
                                required property string modelData
                                anchors.fill: parent
                                seedId: modelData
                                seed: st.composeSeed(modelData)
                                visible: modelData === st.activeCompose
                                enabled: visible
                                onCloseRequested: st.closeComposer(modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    UndoToast {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
    }

    // The palette over a dimmed window.
    Rectangle {
        anchors.fill: parent
        visible: st.paletteOpen
        color: Qt.rgba(0, 0, 0, 0.12)
        MouseArea { anchors.fill: parent; onClicked: st.paletteOpen = false }
        Loader {
            active: st.paletteOpen
            anchors.horizontalCenter: parent.horizontalCenter
            y: 70
            sourceComponent: CommandPalette {
                actions: st.paletteList
                hasConversation: st.hasConversation
                onChosen: (id) => st.runPaletteAction(id)
                // A hit opens as any other open request: the thread is fetched when not held.
                onOpened: (id) => AppModel.openRequest = id
                // Hidden once the handlers of the same opening have run: hiding unloads the
                // palette, and a hit or action reported after that would be lost.
                onCloseRequested: Qt.callLater(() => st.paletteOpen = false)
            }
        }
    }

    ShortcutsSheet {
        visible: st.shortcutsOpen
        onClosed: st.shortcutsOpen = false
    }
    TaskEditorSheet {
        request: st.editor
        onClosedByEditor: st.closeEditor()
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
        target: st.connectTarget !== undefined && st.connectTarget !== null ? st.connectTarget : "choose"
        visible: st.connectTarget !== undefined && st.connectTarget !== null
        onClosed: st.setConnectTarget(undefined)
    }

    Component {
        id: conversationList
        ConversationList { inbox: st.inbox; onConnectRequested: (target) => mainWindow.connectTo(target) }
    }
    // The inbox's account actions open the connection sheet.
    function connectTo(target) {
        st.setConnectTarget(target.kind === "reconnect" ? "reconnect:" + target.accountId : "choose")
    }
    Component { id: assistantOverview; AssistantOverview {} }
    // The agenda's calendars, one per window, shared by the day and the pending list.
    AgendaCalendar { id: agendaCalendar; appModel: AppModel }
    Component {
        id: agendaView
        AgendaView {
            date: st.agendaDate
            calendar: agendaCalendar
            onDateChosen: (d) => st.agendaDate = d
            onNewTaskRequested: st.newTask()
            onTaskRequested: (id) => st.openTask(id)
            onInviteRequested: (conversationId) => st.openInvite(conversationId)
        }
    }
    Component { id: taskList; TaskListView { inbox: st.inbox; onNewTaskRequested: st.newTask() } }
    // One store of subscriptions for the window's lifetime, shared by the list and the detail.
    SubscriptionStore { id: subscriptionStore; appModel: AppModel; inbox: st.inbox }
    Component { id: subscriptionList; SubscriptionListView { store: subscriptionStore } }
    RuleSheet { followsDraft: true }
    Component {
        id: assistantView
        AssistantView {
            inbox: st.inbox
            onConversationRequested: (id) => AppModel.openRequest = id
            onSearchHitRequested: (id) => AppModel.openRequest = id
        }
    }
    Component {
        id: agendaInbox
        AgendaInbox {
            date: st.agendaDate
            calendar: agendaCalendar
            onNewTaskRequested: st.newTask()
            onTaskRequested: (id) => st.openTask(id)
        }
    }
    Component {
        id: taskDetail
        TaskDetailView {
            inbox: st.inbox
            onEditRequested: (id) => st.editTask(id)
            onOpenSourceRequested: (id) => { st.inbox.area = "mail"; st.inbox.select(id) }
        }
    }
    Component { id: multiSelection; MultiSelectionView { inbox: st.inbox } }
    Component {
        id: conversationDetail
        ConversationDetail {
            conversationId: st.inbox.selectedId
            popovers: st.inbox
            slots: ReadingSlots {
                replyComposer: Component { ReplyComposerSlot {} }
                summaryCard: Component { SummaryCard { summarizeSignal: st.summarizeSignal } }
                composedText: Component { ComposedMessageText {} }
                sendAttachments: Component { SendAttachmentsButton {} }
            }
            offersTaskEditor: true
            showsBillAmounts: st.showsBillAmounts
            onEditTask: (taskId) => st.editTask(taskId)
            onEditTaskTarget: (target) => st.openEditor(target)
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
