import QtQuick
import QtQuick.Controls
import Corvella

// A sheet that a later feature fills: its name over a quiet panel, and "Fechar".
Dialog {
    id: sheet
    property string name
    objectName: name
    modal: true
    anchors.centerIn: parent
    width: 420
    height: 220
    Placeholder { anchors.fill: parent; name: sheet.name }
    footer: DialogButtonBox {
        Button {
            text: "Fechar"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
