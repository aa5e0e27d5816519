import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The composer comes with its own feature; this one keeps what is typed, as a live composer does.
Rectangle {
    id: composer
    property string seedId
    signal closeRequested()
    color: Appearance.panel
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        RowLayout {
            Label { text: "NewMailView"; color: Appearance.secondary; Layout.fillWidth: true }
            Button { text: "Fechar"; onClicked: composer.closeRequested() }
        }
        TextArea { objectName: "composerText"; Layout.fillWidth: true; Layout.fillHeight: true; placeholderText: "Mensagem" }
    }
}
