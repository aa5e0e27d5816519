import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The empty-state layout: a symbol over a title, a description below, actions last; centred.
Item {
    id: view
    property string title
    property string symbol
    property alias description: descriptionSlot.data
    property alias actions: actionSlot.data
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 10
        Image {
            Layout.alignment: Qt.AlignHCenter
            source: Symbols.source(view.symbol)
            sourceSize: Qt.size(44, 44)
            visible: source != ""
        }
        Label {
            objectName: "unavailableTitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: view.title
            textFormat: Text.PlainText // it may quote the user's search
            font.pixelSize: 20
            font.bold: true
            color: Appearance.text
            wrapMode: Text.WordWrap
        }
        ColumnLayout { id: descriptionSlot; Layout.fillWidth: true; spacing: 8 }
        RowLayout { id: actionSlot; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 6 }
    }
}
