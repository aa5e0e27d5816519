import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Corvella

// The reading view of one conversation: toolbar and header on top, the warning banner and the
// message cards under day dividers in the scrolling column, the notice and the folder bar (or the
// reply composer the window puts in `slots`) at the foot. Every choice comes from `detailModel`.
Item {
    id: view
    property string conversationId
    property bool windowActive: Window.active
    // One Component per view of another feature; an empty slot shows nothing.
    property ReadingSlots slots: ReadingSlots {}
    // The message another part of the window asks to bring into view; cleared once served.
    property alias focusMessage: scrollState.focusMessage
    readonly property alias detail: detailModel
    readonly property alias scroll: scrollState
    // Set by a window that offers a task editor: the deadline card then offers a task.
    property alias offersTaskEditor: detailModel.offersTaskEditor
    // Set by the window while it shows the bills area: the bill cards then show their amounts.
    property alias showsBillAmounts: detailModel.showsBillAmounts
    // Set on the view a window warms itself with (ReadingWarmup): it shows that conversation of its
    // own, with no model behind it.
    property bool warmup: false
    // The tasks card asks the window to edit one of the conversation's tasks.
    signal editTask(string taskId)
    // The deadline, alert and footer cards ask the window's task editor to open on a prepared
    // target; only while offersTaskEditor is set.
    signal editTaskTarget(var target)
    // The window's flags of the toolbar's move, snooze and tag popovers (moveOpen, snoozeOpen,
    // tagsOpen), so its keys open them too; none: the buttons keep their own. It is the window's
    // inbox state, whose selection a move from this view hands on to the next row.
    property QtObject popovers: null
    objectName: "conversationDetail"
    // Set once the view's first frame is on screen. What only the pointer uses (the footers' hover
    // tips and click areas) is made then: a long conversation draws its cards first.
    readonly property alias drawn: frames.drawn
    // A frame counts once it shows this view, or the conversation it shows now: one synchronized
    // before (still in flight when the row was clicked) would start the pointer areas, the reply
    // field and the next cards before the frame with the first cards.
    DrawnFrames {
        id: frames
        window: view.Window.window
    }

    component SlotLoader: Loader {
        // The slot's view; none: nothing is made. Kept apart from `sourceComponent`: a binding of
        // `active` that reads the loader's own component is re-run by the load it starts.
        property Component content: null
        property bool held: false
        // Made once the view's first frame is on screen.
        property bool afterFirstFrame: false
        sourceComponent: content
        active: !held && content !== null && (!afterFirstFrame || view.drawn)
        visible: active
        onLoaded: if (item.hasOwnProperty("conversationId")) item.conversationId = Qt.binding(() => view.conversationId)
        // A view of another feature keeps state of its own (a summary written, a reply begun): each
        // conversation gets a new one.
        function remake() {
            if (!active)
                return
            held = true
            held = false
        }
    }

    // A wash of the account's colour from the top right to the bottom left, over the window's
    // background. The two are one opaque layer: the colour at 6 % and 4 % is mixed into the background
    // here, so each frame fills the window once instead of twice.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: view.width; y1: 0; x2: 0; y2: view.height
                GradientStop { position: 0; color: Qt.tint(Appearance.background, Qt.rgba(detailModel.accountColor.r, detailModel.accountColor.g, detailModel.accountColor.b, 0.06)) }
                GradientStop { position: 0.5; color: Appearance.background }
                GradientStop { position: 1; color: Qt.tint(Appearance.background, Qt.rgba(detailModel.accountColor.r, detailModel.accountColor.g, detailModel.accountColor.b, 0.04)) }
            }
            startX: 0; startY: 0
            PathLine { x: view.width; y: 0 }
            PathLine { x: view.width; y: view.height }
            PathLine { x: 0; y: view.height }
            PathLine { x: 0; y: 0 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConversationToolbar {
            Layout.fillWidth: true
            Layout.margins: 4
            items: detailModel.toolbar
            detail: detailModel
            popovers: view.popovers
            onSummarize: if (summarySlot.item && typeof summarySlot.item.load === "function")
                             summarySlot.item.load(view.conversationId)
        }
        ConversationHeader {
            Layout.fillWidth: true
            content: detailModel.header
            accountColor: detailModel.accountColor
        }
        SlotLoader { id: followupSlot; Layout.fillWidth: true; content: view.slots.followupBar }
        SlotLoader { id: turnSlot; Layout.fillWidth: true; content: view.slots.turnAnalysisBar }

        Flickable {
            id: flick
            objectName: "conversationScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.height + 36
            boundsBehavior: Flickable.StopAtBounds
            // A designed message's page keeps the wheel from the column and moves it itself (a write of
            // contentY, which no movement signal reports): it tells the column so here.
            signal wheelScrolled()
            ScrollBar.vertical: ScrollBar { onPressedChanged: if (pressed) scrollState.userScrollStarted() }
            Keys.onPressed: scrollState.userScrollStarted()
            onWheelScrolled: scrollState.userScrollStarted()

            Column {
                id: column
                x: 22; y: 18
                width: flick.width - 44
                spacing: 14

                PhishingBanner {
                    width: column.width
                    visible: detailModel.banner.kind === "phishing"
                    html: detailModel.banner.html || ""
                    canTrust: detailModel.banner.canTrust === true
                    onReport: detailModel.reportSpam()
                    onBlock: detailModel.blockSender()
                    onTrust: detailModel.trustSender()
                }
                SenderAuthBanner {
                    width: column.width
                    visible: detailModel.banner.kind === "senderAuth"
                    html: detailModel.banner.html || ""
                    onReport: detailModel.reportSpam()
                    onBlock: detailModel.blockSender()
                }
                SlotLoader { id: summarySlot; width: column.width; content: view.slots.summaryCard }
                ConversationTasks { width: column.width; content: detailModel.tasks; detail: detailModel
                                    onEdit: (taskId) => view.editTask(taskId) }
                Loader {
                    active: detailModel.folderSuggestion.shown === true
                    visible: active
                    sourceComponent: FolderSuggestionCard {
                        width: Math.min(implicitWidth, column.width)
                        title: detailModel.folderSuggestion.title || ""
                        onMove: detailModel.acceptFolderSuggestion()
                        onDismiss: detailModel.dismissFolderSuggestion()
                    }
                }
                Repeater {
                    id: cards
                    model: detailModel.cards
                    // A card waits for its turn (`pacing`) as an empty loader: it takes no room in the
                    // column until it is made, and the fifty of a long conversation are fifty light
                    // objects before its first frame, each with its message's id alone.
                    Loader {
                        id: card
                        required property var modelData
                        required property int index
                        readonly property bool made: card.index < view.madeCards
                        objectName: "message-" + card.modelData.id
                        width: column.width
                        active: card.made
                        visible: card.made
                        sourceComponent: Column {
                            id: madeCard
                            readonly property var message: detailModel.card(card.index)
                            spacing: 14
                            Loader {
                                active: madeCard.message.divider === true
                                visible: active
                                width: madeCard.width
                                sourceComponent: DayDivider {}
                                onLoaded: item.day = madeCard.message.dayLabel
                            }
                            MessageBubble { width: madeCard.width; message: madeCard.message; detail: detailModel
                                            slots: view.slots; pointerReady: view.drawn }
                        }
                    }
                }
                // Each card made below the window's foot asks for the next while the window is not
                // covered yet: the window's polish makes them before the frame is drawn.
                onHeightChanged: view.fillWindow()
            }
            onHeightChanged: view.fillWindow()
            onContentYChanged: view.fillWindow()
        }

        NoticeBar {
            Layout.fillWidth: true
            notice: detailModel.notice
            onClosed: detailModel.closeNotice()
        }
        FolderBar {
            Layout.fillWidth: true
            visible: detailModel.footer.kind === "folderBar"
            content: detailModel.footer
            onRestore: detailModel.restore()
        }
        SlotLoader {
            id: composerSlot
            Layout.fillWidth: true
            // The reply field is made for the pointer and the keys: the cards are drawn first.
            afterFirstFrame: true
            visible: detailModel.footer.kind === "composer"
            content: visible ? view.slots.replyComposer : null
        }
    }

    // Which cards are made: those that cover the column's window before the first frame, the rest a
    // batch per frame after it, and all down to a card that is scrolled to.
    CardPacing {
        id: pacing
        count: cards.count
    }
    readonly property int madeCards: pacing.made
    function fillWindow() {
        pacing.fill(column.y + column.height, flick.contentY + flick.height)
    }
    Connections {
        target: pacing.complete ? null : frames
        function onFrameDrawn() { pacing.frameDrawn() }
    }

    // Where the column stands: the newest message on opening, the user's reply, focus requests.
    ScrollState {
        id: scrollState
        latestMessageId: detailModel.latestMessageId
        outgoingMessageId: detailModel.outgoingMessageId
        Component.onCompleted: { useClockOf(AppModel); shown() }
        onScrollTo: (messageId, animated) => {
            for (let i = 0; i < column.children.length; ++i) {
                const item = column.children[i]
                if (item.objectName !== "message-" + messageId)
                    continue
                // A card not made yet has no place: it and the cards above it are made now.
                if (!item.made) {
                    pacing.reach(item.index)
                    column.forceLayout()
                }
                const top = Math.max(0, Math.min(item.y + column.y, flick.contentHeight - flick.height))
                glide.stop()
                if (animated) {
                    glide.to = top
                    glide.start()
                } else {
                    flick.contentY = top
                }
                return
            }
        }
    }
    NumberAnimation { id: glide; target: flick; property: "contentY"; duration: 500; easing.type: Easing.OutCubic }
    // The summary card sits above the messages, out of view once a long conversation opens at its
    // newest message: asked for, it is brought into view, and the column stays where the user put it.
    Connections {
        target: summarySlot.item
        ignoreUnknownSignals: true
        function onAsked() {
            scrollState.userScrollStarted()
            glide.stop()
            glide.to = Math.max(0, Math.min(column.y + summarySlot.y - 8, flick.contentHeight - flick.height))
            glide.start()
        }
    }
    Connections {
        target: flick
        // Drags, flicks and the wheel; positions written by code never start a movement.
        function onMovementStarted() { scrollState.userScrollStarted() }
        // Either side of the content: a window resized while anchored re-pins the message too.
        function onContentHeightChanged() { scrollState.contentSizeChanged() }
        function onContentWidthChanged() { scrollState.contentSizeChanged() }
    }

    Connections {
        target: detailModel.gate
        function onPromptChanged() {
            if (detailModel.gate.hasPrompt) {
                prompt.active = true
                prompt.item.open()
            } else if (prompt.item) {
                prompt.item.close()
            }
        }
    }
    // Made the first time a link asks: most conversations are read without one.
    Loader {
        id: prompt
        active: false
        sourceComponent: Dialog {
            objectName: "linkPrompt"
            parent: view
            modal: true
            focus: true
            anchors.centerIn: parent
            width: Math.min(440, view.width - 40)
            title: detailModel.gate.promptTitle
            closePolicy: Popup.CloseOnEscape
            onRejected: detailModel.dismissLink()
            onClosed: if (detailModel.gate.hasPrompt) detailModel.dismissLink()
            Label {
                objectName: "linkPromptMessage"
                width: parent.width
                text: detailModel.gate.promptMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                Button { objectName: "linkPromptCancel"; text: "Não abrir"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                Button { objectName: "linkPromptOpen"; text: "Abrir mesmo assim"; onClicked: { detailModel.confirmLink() } }
            }
        }
    }

    // Last in the file on purpose: QML sets the bindings of what is declared last first, so the
    // detail has its model, conversation and window before any binding of the view reads it, and
    // the view's bindings and its cards are made once, from the conversation, instead of once empty
    // and again for each input as it arrives.
    ConversationDetailModel {
        id: detailModel
        appModel: view.warmup ? null : AppModel
        warmup: view.warmup
        inbox: view.popovers
        conversationId: view.conversationId
        windowActive: view.windowActive
        summaryKind: summarySlot.item && summarySlot.item.model ? summarySlot.item.model.kind || "" : ""
        onOpeningKeyChanged: runOpeningWork()
        // Before the cards of the conversation shown until now are let go: the new one's are made in
        // their turn, and drawn before their pointer areas are made.
        onConversationLeaving: {
            pacing.restart()
            frames.restart()
        }
        // The window keeps this view while the selection moves to another conversation: its toolbar,
        // header and bars stay, and the new conversation opens as in a new view, at the top until its
        // newest message is placed, its cards drawn before their pointer areas are made.
        onConversationReplaced: {
            glide.stop()
            scrollState.conversationChanged(latestMessageId, outgoingMessageId)
            flick.contentY = 0
            frames.restart()
            followupSlot.remake()
            turnSlot.remake()
            summarySlot.remake()
            composerSlot.remake()
        }
        onEditTaskRequested: (target) => view.editTaskTarget(target)
        Component.onCompleted: runOpeningWork()
    }
}
