import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The one line under a form: the last failure in red, or while the model connects an account a
// spinner and what it waits for, or nothing at all.
Item {
    id: progress
    property string error
    property string waiting
    readonly property string shown: ConnectParts.progressItem(error, AppModel.accountBusy)

    Layout.fillWidth: true
    visible: shown !== "nothing"
    implicitHeight: visible ? line.implicitHeight + 16 : 0

    RowLayout {
        id: line
        x: 24
        width: parent.width - 48
        spacing: 6
        Image {
            visible: progress.shown === "error"
            source: Symbols.source("exclamationmark.circle")
            sourceSize: Qt.size(32, 32)
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            Layout.alignment: Qt.AlignTop
        }
        BusyIndicator {
            visible: progress.shown === "waiting"
            running: visible
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        Label {
            objectName: progress.shown === "error" ? "connectError" : "connectWaiting"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: progress.shown === "error" ? progress.error : progress.waiting
            color: progress.shown === "error" ? (Appearance.dark ? "#ff6961" : "#d70015") : Appearance.secondary
            font.pixelSize: 12
        }
    }
}
