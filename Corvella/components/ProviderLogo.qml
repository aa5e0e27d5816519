import QtQuick
import Corvella

// A provider's mark in a square of `size`: the bundled image in its own colours, or for imap the
// envelope symbol at 0.7 of the size, centred.
Item {
    id: logo
    property string provider: "imap"
    property real size: 32
    readonly property string mark: ProviderLogos.source(provider)

    width: size
    height: size

    Image {
        visible: logo.mark !== ""
        anchors.fill: parent
        source: logo.mark
        sourceSize: Qt.size(logo.size * 2, logo.size * 2)
        smooth: true
    }
    Image {
        visible: logo.mark === ""
        anchors.centerIn: parent
        width: logo.size * 0.7
        height: width
        source: Symbols.source("envelope")
        sourceSize: Qt.size(width * 2, height * 2)
        smooth: true
    }
}
