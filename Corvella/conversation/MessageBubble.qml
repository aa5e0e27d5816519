import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The card of one message: recipients, body, folded content, attachments and footer. The user's own
// messages sit on the right in the account's colour. A plain column: each piece takes its own width
// and side, and fifty cards open without fifty more layouts to complete and polish.
Column {
    id: card
    property var message: ({})
    property var detail
    // The views of other features placed in the card (composed text, sending the files on).
    property ReadingSlots slots: null
    // False while the reading view makes its first frame: the footer's pointer areas come after.
    property bool pointerReady: true
    readonly property bool own: message.own === true
    readonly property color foreground: own ? "white" : Appearance.text
    objectName: "messageBubble"
    spacing: 5

    // Where a piece of `w` pixels sits: on the right for the user's own messages.
    function side(w) { return own ? width - w : 0 }

    // One line, never wider than the card: a long list is cut off at its end, so it reads from its
    // first name on whichever side the card stands.
    Loader {
        active: card.message.recipients === true
        visible: active
        width: Math.min(implicitWidth, card.width)
        x: card.side(width)
        sourceComponent: RowLayout {
            spacing: 8
            Text { objectName: "recipientsTo"; visible: text !== ""; text: card.message.recipientsTo || ""; textFormat: Text.PlainText
                   color: Appearance.secondary; font.pixelSize: 11; leftPadding: 6; rightPadding: 6
                   elide: Text.ElideRight; maximumLineCount: 1
                   Layout.fillWidth: true; Layout.maximumWidth: implicitWidth }
            Text { objectName: "recipientsCc"; visible: text !== ""; text: card.message.recipientsCc || ""; textFormat: Text.PlainText
                   color: Appearance.secondary; font.pixelSize: 11; leftPadding: 6; rightPadding: 6
                   elide: Text.ElideRight; maximumLineCount: 1
                   Layout.fillWidth: true; Layout.maximumWidth: implicitWidth }
            HoverHandler { id: recipientsHover }
            PlainToolTip { objectName: "recipientsHelp"; text: card.message.recipientsHelp || ""; shown: recipientsHover.hovered }
        }
    }

    // The code card and the invitation card find their message in the model by these two ids.
    readonly property string conversationId: detail ? detail.conversationId : ""
    readonly property string messageId: message.id || ""

    // The pieces most messages lack are made only for the messages that carry them: a conversation
    // of fifty cards opens without building fifty hidden alert and deadline cards.
    Loader {
        id: signIn
        active: card.message.signIn === true
        visible: active
        x: card.side(width)
        // Through the loader: the code card has a property named `card` of its own.
        sourceComponent: SignInCard { conversationId: signIn.parent.conversationId; messageId: signIn.parent.messageId }
    }

    Loader {
        id: invitation
        active: card.message.invite === true
        visible: active && item !== null && item.invite.present
        width: Math.min(480, card.width)
        sourceComponent: InviteCard {
            conversationId: invitation.parent.conversationId
            messageId: invitation.parent.messageId
            onCallRequested: (url) => card.detail.openInviteLink(invitation.parent.messageId, url)
        }
    }

    Loader {
        active: card.message.alert !== undefined && card.message.alert.shown === true
        visible: active
        width: Math.min(420, card.width)
        sourceComponent: AlertCard {
            content: card.message.alert
            onPaid: (on) => card.detail.alertPaid(card.message.id, on)
            onReadPDF: card.detail.readBillPDF(card.message.id)
            onEdit: card.detail.editBill(card.message.id)
            onTask: card.detail.alertTask(card.message.id)
        }
    }

    Loader {
        active: card.message.pdfBill === true
        visible: active
        sourceComponent: RowLayout {
            spacing: 8
            Text { text: "Possível conta em PDF"; color: Appearance.secondary; font.pixelSize: 11 }
            Loader {
                active: card.message.billReading === true
                visible: active
                sourceComponent: BusyIndicator { running: true; implicitWidth: 16; implicitHeight: 16 }
            }
            Button { objectName: "checkBillPDF"; visible: card.message.billReading !== true
                     text: "Conferir PDF"; icon.source: Symbols.source("doc.text.magnifyingglass")
                     font.pixelSize: 11; onClicked: card.detail.readBillPDF(card.message.id) }
        }
    }

    Loader {
        active: card.message.deadline !== undefined && card.message.deadline.shown === true
        visible: active
        width: Math.min(420, card.width)
        sourceComponent: DeadlineCard {
            content: card.message.deadline
            onTask: card.detail.deadlineTask(card.message.id)
        }
    }

    // A designed message shows as designed.
    Loader {
        active: card.message.designed === true
        visible: active
        width: Math.min(680, card.width)
        sourceComponent: RichMailCard { message: card.message; detail: card.detail }
    }

    // The text bubble of every other message.
    Item {
        id: bubble
        visible: card.message.designed !== true
        width: Math.min(560, card.width)
        x: card.side(width)
        implicitHeight: body.implicitHeight + 20
        Rectangle { x: 2; y: 2; width: parent.width; height: parent.height; radius: 18
                    color: Qt.rgba(0, 0, 0, card.own ? 0 : 0.06) }
        Rectangle { anchors.fill: parent; radius: 18; color: card.own ? card.message.fill : Appearance.background
                    border.color: card.own ? "transparent" : Appearance.separator }
        // A plain column: its rows only stack, and fifty cards open without fifty more layouts.
        Column {
            id: body
            x: 14; y: 10
            width: parent.width - 28
            spacing: 8
            // An outgoing copy that refers to its own pasted pictures shows them.
            Loader {
                active: card.message.composed === true && card.slots !== null && card.slots.composedText !== null
                visible: active
                width: body.width
                sourceComponent: active ? card.slots.composedText : null
                onLoaded: {
                    if (item.hasOwnProperty("bodyText")) item.bodyText = Qt.binding(() => card.message.bodyText || "")
                    if (item.hasOwnProperty("foreground")) item.foreground = Qt.binding(() => card.foreground)
                    if (item.hasOwnProperty("conversationId")) item.conversationId = card.detail.conversationId
                    if (item.hasOwnProperty("messageId")) item.messageId = card.message.id
                }
            }
            MessageText {
                // A bubble without text shows only the line that says where the content is.
                visible: (card.message.composed !== true || card.slots === null || card.slots.composedText === null)
                         && (card.message.contentElsewhere || "") === ""
                width: body.width
                plain: card.message.plainBody === true
                plainText: card.message.plainText || ""
                // Links in white on the user's own bubbles, in the accent colour elsewhere.
                html: !plain && card.detail ? card.detail.messageHtml(card.message.id,
                          card.own ? "#ffffff" : (Appearance.dark ? "#8cb6ff" : "#2261bd")) : ""
                plainColor: card.foreground
                onLinkClicked: (link) => card.detail.openLink(card.message.id, link)
            }
            // A message whose only content is a part this view cannot show says where it is.
            Text {
                objectName: "contentElsewhere"
                visible: text !== ""
                width: body.width
                wrapMode: Text.Wrap
                text: card.message.contentElsewhere || ""
                color: card.own ? Qt.rgba(1, 1, 1, 0.8) : Appearance.secondary
                font.pixelSize: 11
            }
            Loader {
                active: card.message.truncated === true
                visible: active
                width: body.width
                sourceComponent: Text {
                    wrapMode: Text.Wrap
                    text: "Prévia limitada. A mensagem completa permanece no servidor."
                    color: card.own ? Qt.rgba(1, 1, 1, 0.8) : Appearance.secondary
                    font.pixelSize: 11
                }
            }
            Loader {
                active: card.message.trimmed === true
                visible: active
                width: body.width
                sourceComponent: TrimmedContent {
                    signature: card.message.signature || ""
                    quoted: card.message.quoted || ""
                    foreground: card.foreground
                }
            }
        }
    }

    Repeater {
        model: card.message.attachments || []
        AttachmentRow {
            required property var modelData
            width: Math.min(340, card.width)
            x: card.side(width)
            attachment: modelData
            onPreview: card.detail.previewAttachment(card.message.id, modelData.section)
            onOpen: card.detail.openAttachment(card.message.id, modelData.section, false)
            onSave: card.detail.openAttachment(card.message.id, modelData.section, true)
        }
    }

    Loader {
        active: card.message.sendAttachments === true && card.slots !== null && card.slots.sendAttachments !== null
        visible: active
        x: card.side(width)
        sourceComponent: active ? card.slots.sendAttachments : null
        onLoaded: {
            if (item.hasOwnProperty("conversationId")) item.conversationId = card.detail.conversationId
            if (item.hasOwnProperty("messageId")) item.messageId = card.message.id
        }
    }

    MessageFooter {
        x: card.own ? card.width - width - 6 : 6
        message: card.message
        detail: card.detail
        pointerReady: card.pointerReady
    }
}
