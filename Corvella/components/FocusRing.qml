import QtQuick
import QtQuick.Controls
import Corvella

// The one drawing of where the keyboard's focus is, for every control of the window it is placed
// in, its sheets, dialogs and menus included: a ring in the appearance's focus colour, drawn over
// everything. Each window places one; no control draws a focus of its own.
Item {
    id: ring
    parent: Overlay.overlay
    anchors.fill: parent
    z: 1000000
    readonly property alias tracker: tracker
    FocusRingTracker { id: tracker; window: ring.Window.window }
    Rectangle {
        objectName: "focusRing"
        visible: tracker.shown
        x: tracker.rect.x
        y: tracker.rect.y
        width: tracker.rect.width
        height: tracker.rect.height
        color: "transparent"
        radius: 4
        // Whole pixels of one colour: the walks find the ring on the screen by it.
        antialiasing: false
        border.width: 2
        border.color: Appearance.focusRing
    }
}
