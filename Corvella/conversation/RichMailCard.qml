import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One designed message as it was designed: its sanitised HTML in the locked web view, sized to the
// content, with the privacy row under it. While the HTML loads, a placeholder; when it is missing,
// the page fails or the user asks for it, the plain text. Links go to the conversation's link gate.
ColumnLayout {
    id: card
    property var message: ({})
    property var detail
    readonly property alias state: rich
    objectName: "richMailCard"
    spacing: 6

    RichCardState {
        id: rich
        appModel: AppModel
        accountId: card.message.accountId || ""
        messageId: card.message.id || ""
        webAvailable: MailWebSetup.available
    }

    Item {
        id: frame
        objectName: "richFrame"
        Layout.fillWidth: true
        Layout.maximumWidth: 680
        implicitHeight: rich.loading ? 160 : rich.showsWeb ? rich.height : text.implicitHeight + 36

        Rectangle { x: 0; y: 2; width: parent.width; height: parent.height; radius: 14
                    color: Qt.rgba(0, 0, 0, 0.06) }
        Rectangle {
            id: paper
            anchors.fill: parent
            radius: 14
            color: rich.showsWeb || rich.loading ? "white" : Appearance.background
            border.color: Appearance.separator
            border.width: 1
        }
        // Made only while the mail's HTML is on its way: a read conversation keeps no hidden spinners.
        Loader {
            anchors.centerIn: parent
            active: rich.loading
            sourceComponent: BusyIndicator {
                objectName: "richLoading"
                running: true
                width: 28; height: 28
                Accessible.name: "Carregando e-mail"
            }
        }
        MessageText {
            id: text
            objectName: "richText"
            visible: !rich.loading && !rich.showsWeb
            x: 18; y: 18
            width: parent.width - 36
            html: card.detail && visible ? card.detail.messageHtml(card.message.id, Appearance.dark ? "#8cb6ff" : "#2261bd") : ""
            onLinkClicked: (link) => card.detail.openLink(card.message.id, link)
        }
        // The page sits inside the rounded card; a fresh one after each switch back from the text.
        Loader {
            id: page
            anchors.fill: parent
            anchors.margins: 1
            active: rich.showsWeb
            sourceComponent: MailWebView {
                html: rich.html
                images: rich.webImages
                contentHeight: rich.height
                onContentHeightChanged: rich.height = contentHeight
                onLinkActivated: (url, text) => card.detail.openRichLink(card.message.id, url, text)
                onHovered: (url) => rich.setHover(url)
                onRemoteImages: (count) => rich.setRemoteImages(count)
                onFailed: rich.pageFailed()
            }
        }
        HoverStatus {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 8
            text: rich.hoverText
        }
    }

    PrivacyRow {
        Layout.fillWidth: true
        Layout.maximumWidth: 680
        card: rich
    }
}
