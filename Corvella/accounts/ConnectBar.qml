import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The title bar of every page of the connect sheet: the title centred on the whole bar, one leading
// control (cancel a waiting browser sign-in, back to the providers, or close) and the page's button.
Item {
    id: bar
    property string title
    property bool hasBack: false
    signal back()
    signal close()
    default property alias trailing: trailingHolder.data

    implicitHeight: Math.max(leading.implicitHeight, trailingHolder.implicitHeight, titleLabel.implicitHeight) + 28
    Layout.fillWidth: true

    ConnectBarState {
        id: rule
        model: AppModel
        hasBack: bar.hasBack
    }

    Label {
        id: titleLabel
        objectName: "barTitle"
        anchors.centerIn: parent
        text: bar.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Appearance.text
    }
    RowLayout {
        anchors.fill: parent
        anchors.margins: 14
        ToolButton {
            id: leading
            objectName: "barLeading"
            readonly property string control: rule.control
            text: control === "back" ? "Voltar" : "Cancelar"
            icon.source: control === "back" ? Symbols.source("chevron.left") : ""
            icon.width: 14
            icon.height: 14
            display: AbstractButton.TextBesideIcon
            enabled: rule.enabled
            opacity: enabled ? 1 : 0.45
            ToolTip.visible: hovered && control === "back"
            ToolTip.text: "Voltar aos provedores"
            onClicked: act()
            function act() {
                if (control === "cancelSignIn")
                    rule.cancelSignIn()
                else if (control === "back")
                    bar.back()
                else
                    bar.close()
            }
            Shortcut {
                sequence: StandardKey.Cancel
                enabled: leading.enabled
                onActivated: leading.act()
            }
        }
        Item { Layout.fillWidth: true }
        RowLayout { id: trailingHolder }
    }
}
