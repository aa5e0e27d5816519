import QtQuick
import QtWebEngine
import QtWebChannel
import Corvella

// The locked web view of one designed message: its document, every navigation and every message
// of its script are decided by its controller; it sizes itself to the content and never scrolls
// (the wheel goes to the conversation). Only shown where the web engine was started.
Item {
    id: view
    property string html
    property bool images
    // Written by the page's reports; the card keeps it across switches to text.
    property real contentHeight: 120
    signal linkActivated(url url, string text)
    signal hovered(url url)
    signal remoteImages(int count)
    signal failed()
    readonly property alias controller: controller
    readonly property alias page: web
    objectName: "mailWebView"
    implicitWidth: controller.fittingWidth(undefined)
    implicitHeight: contentHeight

    MailWebController {
        id: controller
        height: view.contentHeight
        onHeightChanged: view.contentHeight = height
        onLinkActivated: (url, text) => view.linkActivated(url, text)
        onHovered: (url) => view.hovered(url)
        onRemoteImages: (count) => view.remoteImages(count)
        onFailed: view.failed()
    }
    onHtmlChanged: if (web.locked) controller.update(view.html, view.images)
    onImagesChanged: if (web.locked) controller.update(view.html, view.images)
    Component.onDestruction: controller.tearDown()

    // The script's one object, "corvella", reachable from the application world only.
    WebChannel { id: channel; Component.onCompleted: registerObjects({ "corvella": controller.bridge }) }

    WebEngineView {
        id: web
        property bool locked: false
        objectName: "mailWebEngineView"
        anchors.fill: parent
        profile: MailWebSetup.profile
        backgroundColor: "white"
        webChannel: channel
        webChannelWorld: WebEngineScript.ApplicationWorld
        // Nothing loads before the settings are locked.
        url: locked ? controller.documentUrl : ""
        Accessible.name: "Conteúdo do e-mail"
        Component.onCompleted: {
            MailWebSetup.lock(settings)
            locked = true
            controller.update(view.html, view.images)
        }
        onNavigationRequested: (request) => {
            if (!controller.allowNavigation(request.url, request.navigationType, request.isMainFrame))
                request.reject()
        }
        onNewWindowRequested: (request) => {}
        onJavaScriptConsoleMessage: (level, message, line, source) => {}
        onRenderProcessTerminated: controller.renderProcessTerminated()
        onLoadingChanged: (info) => {
            if (info.status === WebEngineView.LoadFailedStatus)
                controller.loadFailed(info.url)
        }
    }

    // The wheel scrolls the conversation, never the page: the page would take every wheel event
    // given to it, so they go straight to the nearest scrolling ancestor. Clicks and hover go through
    // to the page.
    MouseArea {
        objectName: "mailWheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            let flick = view.parent
            while (flick && (flick.contentY === undefined || flick.flick === undefined))
                flick = flick.parent
            if (!flick || !flick.interactive)
                return
            const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
            const top = flick.originY
            const bottom = Math.max(top, top + flick.contentHeight - flick.height)
            flick.contentY = Math.max(top, Math.min(bottom, flick.contentY - step))
        }
    }
}
