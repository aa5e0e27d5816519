import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The two actions that both sender warnings offer.
RowLayout {
    id: buttons
    signal report()
    signal block()
    spacing: 8
    Button { objectName: "reportSpam"; text: "Denunciar spam"; font.pixelSize: 12; onClicked: buttons.report() }
    Button { objectName: "blockSender"; text: "Bloquear remetente"; font.pixelSize: 12; onClicked: buttons.block() }
}
