import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The keys of the window, one row each: what it does, then the keys in a key cap. "OK" (also Return)
// closes it.
Dialog {
    id: sheet
    objectName: "shortcutsSheet"
    property var rows: Shell.shortcutRows
    modal: true
    focus: true
    anchors.centerIn: parent
    width: 420 + 2 * 22
    padding: 22
    topPadding: 14
    title: "Atalhos de teclado"
    header: Label {
        text: sheet.title
        leftPadding: 22
        rightPadding: 22
        topPadding: 22
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Appearance.text
    }
    contentItem: GridLayout {
        columns: 2
        columnSpacing: 24
        rowSpacing: 8
        Repeater {
            model: sheet.rows.length * 2
            Item {
                id: cell
                required property int index
                readonly property var row: sheet.rows[Math.floor(index / 2)]
                readonly property bool keyColumn: index % 2 === 1
                Layout.fillWidth: !keyColumn
                Layout.alignment: keyColumn ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft | Qt.AlignVCenter
                implicitWidth: keyColumn ? keyCap.implicitWidth : 10
                implicitHeight: keyColumn ? keyCap.implicitHeight : description.implicitHeight
                Label {
                    id: description
                    visible: !cell.keyColumn
                    width: parent.width
                    text: cell.row.description
                    color: Appearance.text
                    wrapMode: Text.WordWrap
                }
                KeyCap {
                    id: keyCap
                    objectName: "shortcutKeys"
                    visible: cell.keyColumn
                    anchors.right: parent.right
                    text: cell.row.keys
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "shortcutsOk"
            text: "OK"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    // The default button: Return closes the sheet.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: sheet.accept()
    }
}
