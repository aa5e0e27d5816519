import QtQuick
import QtQuick.Controls
import Corvella

// The rewrite styles of the on-device model for the text a composer holds. Shown only while the text
// model is available; choosing a style emits `started` at once and `finished` with the rewritten
// text (ok) or the failure's code once the model answered.
ToolButton {
    // Not "menu": inside a MenuItem that name is the item's own property, the Menu holding it.
    id: rewriteButton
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
    enabled: runner.enabledFor(rewriteButton.sourceText, rewriteButton.busy)
    Accessible.name: "Reescrever · feito neste computador"
    ToolTip.visible: hovered
    ToolTip.text: "Reescrever · feito neste computador"
    onClicked: {
        styles.active = true
        styles.item.popup(rewriteButton, 0, rewriteButton.height)
    }

    RewriteMenuModel {
        id: runner
        appModel: AppModel
        onStarted: rewriteButton.started()
        onFinished: (ok, value) => rewriteButton.finished(ok, value)
    }

    // The styles are made the first time the menu opens, then kept: most composers never rewrite.
    Loader {
        id: styles
        active: false
        sourceComponent: Menu {
            objectName: "rewriteStyles"
            parent: rewriteButton
            Repeater {
                model: runner.styles
                delegate: MenuItem {
                    required property var modelData
                    text: modelData.title
                    icon.source: Symbols.source(modelData.symbol)
                    onTriggered: runner.choose(modelData.value, rewriteButton.sourceText)
                }
            }
        }
    }
}
