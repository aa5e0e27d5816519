import QtQuick
import QtQuick.Window
import Corvella

// The floating panel's window: frameless, above other windows, on every desktop and out of window
// cycling, never taking focus unless the composer needs it. It slides down and fades in when it
// appears and glides to each new frame, unless the desktop asks for less motion.
Window {
    id: panel
    property QtObject controller
    property bool reduceMotion: false
    property alias view: content
    property alias composerComponent: content.composerComponent
    readonly property bool composing: controller !== null && controller.composer !== null
    objectName: "turnPanel"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | (composing ? 0 : Qt.WindowDoesNotAcceptFocus)
    color: "transparent"
    title: "Corvella"

    TurnAlertView {
        id: content
        anchors.fill: parent
        controller: panel.controller
        HoverHandler { onHoveredChanged: if (panel.controller) panel.controller.setHovering(hovered) }
    }

    onActiveChanged: if (!active && controller) controller.resignedKey()

    ParallelAnimation {
        id: glide
        property rect to
        NumberAnimation { target: panel; property: "x"; to: glide.to.x; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: panel; property: "y"; to: glide.to.y; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: panel; property: "width"; to: glide.to.width; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: panel; property: "height"; to: glide.to.height; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: panel; property: "opacity"; to: 1; duration: 200 }
    }

    // Shows the panel at the frame, or moves it there.
    function present(x, y, w, h) {
        glide.stop()
        if (!visible) {
            // A new panel starts one height higher, transparent.
            panel.x = x; panel.width = w; panel.height = h
            panel.y = reduceMotion ? y : y - h
            panel.opacity = reduceMotion ? 1 : 0
            panel.show()
        }
        if (reduceMotion) {
            panel.x = x; panel.y = y; panel.width = w; panel.height = h; panel.opacity = 1
            return
        }
        glide.to = Qt.rect(x, y, w, h)
        glide.start()
    }
    function finishMotion() { if (glide.running) glide.complete() }
}
