import QtQuick
import QtQuick.Controls
import Corvella

// Rewrites the caller's text on the on-device model in one of its styles. The menu owns no text:
// `chosen` hands the style's value to the caller, which runs the rewrite. Present only while the
// model is available (`shown`); off while `busy` or the text is blank (`enabled` from the caller).
ToolButton {
    id: button
    property bool shown: false
    property bool busy: false
    // [{value, title, symbol}] in the menu's order.
    property var styles: []
    signal chosen(string style)

    visible: shown
    implicitWidth: visible ? 26 : 0
    implicitHeight: 26
    padding: 0
    enabled: !busy && shown
    icon.source: Symbols.source("wand.and.stars")
    icon.color: Appearance.text
    icon.width: 16
    icon.height: 16
    ToolTip.visible: hovered
    ToolTip.text: "Reescrever · feito neste computador"
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "rewriteMenu"
        width: 290
        y: -implicitHeight
        Repeater {
            model: button.styles
            MenuItem {
                required property var modelData
                objectName: "rewriteStyle"
                text: modelData.title
                icon.source: Symbols.source(modelData.symbol)
                icon.color: Appearance.text
                icon.width: 14
                icon.height: 14
                onTriggered: button.chosen(modelData.value)
            }
        }
    }
}
