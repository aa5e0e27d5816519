import QtQuick
import Corvella

// The small Google "G" of the "Entrar com Google" button, on a white circle.
Rectangle {
    width: 18
    height: 18
    radius: 9
    color: "white"
    Image {
        anchors.centerIn: parent
        width: 12
        height: 12
        source: ProviderLogos.googleMark()
        sourceSize: Qt.size(48, 48)
    }
}
