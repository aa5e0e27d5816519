import QtQuick
import QtQuick.Controls
import Corvella

// The rewrite styles of the on-device model for the text a composer holds. Shown only while the text
// model is available; choosing a style emits `started` at once and `finished` with the rewritten
// text (ok) or the failure's code once the model answered.
ToolButton {
    id: menu
    objectName: "rewriteMenu"
    // The text to rewrite, as the placing view holds it (a button's own `text` is its label).
    property string sourceText
    property bool busy: false
    signal started()
    signal finished(bool ok, string value)

    visible: runner.available
    display: AbstractButton.IconOnly
    icon.source: Symbols.source("wand.and.stars")
    icon.width: 16
    icon.height: 16
    enabled: runner.enabledFor(menu.sourceText, menu.busy)
    Accessible.name: "Reescrever · feito neste computador"
    ToolTip.visible: hovered
    ToolTip.text: "Reescrever · feito neste computador"
    onClicked: styles.popup(menu, 0, menu.height)

    RewriteMenuModel {
        id: runner
        appModel: AppModel
        onStarted: menu.started()
        onFinished: (ok, value) => menu.finished(ok, value)
    }

    Menu {
        id: styles
        objectName: "rewriteStyles"
        Repeater {
            model: runner.styles
            delegate: MenuItem {
                required property var modelData
                text: modelData.title
                icon.source: Symbols.source(modelData.symbol)
                onTriggered: runner.choose(modelData.value, menu.sourceText)
            }
        }
    }
}
