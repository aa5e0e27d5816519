import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The plain editor's format bar: each button wraps the selection or marks the touched lines in the
// light markup, writing the editor's text and then its selection. Ctrl+B and Ctrl+I act only while
// this bar's editor has the focus (it hands them to `shortcut`). The eye shows the inline marks as they will look.
RowLayout {
    id: bar
    property TextArea editor
    spacing: 2

    MarkupBar { id: rules }

    function apply(result) {
        editor.text = result.text
        editor.select(result.start, result.end)
        editor.forceActiveFocus()
    }
    function wrap(marker) { apply(rules.wrap(editor.text, editor.selectionStart, editor.selectionEnd, marker)) }

    component BarButton: ToolButton {
        property string symbol
        property string help
        implicitWidth: 26
        implicitHeight: 26
        padding: 0
        icon.source: Symbols.source(symbol)
        icon.width: 16
        icon.height: 16
        ToolTip.visible: hovered
        ToolTip.text: help
        Accessible.name: help
    }

    BarButton { objectName: "boldButton"; symbol: "bold"; help: "Negrito (Ctrl+B)"; onClicked: bar.wrap("**") }
    BarButton { objectName: "italicButton"; symbol: "italic"; help: "Itálico (Ctrl+I)"; onClicked: bar.wrap("*") }
    BarButton { objectName: "strikeButton"; symbol: "strikethrough"; help: "Riscado"; onClicked: bar.wrap("~~") }
    Rectangle { implicitWidth: 1; implicitHeight: 14; color: Appearance.separator }
    BarButton {
        objectName: "listButton"; symbol: "list.bullet"; help: "Lista"
        onClicked: bar.apply(rules.bullets(bar.editor.text, bar.editor.selectionStart, bar.editor.selectionEnd))
    }
    BarButton {
        objectName: "numberButton"; symbol: "list.number"; help: "Lista numerada"
        onClicked: bar.apply(rules.numbers(bar.editor.text, bar.editor.selectionStart, bar.editor.selectionEnd))
    }
    BarButton {
        objectName: "titleButton"; symbol: "textformat.size.larger"; help: "Título"
        onClicked: bar.apply(rules.heading(bar.editor.text, bar.editor.selectionStart, bar.editor.selectionEnd))
    }
    BarButton {
        objectName: "linkButton"; symbol: "link"; help: "Link"
        onClicked: bar.apply(rules.link(bar.editor.text, bar.editor.selectionStart, bar.editor.selectionEnd))
    }
    Rectangle { implicitWidth: 1; implicitHeight: 14; color: Appearance.separator }
    BarButton {
        id: previewButton
        objectName: "previewButton"; symbol: "eye"; help: "Ver como vai ficar"
        onClicked: {
            if (preview.item && preview.item.opened) {
                preview.item.close()
            } else {
                preview.active = true
                preview.item.open()
            }
        }
    }

    // The editor hands its keys here first: Ctrl+B and Ctrl+I belong to the bar of the focused editor.
    function shortcut(event) {
        if (!(event.modifiers & Qt.ControlModifier) || (event.modifiers & (Qt.AltModifier | Qt.ShiftModifier)))
            return false
        if (event.key === Qt.Key_B) { wrap("**"); return true }
        if (event.key === Qt.Key_I) { wrap("*"); return true }
        return false
    }

    // The preview is made the first time the eye opens it, then kept: the bar sits in every
    // composer, and the preview is seldom looked at.
    Loader {
        id: preview
        active: false
        visible: false // no place in the bar: the preview shows over it
        sourceComponent: Popup {
            objectName: "previewPopup"
            parent: previewButton
            y: previewButton.height + 4
            // Kept inside the window when the bar sits low in it.
            margins: 8
            width: 380
            height: 260
            padding: 0
            ScrollView {
                anchors.fill: parent
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                Label {
                    objectName: "previewText"
                    width: 380 - 28
                    x: 14
                    y: 14
                    wrapMode: Text.Wrap
                    // Built from escaped text: no markup of the user's reaches the label.
                    textFormat: Text.RichText
                    text: bar.editor ? rules.preview(bar.editor.text) : ""
                    color: Appearance.text
                    onLinkActivated: {}
                }
            }
        }
    }
}
