import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The assistant's work area: the notice, the start-over button, the question and its answer, and
// the request box. What shows, and every word of it, is decided by AssistantPaneModel.
Rectangle {
    id: root
    objectName: "assistantView"
    property alias inbox: pane.inbox
    readonly property alias pane: pane
    signal conversationRequested(string conversationId)
    signal searchHitRequested(string conversationId)
    signal taskRequested(string taskId)
    color: Appearance.background

    AssistantPaneModel {
        id: pane
        appModel: AppModel
        onOpenConversation: (id) => root.conversationRequested(id)
        onOpenSearchHit: (id) => root.searchHitRequested(id)
        onOpenTask: (id) => root.taskRequested(id)
    }
    Component.onCompleted: pane.refreshTextStatus()

    readonly property color cardFill: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.04)

    component Title: Label { color: Appearance.text; Layout.fillWidth: true; font.pixelSize: 20; font.weight: Font.DemiBold; wrapMode: Text.WordWrap; textFormat: Text.PlainText }
    component Secondary: Label { Layout.fillWidth: true; color: Appearance.secondary; wrapMode: Text.WordWrap; textFormat: Text.PlainText }
    component LinkButton: AbstractButton {
        id: link
        property string symbol
        property color tint: Appearance.accent
        hoverEnabled: true
        padding: 0
        opacity: enabled ? 1 : 0.45
        contentItem: RowLayout {
            spacing: 4
            IconImage { visible: link.symbol !== ""; source: Symbols.source(link.symbol); sourceSize: Qt.size(13, 13); color: link.tint }
            Label { text: link.text; color: link.tint; font.pixelSize: 13; font.underline: link.hovered }
        }
    }
    component ClearTurn: LinkButton {
        property string conversationId
        objectName: "clearTurn"
        text: pane.text("nothingPending")
        symbol: "checkmark.circle"
        enabled: !pane.clearingIds.includes(conversationId)
        ToolTip.visible: hovered
        ToolTip.text: pane.text("nothingPendingHelp")
        ToolTip.delay: 600
        onClicked: pane.clearTurn(conversationId)
    }
    component MoreButton: LinkButton {
        objectName: "showMore"
        visible: pane.moreText !== ""
        text: pane.moreText
        onClicked: pane.showMore()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // 1. The notice.
        RowLayout {
            objectName: "assistantNotice"
            visible: pane.hasNotice
            Layout.fillWidth: true
            Layout.margins: 12
            Label {
                Layout.fillWidth: true
                text: pane.noticeText; textFormat: Text.PlainText; wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: pane.noticeIsError ? "#D92D3A" : Appearance.secondary
            }
            ToolButton {
                objectName: "dismissNotice"
                display: AbstractButton.IconOnly
                text: pane.text("dismissNotice")
                Accessible.name: text
                icon.source: Symbols.source("xmark"); icon.width: 11; icon.height: 11
                onClicked: pane.dismissNotice()
            }
        }
        // 2. Start over.
        RowLayout {
            objectName: "assistantHeader"
            visible: pane.headerShown
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.topMargin: 12
            Item { Layout.fillWidth: true }
            LinkButton { objectName: "startOver"; text: pane.text("startOver"); tint: Appearance.text; onClicked: pane.startOver() }
        }
        // 3. The question and its answer.
        ScrollView {
            id: scroll
            objectName: "assistantScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                id: answer
                x: Math.max(0, (scroll.availableWidth - width) / 2)
                width: Math.min(scroll.availableWidth, 760)
                spacing: 18
                Item { Layout.preferredHeight: 2 }

                RowLayout {
                    objectName: "questionBubble"
                    visible: pane.question !== ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 30 }
                    Rectangle {
                        Layout.maximumWidth: answer.width - 70
                        implicitWidth: questionText.implicitWidth + 24
                        implicitHeight: questionText.implicitHeight + 24
                        radius: 16
                        color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.12)
                        TextEdit {
                            id: questionText
                            objectName: "questionText"
                            anchors.fill: parent; anchors.margins: 12
                            readOnly: true; selectByMouse: true
                            textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap
                            text: pane.question
                            color: Appearance.text
                            font.pixelSize: 13
                        }
                    }
                }

                // While a request runs.
                RowLayout {
                    objectName: "assistantRunning"
                    visible: pane.answer === "running"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 8
                    WaitingDots { running: parent.visible; size: 20 }
                    Label { color: Appearance.text; text: pane.text("running") }
                    Item { Layout.fillWidth: true }
                    Button { objectName: "stopRequest"; text: pane.text("stop"); onClicked: pane.stop() }
                }
                Secondary {
                    objectName: "assistantStopped"
                    visible: pane.answer === "stopped"
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    text: pane.text("stopped")
                }
                RowLayout {
                    objectName: "assistantFailed"
                    visible: pane.answer === "failed"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 6
                    IconImage { Layout.alignment: Qt.AlignTop; source: Symbols.source("exclamationmark.triangle"); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                    Secondary { text: pane.text("failed") }
                }

                // A word search.
                ColumnLayout {
                    objectName: "searchAnswer"
                    visible: pane.answer === "search"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 18
                    Title { objectName: "searchTitle"; text: pane.searchTitle }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: -10
                        spacing: 4
                        Secondary { text: pane.text("searchNote"); font.pixelSize: 12 }
                        Secondary { objectName: "searchedAt"; visible: text !== ""; text: pane.searchedAtText; font.pixelSize: 11 }
                    }
                    Repeater {
                        objectName: "searchHits"
                        model: pane.answer === "search" ? pane.hits : []
                        AbstractButton {
                            id: hitRow
                            required property var modelData
                            objectName: "searchHit"
                            Layout.fillWidth: true
                            padding: 14
                            hoverEnabled: true
                            Accessible.name: modelData.subject
                            onClicked: pane.openHit(modelData.id)
                            background: Rectangle { radius: 12; color: root.cardFill }
                            contentItem: ColumnLayout {
                                spacing: 6
                                Label { color: Appearance.text; Layout.fillWidth: true; text: hitRow.modelData.subject; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; text: hitRow.modelData.line; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary; elide: Text.ElideRight }
                                Label { color: Appearance.text; Layout.fillWidth: true; text: hitRow.modelData.snippet; textFormat: Text.PlainText; font.pixelSize: 12; wrapMode: Text.WordWrap; maximumLineCount: 4; elide: Text.ElideRight }
                                RowLayout {
                                    spacing: 4
                                    IconImage { source: Symbols.source("arrow.up.right"); sourceSize: Qt.size(11, 11); color: Appearance.accent }
                                    Label { text: pane.text("viewSource"); font.pixelSize: 11; color: Appearance.accent }
                                }
                            }
                        }
                    }
                    Secondary { objectName: "searchEmpty"; visible: pane.hits.length === 0; text: pane.text("emptyList") }
                    MoreButton {}
                }

                // Your turn and Their turn.
                ColumnLayout {
                    objectName: "turnAnswer"
                    visible: pane.answer === "mine" || pane.answer === "theirs"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 18
                    Title { objectName: "turnTitle"; text: pane.listTitle }
                    Secondary { objectName: "turnNote"; Layout.topMargin: -10; text: pane.listNote }
                    Repeater {
                        objectName: "turnCards"
                        model: pane.answer === "mine" || pane.answer === "theirs" ? pane.cards : []
                        Rectangle {
                            id: card
                            required property var modelData
                            objectName: "conversationCard"
                            Layout.fillWidth: true
                            implicitHeight: cardColumn.implicitHeight + 28
                            radius: 12
                            color: root.cardFill
                            ColumnLayout {
                                id: cardColumn
                                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                                spacing: 8
                                Label { color: Appearance.text; Layout.fillWidth: true; text: card.modelData.subject; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; text: card.modelData.line; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary; elide: Text.ElideRight }
                                RowLayout {
                                    spacing: 4
                                    IconImage { source: Symbols.source("text.bubble"); sourceSize: Qt.size(11, 11); color: Appearance.secondary }
                                    Label { objectName: "cardReason"; text: card.modelData.reason; font.pixelSize: 11; color: Appearance.secondary }
                                }
                                TextEdit {
                                    objectName: "cardEvidence"
                                    visible: card.modelData.evidence !== ""
                                    Layout.fillWidth: true
                                    readOnly: true; selectByMouse: true
                                    textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap
                                    text: card.modelData.evidence
                                    color: Appearance.text
                                    font.pixelSize: 12
                                }
                                RowLayout {
                                    spacing: 16
                                    LinkButton { objectName: "openAndReply"; text: pane.text("openAndReply"); onClicked: pane.openConversationId(card.modelData.id) }
                                    ClearTurn { conversationId: card.modelData.id }
                                }
                                FollowupBar { Layout.fillWidth: true; conversationId: card.modelData.id; compact: true }
                            }
                        }
                    }
                    Secondary { objectName: "turnEmpty"; visible: pane.cards.length === 0; text: pane.text("emptyList") }
                    MoreButton {}
                }

                // A request to clear a conversation's turn.
                ColumnLayout {
                    objectName: "clearTurnAnswer"
                    visible: pane.answer === "proposeClearTurn"
                    readonly property bool listing: pane.confirmation === "ready" || pane.confirmation === "saving" || pane.confirmation === "failed"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 18
                    Label {
                        color: Appearance.text
                        objectName: "notFound"
                        visible: parent.listing && pane.proposals.length === 0
                        Layout.fillWidth: true; wrapMode: Text.WordWrap
                        text: pane.text("notFound")
                    }
                    Title { objectName: "proposalHeading"; visible: parent.listing && pane.proposals.length > 0; text: pane.proposalHeading }
                    Repeater {
                        objectName: "proposalCards"
                        model: pane.answer === "proposeClearTurn" && parent.listing ? pane.proposals : []
                        Rectangle {
                            id: proposal
                            required property var modelData
                            objectName: "proposalCard"
                            Layout.fillWidth: true
                            implicitHeight: proposalColumn.implicitHeight + 28
                            radius: 12
                            color: root.cardFill
                            ColumnLayout {
                                id: proposalColumn
                                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                                spacing: 6
                                Label { color: Appearance.text; Layout.fillWidth: true; text: proposal.modelData.subject; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; wrapMode: Text.WordWrap }
                                TextEdit { Layout.fillWidth: true; readOnly: true; selectByMouse: true; textFormat: TextEdit.PlainText; text: proposal.modelData.sender; color: Appearance.text; font.pixelSize: 13 }
                                Label { Layout.fillWidth: true; text: proposal.modelData.account; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary }
                                Button {
                                    objectName: "confirmProposal"
                                    text: pane.text("confirm")
                                    enabled: pane.confirmation !== "saving"
                                    onClicked: pane.confirm(proposal.modelData.id)
                                }
                            }
                        }
                    }
                    MoreButton { visible: parent.listing && pane.moreText !== "" }
                    Secondary { objectName: "saveFailed"; visible: pane.confirmation === "failed"; text: pane.text("saveFailed") }
                    Label { color: Appearance.text; objectName: "proposalChanged"; visible: pane.confirmation === "changed"; Layout.fillWidth: true; wrapMode: Text.WordWrap; text: pane.text("changed") }
                    ColumnLayout {
                        objectName: "proposalDone"
                        visible: pane.confirmation === "done"
                        spacing: 4
                        RowLayout {
                            spacing: 6
                            Image { source: Symbols.source("checkmark.circle.fill"); sourceSize: Qt.size(16, 16) }
                            Label { color: Appearance.text; text: pane.text("done"); font.pixelSize: 14; font.weight: Font.DemiBold }
                        }
                        Label { color: Appearance.text; text: pane.doneSubject; textFormat: Text.PlainText }
                        Label { text: pane.doneAccount; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary }
                    }
                }

                // Help.
                ColumnLayout {
                    objectName: "helpAnswer"
                    visible: pane.answer === "help"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 18
                    Title { text: pane.text("helpTitle") }
                    Secondary { text: pane.text("helpText") }
                    Button { objectName: "helpYourTurn"; text: pane.text("helpButton"); onClicked: pane.showYourTurn() }
                }

                // My day.
                ColumnLayout {
                    objectName: "todayAnswer"
                    visible: pane.answer === "today"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 12
                    Title { text: pane.text("todayTitle") }
                    Secondary { Layout.topMargin: -6; text: pane.text("todayCaption") }
                    RowLayout {
                        objectName: "tasksFailed"
                        visible: pane.tasksFailed
                        spacing: 6
                        IconImage { source: Symbols.source("exclamationmark.triangle"); sourceSize: Qt.size(12, 12); color: Appearance.secondary }
                        Secondary { text: pane.text("tasksFailed"); font.pixelSize: 11 }
                    }
                    Repeater {
                        objectName: "todayRows"
                        model: pane.answer === "today" ? pane.todayRows : []
                        Rectangle {
                            id: day
                            required property var modelData
                            objectName: "todayRow"
                            Layout.fillWidth: true
                            implicitHeight: dayColumn.implicitHeight + 28
                            radius: 12
                            color: root.cardFill
                            ColumnLayout {
                                id: dayColumn
                                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                                spacing: 8
                                AbstractButton {
                                    id: dayButton
                                    objectName: "todayRowButton"
                                    Layout.fillWidth: true
                                    padding: 0
                                    hoverEnabled: true
                                    Accessible.name: day.modelData.title
                                    onClicked: pane.openTodayItem(day.modelData.id)
                                    contentItem: RowLayout {
                                        spacing: 12
                                        IconImage {
                                            Layout.alignment: Qt.AlignTop
                                            source: Symbols.source(day.modelData.symbol)
                                            sourceSize: Qt.size(16, 16)
                                            color: day.modelData.urgent ? "#F08A24" : Appearance.accent
                                        }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 4
                                            Label { color: Appearance.text; Layout.fillWidth: true; text: day.modelData.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; wrapMode: Text.WordWrap }
                                            Label { Layout.fillWidth: true; text: day.modelData.detail; textFormat: Text.PlainText; font.pixelSize: 12; color: Appearance.secondary; wrapMode: Text.WordWrap }
                                            Label { visible: day.modelData.found; text: day.modelData.account; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.secondary }
                                        }
                                        IconImage { source: Symbols.source("chevron.right"); sourceSize: Qt.size(10, 10); color: Appearance.secondary }
                                    }
                                }
                                ClearTurn { visible: day.modelData.clears; conversationId: day.modelData.conversationId }
                            }
                        }
                    }
                    Secondary { objectName: "todayEmpty"; visible: pane.todayRows.length === 0; text: pane.text("todayEmpty") }
                    MoreButton {}
                }
                Item { Layout.preferredHeight: 2 }
            }
        }
        // 4. The request box.
        AssistantRequestBox {
            objectName: "assistantRequestBox"
            pane: pane
            Layout.fillWidth: true
            Layout.maximumWidth: 760 + 32
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
        }
    }
}
