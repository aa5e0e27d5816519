import QtQuick
import QtQuick.Controls.impl
import Corvella

// The picture of an assistant application in a square of `size`: our brand image of it on white,
// else the installed application's icon, else its symbol on a faint tile. Hidden from accessibility.
Item {
    id: icon
    // {kind, source} from MCPSettingsState.icon(client).
    property var descriptor: ({ kind: "symbol", source: "puzzlepiece.extension" })
    property real size: 34
    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        visible: icon.descriptor.kind === "brand"
        anchors.fill: parent
        radius: icon.size * 0.23
        color: "white"
        border.color: Qt.rgba(0, 0, 0, 0.12)
        border.width: 0.5
        Image {
            anchors.fill: parent
            anchors.margins: icon.size * 0.18
            source: icon.descriptor.kind === "brand" ? icon.descriptor.source : ""
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(icon.size * 2, icon.size * 2)
            smooth: true
        }
    }
    Image {
        visible: icon.descriptor.kind === "application" && !String(icon.descriptor.source).startsWith("theme:")
        anchors.fill: parent
        source: visible ? icon.descriptor.source : ""
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(icon.size * 2, icon.size * 2)
    }
    IconImage {
        visible: icon.descriptor.kind === "application" && String(icon.descriptor.source).startsWith("theme:")
        anchors.fill: parent
        name: visible ? String(icon.descriptor.source).slice(6) : ""
        sourceSize: Qt.size(icon.size, icon.size)
    }
    Rectangle {
        objectName: "fallbackTile"
        visible: icon.descriptor.kind === "symbol"
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.1)
        IconImage {
            anchors.centerIn: parent
            source: Symbols.source(icon.descriptor.source)
            sourceSize: Qt.size(icon.size * 0.48, icon.size * 0.48)
            color: Appearance.secondary
        }
    }
}
