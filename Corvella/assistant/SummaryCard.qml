import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// A short summary of the open conversation, written by the local model: loading, the text (plain,
// selectable, in full) or the failure's sentence, and a close button. Nothing shows until asked.
Rectangle {
    id: card
    objectName: "summaryCard"
    readonly property alias model: summary
    readonly property color purple: "#8E44C9"
    // The conversation of the reading view; another one closes the card.
    property string conversationId
    // The window's count of "Resumir conversa" requests: each new value asks for this conversation.
    property int summarizeSignal: 0
    // Each time the summary is asked for, so that the view holding the card brings it into view.
    signal asked()
    // Asks for the summary of the conversation the model holds under this id.
    function load(conversationId) {
        summary.load(conversationId)
        card.asked()
    }
    onSummarizeSignalChanged: load(conversationId)
    onConversationIdChanged: summary.close()
    SummaryCardModel { id: summary; appModel: AppModel }

    visible: summary.shown
    implicitHeight: summary.shown ? row.implicitHeight + 24 : 0
    radius: 14
    color: Qt.rgba(purple.r, purple.g, purple.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(purple.r, purple.g, purple.b, 0.2)

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 10
        IconImage {
            Layout.alignment: Qt.AlignTop
            source: Symbols.source("sparkles")
            sourceSize: Qt.size(16, 16)
            color: card.purple
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                objectName: "summaryLoading"
                visible: summary.kind === "loading"
                spacing: 6
                WaitingDots { running: parent.visible; size: 16 }
                Label { color: Appearance.text; text: "Resumindo neste computador…" }
            }
            TextEdit {
                objectName: "summaryText"
                visible: summary.kind === "text"
                Layout.fillWidth: true
                readOnly: true; selectByMouse: true
                textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap
                text: summary.kind === "text" ? summary.text : ""
                color: Appearance.text
                font.pixelSize: 13
            }
            Label {
                objectName: "summaryFailed"
                visible: summary.kind === "failed"
                Layout.fillWidth: true
                textFormat: Text.PlainText; wrapMode: Text.WordWrap
                text: summary.kind === "failed" ? summary.text : ""
                color: "#D92D3A"
            }
            Label {
                text: "Feito neste computador; nada sai dele."
                font.pixelSize: 11
                color: Appearance.secondary
            }
        }
        ToolButton {
            objectName: "summaryClose"
            Layout.alignment: Qt.AlignTop
            display: AbstractButton.IconOnly
            text: "Fechar"
            icon.source: Symbols.source("xmark"); icon.width: 11; icon.height: 11
            ToolTip.visible: hovered
            ToolTip.text: text
            onClicked: summary.close()
        }
    }
}
