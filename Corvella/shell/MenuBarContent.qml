import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The tray's window: pending turns, folder suggestions and the ways into the main window.
Window {
    id: popup
    required property MenuBarModel content
    readonly property var t: content.texts
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 390
    height: column.implicitHeight
    color: Appearance.background

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            Image { source: Symbols.source("envelope"); sourceSize: Qt.size(18, 18) }
            Label { text: t.header; font.bold: true; color: Appearance.text }
            Item { Layout.fillWidth: true }
            ToolButton {
                icon.source: Symbols.source("sparkles"); display: AbstractButton.IconOnly
                text: t.assistantTip; ToolTip.visible: hovered; ToolTip.text: t.assistantTip
                onClicked: content.openAssistant()
            }
            ToolButton {
                objectName: "trayNewMail"
                icon.source: Symbols.source("square.and.pencil"); display: AbstractButton.IconOnly
                text: t.newMailTip; ToolTip.visible: hovered; ToolTip.text: t.newMailTip
                enabled: content.hasAccounts
                onClicked: content.newMail()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Appearance.separator }
        ColumnLayout {
            visible: !content.hasAccounts
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            Label { objectName: "trayEmpty"; Layout.alignment: Qt.AlignHCenter; text: t.empty; color: Appearance.secondary }
            Button { Layout.alignment: Qt.AlignHCenter; text: t.openApp; onClicked: content.openApp() }
        }
        ColumnLayout {
            visible: content.hasAccounts
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 8
            ItemDelegate {
                Layout.fillWidth: true
                background: Rectangle { radius: 10; color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.08) }
                contentItem: RowLayout {
                    Image { source: Symbols.source("sun.max"); sourceSize: Qt.size(20, 20) }
                    ColumnLayout {
                        spacing: 1
                        Label { text: t.myDayTitle; font.bold: true; color: Appearance.text }
                        Label { text: t.myDaySubtitle; font.pixelSize: 11; color: Appearance.secondary }
                    }
                    Item { Layout.fillWidth: true }
                    Image { source: Symbols.source("chevron.right"); sourceSize: Qt.size(12, 12) }
                }
                onClicked: content.myDay()
            }
            Label { text: t.picker; color: Appearance.secondary; font.pixelSize: 11 }
            TabBar {
                id: tabs
                Layout.fillWidth: true
                currentIndex: content.selected
                onCurrentIndexChanged: content.selected = currentIndex
                TabButton { objectName: "tabMine"; text: t.mine + content.mineCount }
                TabButton { objectName: "tabTheirs"; text: t.theirs + content.theirsCount }
            }
            ScrollView {
                objectName: "trayScroll"
                Layout.fillWidth: true
                Layout.preferredHeight: content.scrollHeight
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                clip: true
                ColumnLayout {
                    width: 366
                    spacing: 6
                    Label {
                        visible: content.rows.length === 0
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        text: t.emptyList; color: Appearance.secondary; wrapMode: Text.WordWrap; Layout.fillWidth: true
                    }
                    Repeater {
                        model: content.rows
                        ItemDelegate {
                            required property var modelData
                            objectName: "trayRow"
                            Layout.fillWidth: true
                            padding: 10
                            background: Rectangle { radius: 10; color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.035) }
                            contentItem: ColumnLayout {
                                spacing: 2
                                RowLayout {
                                    Label { text: modelData.title; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true; color: Appearance.text }
                                    Rectangle { visible: modelData.unread; width: 6; height: 6; radius: 3; color: Appearance.accent
                                        Accessible.name: t.unread }
                                }
                                Label { text: modelData.subject; elide: Text.ElideRight; Layout.fillWidth: true; color: Appearance.text }
                                Label { text: modelData.account; font.pixelSize: 11; color: Appearance.secondary }
                                Label { text: modelData.detail; font.pixelSize: 11; color: Appearance.secondary }
                            }
                            onClicked: content.openRow(modelData.id)
                        }
                    }
                    Button {
                        visible: content.viewAllText !== ""
                        flat: true
                        text: content.viewAllText
                        onClicked: content.viewAll()
                    }
                    Rectangle { visible: content.suggestions.length > 0; Layout.fillWidth: true; height: 1; color: Appearance.separator }
                    Label { visible: content.suggestions.length > 0; text: t.suggestions; font.bold: true; font.pixelSize: 11; color: Appearance.secondary }
                    Repeater {
                        model: content.suggestions
                        Button {
                            required property var modelData
                            objectName: "traySuggestion"
                            flat: true
                            font.pixelSize: 11
                            text: modelData.title
                            onClicked: suggestionMenu.open()
                            Menu {
                                id: suggestionMenu
                                MenuItem { text: modelData.move; onTriggered: content.suggestionMove(modelData.id) }
                                MenuItem { text: t.openConversation; onTriggered: content.suggestionOpen(modelData.id) }
                                MenuItem { text: t.notNow; onTriggered: content.suggestionNotNow(modelData.id) }
                            }
                        }
                    }
                }
            }
            Button {
                Layout.fillWidth: true
                icon.source: Symbols.source("sparkles")
                text: t.askAssistant
                onClicked: content.openAssistant()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Appearance.separator }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 6
            Button { flat: true; font.pixelSize: 11; text: t.openApp; onClicked: content.openApp() }
            Item { Layout.fillWidth: true }
            ToolButton {
                icon.source: Symbols.source("gearshape"); display: AbstractButton.IconOnly
                Accessible.name: t.options
                onClicked: options.open()
                Menu {
                    id: options
                    MenuItem { text: t.settings; onTriggered: content.settings() }
                    MenuItem { text: t.quit; onTriggered: content.quitApp() }
                }
            }
        }
    }
}
