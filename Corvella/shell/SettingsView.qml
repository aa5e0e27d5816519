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

    // The keys that move between tabs wherever the focus is in the window, as in this desktop's tab
    // views: Ctrl+Tab and Ctrl+PgDn to the next, Ctrl+Shift+Tab and Ctrl+PgUp to the one before, both
    // around the ends. The focus goes to the chosen tab, where the arrows and Tab go on.
    function step(delta) {
        const count = bar.count
        bar.currentIndex = (bar.currentIndex + delta + count) % count
        bar.itemAt(bar.currentIndex).forceActiveFocus(Qt.TabFocusReason)
    }
    Shortcut { sequences: ["Ctrl+Tab", "Ctrl+PgDown"]; onActivated: view.step(1) }
    Shortcut { sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab", "Ctrl+PgUp"]; onActivated: view.step(-1) }

    TabBar {
        id: bar
        objectName: "settingsTabs"
        Layout.fillWidth: true
        // On a tab, the arrows choose the tab beside it.
        Keys.onLeftPressed: view.step(-1)
        Keys.onRightPressed: view.step(1)
        Repeater {
            model: view.tabs
            TabButton {
                id: tabButton
                required property int index
                required property var modelData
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
                // Space chooses a tab as it presses any button; Return and Enter choose it too.
                Keys.onReturnPressed: tabButton.TabBar.tabBar.currentIndex = tabButton.index
                Keys.onEnterPressed: tabButton.TabBar.tabBar.currentIndex = tabButton.index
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
