import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One account in the sidebar: avatar, name, a one-line state, the spinner and the unread badge.
RowLayout {
    id: row
    // The account ({id, name, address, provider, color}).
    property var account: null
    property int unread: 0
    spacing: 10

    AccountRowState {
        id: rowState
        model: AppModel
        accountId: row.account ? row.account.id : ""
    }

    HoverHandler { id: hover }
    PlainToolTip { text: rowState.help; shown: hover.hovered; delay: 800 }

    AccountAvatar { account: row.account; size: 28 }
    ColumnLayout {
        spacing: 1
        Layout.fillWidth: true
        Label {
            objectName: "accountRowTitle"
            text: row.account ? row.account.name : ""
            textFormat: Text.PlainText
            font.weight: Font.Medium
            color: Appearance.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Label {
            objectName: "accountRowState"
            text: rowState.stateText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: rowState.stateTint === "red" ? Theme.red : Appearance.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
    }
    Item { Layout.minimumWidth: 4 }
    SyncBadge { syncing: rowState.syncing }
    Label {
        objectName: "accountRowBadge"
        visible: row.unread > 0
        text: row.unread
        font.pixelSize: 11
        color: Appearance.secondary
    }
}
