import QtQuick
import QtQuick.Controls
import Corvella

// A menu as wide as its longest entry, within MenuLayout's bounds, whose entries show their keys.
Menu {
    id: menu
    delegate: MenuEntry {}
    width: {
        const widths = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item)
                widths.push(item.implicitWidth)
        }
        return MenuLayout.width(widths) + menu.leftPadding + menu.rightPadding
    }
}
