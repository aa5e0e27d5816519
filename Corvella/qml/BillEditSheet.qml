import QtQuick
import QtQuick.Controls
import Corvella

Dialog {
    modal: true
    anchors.centerIn: parent
    width: 420
    height: 220
    standardButtons: Dialog.Close
    Placeholder { anchors.fill: parent; name: "BillEditSheet" }
}
