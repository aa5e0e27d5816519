import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The rich editor's format bar over the same `rich` model: every command edits the document in one
// undo step. Off while a pasted picture is being stored. Ctrl+B and Ctrl+I are the rich editor's own
// keys, so they act only in the focused editor.
RowLayout {
    id: bar
    property RichText rich
    property Item editor
    spacing: 2
    enabled: rich !== null && !rich.imageBusy

    component BarButton: ToolButton {
        property string symbol
        property string help
        implicitWidth: 26
        implicitHeight: 26
        padding: 0
        icon.source: Symbols.source(symbol)
        icon.width: 16
        icon.height: 16
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
        ToolTip.text: help
        Accessible.name: help
    }

    BarButton { objectName: "boldButton"; symbol: "bold"; help: "Negrito (Ctrl+B)"; onClicked: bar.rich.toggleBold() }
    BarButton { objectName: "italicButton"; symbol: "italic"; help: "Itálico (Ctrl+I)"; onClicked: bar.rich.toggleItalic() }
    BarButton { objectName: "strikeButton"; symbol: "strikethrough"; help: "Riscado"; onClicked: bar.rich.toggleStrike() }
    Rectangle { implicitWidth: 1; implicitHeight: 14; color: Appearance.separator }
    BarButton { objectName: "listButton"; symbol: "list.bullet"; help: "Lista"; onClicked: bar.rich.toggleList(true) }
    BarButton { objectName: "numberButton"; symbol: "list.number"; help: "Lista numerada"; onClicked: bar.rich.toggleList(false) }
    BarButton { objectName: "titleButton"; symbol: "textformat.size.larger"; help: "Título"; onClicked: bar.rich.toggleTitle() }
    BarButton {
        id: linkButton
        objectName: "linkButton"; symbol: "link"; help: "Link"
        onClicked: linkPopup.open()
    }


    Popup {
        id: linkPopup
        objectName: "linkPopup"
        parent: linkButton
        y: linkButton.height + 4
        margins: 8
        padding: 10
        function apply() {
            if (bar.rich.applyLink(linkField.text))
                linkField.text = "https://"
            close()
        }
        RowLayout {
            spacing: 8
            TextField {
                id: linkField
                objectName: "linkField"
                implicitWidth: 240
                placeholderText: "https://"
                text: "https://"
                onAccepted: linkPopup.apply()
            }
            Button { objectName: "applyLink"; text: "Aplicar"; onClicked: linkPopup.apply() }
        }
    }
}
