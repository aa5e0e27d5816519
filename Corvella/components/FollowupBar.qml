import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Be reminded when nobody answers: how long the conversation has waited or when the reminder is
// due, and a menu to set it in a day, three days, a week, at a chosen time, or drop it. The full
// form spans the reading view on the window's colour; the compact form stacks status and menu with
// no background of its own.
Rectangle {
    id: root
    property string conversationId
    property bool compact: false
    // Whether "Escolher data e hora…" is offered.
    property bool offersDateSheet: true
    readonly property alias sheet: dateSheet
    readonly property var content: followup.content
    readonly property alias model: followup
    readonly property alias menu: choices
    objectName: "followupBar"
    visible: content.visible === true
    color: compact ? "transparent" : Appearance.panel
    implicitHeight: layout.implicitHeight + (compact ? 0 : 12)
    implicitWidth: layout.implicitWidth + (compact ? 0 : 32)

    FollowupBarModel {
        id: followup
        appModel: AppModel
        conversationId: root.conversationId
        offersDateSheet: root.offersDateSheet
        // A new conversation closes an open sheet without saving.
        onChoosingChanged: if (choosing) dateSheet.open(); else dateSheet.close()
    }

    DateChoiceSheet {
        id: dateSheet
        objectName: "followupDateSheet"
        parent: Overlay.overlay
        title: "Lembrar se não responderem até"
        action: "Salvar lembrete"
        onChoose: (date) => followup.chooseDate(date)
        onClosed: followup.choosing = false
    }

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: root.compact ? 0 : 16
        anchors.rightMargin: root.compact ? 0 : 16
        anchors.topMargin: root.compact ? 0 : 6
        anchors.bottomMargin: root.compact ? 0 : 6
        columns: root.compact ? 1 : 3
        rowSpacing: 2
        columnSpacing: 6

        RowLayout {
            visible: (root.content.status || "") !== ""
            spacing: 5
            Image {
                source: Symbols.source(root.content.statusSymbol || "bell")
                sourceSize: Qt.size(24, 24)
                Layout.preferredWidth: 12; Layout.preferredHeight: 12
            }
            Label {
                objectName: "followupStatus"
                text: root.content.status || ""
                color: Appearance.secondary
                font.pixelSize: 11
            }
        }
        Item { Layout.fillWidth: true; visible: !root.compact; implicitHeight: 1 }
        ToolButton {
            id: menuButton
            objectName: "followupMenu"
            display: AbstractButton.TextBesideIcon
            icon.source: Symbols.source("bell.badge")
            icon.width: 12; icon.height: 12
            text: root.content.menuTitle || ""
            font.pixelSize: 11
            padding: 2
            onClicked: choices.open()
            Menu {
                id: choices
                objectName: "followupChoices"
                y: menuButton.height
                Repeater {
                    model: root.content.offersChoices === true ? followup.quickTitles() : []
                    MenuItem {
                        required property int index
                        required property string modelData
                        objectName: "followupQuick" + index
                        text: modelData
                        onTriggered: followup.chooseQuick(index)
                    }
                }
                MenuItem {
                    objectName: "followupChooseDate"
                    text: "Escolher data e hora…"
                    visible: root.content.offersChoices === true && root.offersDateSheet
                    height: visible ? implicitHeight : 0
                    onTriggered: followup.choosing = true
                }
                MenuSeparator {
                    visible: root.content.offersClear === true
                    height: visible ? implicitHeight : 0
                }
                MenuItem {
                    objectName: "followupClear"
                    text: "Não lembrar"
                    visible: root.content.offersClear === true
                    height: visible ? implicitHeight : 0
                    onTriggered: followup.clearReminder()
                }
            }
        }
    }
}
