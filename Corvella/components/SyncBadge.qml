import QtQuick
import QtQuick.Controls

// The spinner of an account row, turning while the account connects or syncs.
BusyIndicator {
    id: badge
    objectName: "syncBadge"
    property bool syncing: false
    visible: syncing
    running: syncing
    implicitWidth: 14
    implicitHeight: 14
    padding: 0
    HoverHandler { id: hover }
    ToolTip.text: "Sincronizando"
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
}
