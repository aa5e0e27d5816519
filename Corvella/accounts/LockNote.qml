import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Where the authorisation is kept, under the provider grid.
RowLayout {
    spacing: 6
    Image {
        source: Symbols.source("lock")
        sourceSize: Qt.size(24, 24)
        Layout.preferredWidth: 12
        Layout.preferredHeight: 12
    }
    Label {
        Layout.maximumWidth: 520
        wrapMode: Text.WordWrap
        text: "A autorização fica no Chaveiro deste computador, nunca na interface nem nos registros do aplicativo."
        font.pixelSize: 11
        color: Appearance.secondary
    }
}
