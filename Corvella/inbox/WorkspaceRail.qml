import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The rail of areas: mail, tasks, agenda and bills with their pending counts, and at its foot the
// button that collapses or shows the navigation column.
Rectangle {
    id: rail
    objectName: "workspaceRail"
    property var inbox
    // The sidebar column's model, whose rail list this shows: a model of its own would count every
    // conversation again on each snapshot.
    required property InboxSidebar sidebar
    property bool allColumns: true
    signal navigationToggled()
    implicitWidth: 72
    color: Appearance.panel
    Accessible.role: Accessible.Grouping
    Accessible.name: "Áreas do Corvella"

    component RailButton: AbstractButton {
        id: button
        property string symbol
        property bool selected: false
        property string badge
        property string accessibleValue
        implicitWidth: 42
        implicitHeight: 42
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: text
        Accessible.name: text
        Accessible.description: accessibleValue
        background: Rectangle {
            radius: 12
            color: button.selected ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.14)
                 : button.hovered ? Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.06)
                 : "transparent"
        }
        contentItem: Item {
            IconImage {
                anchors.centerIn: parent
                source: Symbols.source(button.symbol)
                sourceSize: Qt.size(20, 20)
                color: button.selected ? Appearance.accent : Appearance.secondary
            }
        }
        Rectangle {
            visible: button.badge !== ""
            x: parent.width - width / 2 + 4 - 8
            y: -2
            width: Math.max(16, badgeLabel.implicitWidth + 8)
            height: 16
            radius: 8
            color: Appearance.accent
            Label {
                id: badgeLabel
                anchors.centerIn: parent
                text: button.badge
                color: "white"
                font.pixelSize: 9
                font.weight: Font.DemiBold
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 14
        spacing: 8
        // Repeated by number and read by index, as the sidebar's rows: a new pending count updates
        // the buttons where they stand.
        Repeater {
            model: rail.sidebar ? rail.sidebar.rail.length : 0
            RailButton {
                id: areaButton
                required property int index
                readonly property var modelData: rail.sidebar.rail[index] ?? ({})
                objectName: "rail-" + modelData.area
                Layout.alignment: Qt.AlignHCenter
                text: modelData.title
                symbol: modelData.symbol
                selected: modelData.selected
                badge: modelData.badge
                accessibleValue: modelData.accessibleValue
                onClicked: rail.sidebar.chooseArea(modelData.area)
                // The mail button moves a drop to the inbox, the bills button marks it as bills.
                ConversationDrop {
                    anchors.fill: parent
                    enabled: areaButton.modelData.takesDrops
                    target.inbox: rail.inbox
                    target.view: areaButton.modelData.view
                }
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 24 }
        RailButton {
            objectName: "railNavigation"
            Layout.alignment: Qt.AlignHCenter
            text: rail.allColumns ? "Recolher navegação" : "Mostrar navegação"
            symbol: "sidebar.left"
            onClicked: rail.navigationToggled()
        }
    }
}
