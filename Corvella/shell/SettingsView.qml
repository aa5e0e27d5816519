import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The settings window's content: nine tabs, each holding one pane. It keeps no state of its own, so
// the window opens on "Contas".
ColumnLayout {
    id: view
    spacing: 0
    implicitWidth: 640
    implicitHeight: 420
    // The tabs, pickers, switches and buttons take the light or dark colours, wherever the view is.
    Component.onCompleted: Appearance.follow(view)

    readonly property var tabs: [
        { title: "Contas", symbol: "at" },
        { title: "Geral", symbol: "gearshape" },
        { title: "E-mails", symbol: "envelope" },
        { title: "Notificações", symbol: "bell.badge" },
        { title: "Regras", symbol: "line.3.horizontal.decrease.circle" },
        { title: "Janela", symbol: "macwindow" },
        { title: "IA", symbol: "sparkles" },
        { title: "MCP", symbol: "point.3.connected.trianglepath.dotted" },
        { title: "Suporte", symbol: "questionmark.circle" }
    ]

    TabBar {
        id: bar
        objectName: "settingsTabs"
        Layout.fillWidth: true
        Repeater {
            model: view.tabs
            TabButton {
                objectName: "settingsTab" + index
                text: modelData.title
                icon.source: Symbols.source(modelData.symbol)
                icon.width: 16
                icon.height: 16
                display: AbstractButton.TextUnderIcon
                // Nine titles share 640 points: "Notificações" must fit whole.
                font.pixelSize: 11
                leftPadding: 2
                rightPadding: 2
            }
        }
    }

    // A pane is made when its tab is first chosen and kept afterwards: the window opens on "Contas"
    // without building the eight others.
    // (Marked from the tab's change, not from the load: marking it in onLoaded changed what
    // `active` reads while it was being applied.)
    component LazyPane: Loader {
        property bool visited: false
        active: visited
        StackLayout.onIsCurrentItemChanged: if (StackLayout.isCurrentItem) visited = true
        Component.onCompleted: if (StackLayout.isCurrentItem) visited = true
    }

    StackLayout {
        objectName: "settingsPanes"
        currentIndex: bar.currentIndex
        Layout.fillWidth: true
        Layout.fillHeight: true

        LazyPane { sourceComponent: Component { AccountsSettings {} } }
        LazyPane { sourceComponent: Component { GeneralSettings {} } }
        LazyPane { sourceComponent: Component { MailSettings {} } }
        LazyPane { sourceComponent: Component { NotifySettings {} } }
        LazyPane { sourceComponent: Component { RulesSettings {} } }
        LazyPane { sourceComponent: Component { WindowSettings { loginItem: Shell } } }
        LazyPane { sourceComponent: Component { AISettings {} } }
        LazyPane { sourceComponent: Component { MCPSettings {} } }
        LazyPane {
            sourceComponent: Component {
                SupportSettings { onAddressRequested: address => view.addressRequested(address) }
            }
        }
    }

    // The shell opens the support, help and privacy pages.
    signal addressRequested(string address)
}
