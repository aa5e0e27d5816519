import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The keys of the window, as a list of rows.
Dialog {
    id: sheet
    property var rows: Shell.shortcutRows
    modal: true
    anchors.centerIn: parent
    width: 560
    title: "Atalhos de teclado"
    standardButtons: Dialog.Close
    contentItem: GridLayout {
        columns: 2
        columnSpacing: 18
        rowSpacing: 6
        Repeater {
            model: sheet.rows.length * 2
            Label {
                required property int index
                readonly property var row: sheet.rows[Math.floor(index / 2)]
                text: index % 2 === 0 ? row.keys : row.description
                font.family: index % 2 === 0 ? "DejaVu Sans Mono" : ""
                font.bold: index % 2 === 0
                color: index % 2 === 0 ? Appearance.text : Appearance.secondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: index % 2 === 1
                Layout.maximumWidth: index % 2 === 1 ? 360 : -1
            }
        }
    }
}
