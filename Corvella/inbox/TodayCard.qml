import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// What needs the user today, above the inbox list: a header with the day, the count badge, the fold
// and the hide control, then one row per item (the first five unless expanded).
Rectangle {
    id: card
    property alias inbox: today.inbox
    property alias shortList: today.shortList
    readonly property alias model: today
    readonly property bool shown: today.shown
    signal openConversation(string conversationId)
    signal openTask(string taskId)
    TodayCardModel {
        id: today
        appModel: AppModel
        onOpenConversation: (id) => card.openConversation(id)
        onOpenTask: (id) => card.openTask(id)
    }
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.045)
    clip: true
    Behavior on implicitHeight { SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.5 } }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AbstractButton {
                id: fold
                objectName: "todayFold"
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: today.collapsed ? "Mostrar o que precisa de você hoje" : "Recolher"
                ToolTip.delay: 600
                Accessible.name: ToolTip.text
                onClicked: today.toggleCollapsed()
                contentItem: RowLayout {
                    spacing: 6
                    IconImage {
                        source: Symbols.source("chevron.right")
                        sourceSize: Qt.size(10, 10)
                        color: Appearance.secondary
                        rotation: today.collapsed ? 0 : 90
                        Behavior on rotation { SpringAnimation { spring: 4; damping: 0.5 } }
                    }
                    Label { text: "Hoje"; font.pixelSize: 14; font.weight: Font.DemiBold }
                    Label { text: today.date; font.pixelSize: 11; color: Appearance.secondary }
                    Rectangle {
                        readonly property color tone: today.badgeUrgent ? "#D92D3A" : Appearance.secondary
                        implicitWidth: badge.implicitWidth + 12
                        implicitHeight: badge.implicitHeight + 2
                        radius: height / 2
                        color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
                        Label {
                            id: badge
                            objectName: "todayBadge"
                            anchors.centerIn: parent
                            text: today.badge
                            font.pixelSize: 10; font.weight: Font.DemiBold
                            color: parent.tone
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "todayHide"
                icon.source: Symbols.source("xmark")
                icon.width: 11; icon.height: 11
                icon.color: Appearance.secondary
                display: AbstractButton.IconOnly
                text: "Ocultar até amanhã"
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: today.hide()
            }
        }
        Repeater {
            objectName: "todayRows"
            model: today.collapsed ? [] : today.items.slice(0, today.shownRows)
            AbstractButton {
                id: row
                required property var modelData
                Layout.fillWidth: true
                hoverEnabled: true
                Accessible.name: modelData.accessibleName
                onClicked: today.open(modelData.id)
                padding: 0
                topPadding: 3; bottomPadding: 3; leftPadding: 4; rightPadding: 4
                background: Rectangle {
                    radius: 7
                    color: row.hovered ? Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.05) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 8
                    IconImage {
                        Layout.preferredWidth: 20
                        Layout.alignment: Qt.AlignTop
                        source: Symbols.source(row.modelData.symbol)
                        sourceSize: Qt.size(13, 13)
                        color: row.modelData.urgent ? "#D92D3A" : Appearance.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.title; textFormat: Text.PlainText
                            font.pixelSize: 13; elide: Text.ElideRight; maximumLineCount: 1
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.detail; textFormat: Text.PlainText
                            font.pixelSize: 11; elide: Text.ElideRight; maximumLineCount: 1
                            color: row.modelData.urgent ? "#D92D3A" : Appearance.secondary
                        }
                    }
                    IconImage {
                        Layout.leftMargin: 4
                        source: Symbols.source("chevron.right")
                        sourceSize: Qt.size(9, 9)
                        color: Appearance.secondary
                        opacity: row.hovered ? 0.6 : 0
                    }
                }
            }
        }
        Button {
            objectName: "todayMore"
            visible: !today.collapsed && today.moreText !== ""
            Layout.leftMargin: 28
            flat: true
            padding: 0
            text: today.moreText
            font.pixelSize: 11
            contentItem: Label { text: parent.text; font: parent.font; color: Appearance.accent }
            background: null
            onClicked: today.toggleExpanded()
        }
    }
}
