import QtQuick
import QtWebEngine
import QtWebChannel
import Corvella

// The locked web view of one designed message: its document, every navigation and every message
// of its script are decided by its controller; it sizes itself to the content and never scrolls
// (the wheel goes to the conversation). The engine's view covers only the controller's band, the
// part of the page on screen and a margin, with the page scrolled to match; once the page has been
// measured, the engine's view is released while the card is far from the screen and made again
// from the same document (and the same images choice) when it comes near. Each engine's view that
// goes (released, or its conversation left) has its memory handed back soon after. Only shown where
// the web engine was started.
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
    // The engine's view, while there is one.
    readonly property Item page: pageLoader.item
    // The first page's settings are locked before the controller makes the first document; from
    // then on the document follows the html and the images choice.
    property bool started: false
    // The current document has reported its height: a released view comes back at that height.
    property bool measured: false
    objectName: "mailWebView"
    implicitWidth: controller.fittingWidth(undefined)
    implicitHeight: contentHeight

    MailWebController {
        id: controller
        height: view.contentHeight
        onHeightChanged: { view.contentHeight = height; view.measured = true }
        onDocumentUrlChanged: view.measured = false
        onLinkActivated: (url, text) => view.linkActivated(url, text)
        onHovered: (url) => view.hovered(url)
        onRemoteImages: (count) => view.remoteImages(count)
        onFailed: view.failed()
    }
    // Where the view is on screen, in its own points: within the window, and within the nearest
    // scrolling ancestor's viewport. Asked on every frame, so that any move of the view (scrolling,
    // a card above that grows) reaches the controller before the frame is drawn.
    function place() {
        const window = view.Window.window
        if (!window || !view.visible) {
            controller.place(0, 0)
            return
        }
        let top = view.mapFromItem(null, 0, 0).y
        let bottom = top + window.height
        let flick = view.parent
        while (flick && (flick.contentY === undefined || flick.flick === undefined))
            flick = flick.parent
        if (flick) {
            const port = flick.mapToItem(view, 0, 0)
            top = Math.max(top, port.y)
            bottom = Math.min(bottom, port.y + flick.height)
        }
        controller.place(top, bottom)
    }
    Connections {
        target: view.Window.window
        function onAfterAnimating() { view.place() }
    }
    onHtmlChanged: if (view.started) controller.update(view.html, view.images)
    onImagesChanged: if (view.started) controller.update(view.html, view.images)
    Component.onDestruction: controller.tearDown()

    // The script's one object, "corvella", reachable from the application world only.
    WebChannel { id: channel; Component.onCompleted: registerObjects({ "corvella": controller.bridge }) }

    // Far from the screen (the band is one point high) a measured page is released; a page not yet
    // measured stays, so that every card gets its height.
    Loader {
        id: pageLoader
        width: parent.width
        y: controller.bandTop
        height: controller.bandHeight
        active: !view.measured || controller.bandHeight > 1
        sourceComponent: page
    }

    Component {
        id: page
        WebEngineView {
            id: web
            property bool locked: false
            // A page made again for a band further down is shown once it is scrolled to the band.
            property bool aligned: false
            objectName: "mailWebEngineView"
            opacity: aligned ? 1 : 0
            // The page is scrolled to the band's top by its script, which keeps it there.
            function scrollToBand() {
                runJavaScript("if (window.corvellaScroll) corvellaScroll(" + controller.bandTop + ")",
                              WebEngineScript.ApplicationWorld, function () { web.aligned = true })
            }
            Connections {
                target: controller
                function onBandChanged() { web.scrollToBand() }
            }
            profile: MailWebSetup.profile
            backgroundColor: "white"
            webChannel: channel
            webChannelWorld: WebEngineScript.ApplicationWorld
            // Nothing loads before the settings are locked.
            url: locked ? controller.documentUrl : ""
            Accessible.name: "Conteúdo do e-mail"
            Component.onCompleted: {
                MailWebSetup.lock(settings)
                aligned = controller.bandTop === 0
                locked = true
                if (!view.started) {
                    view.started = true
                    controller.update(view.html, view.images)
                }
            }
            onNavigationRequested: (request) => {
                if (!controller.allowNavigation(request.url, request.navigationType, request.isMainFrame))
                    request.reject()
            }
            onNewWindowRequested: (request) => {}
            onJavaScriptConsoleMessage: (level, message, line, source) => {}
            onRenderProcessTerminated: controller.renderProcessTerminated()
            Component.onDestruction: MailWebSetup.pageLetGo()
            onLoadingChanged: (info) => {
                if (info.status === WebEngineView.LoadFailedStatus)
                    controller.loadFailed(info.url)
                else if (info.status === WebEngineView.LoadSucceededStatus)
                    scrollToBand()
            }
        }
    }

    // The wheel scrolls the conversation, never the page: the page would take every wheel event
    // given to it, so they go straight to the nearest scrolling ancestor. Clicks and hover go through
    // to the page. The turn is the user's scroll, though it moves the column from code: a column that
    // says it wants to know (`wheelScrolled`) is told, so that it stops holding a message in place.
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
            if (typeof flick.wheelScrolled === "function")
                flick.wheelScrolled()
            flick.contentY = Math.max(top, Math.min(bottom, flick.contentY - step))
        }
    }
}
