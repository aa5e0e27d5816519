import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The assistant's start page beside its pane: the accounts it consults, the quick queries and how
// the turn classification works.
ScrollView {
    id: root
    objectName: "assistantOverview"
    readonly property alias model: overview
    readonly property string title: overview.text("overviewTitle")
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    AssistantOverviewModel { id: overview; appModel: AppModel }

    ColumnLayout {
        width: root.availableWidth
        spacing: 20
        Item { Layout.preferredHeight: 0 }
        ColumnLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20
            spacing: 4
            Label { text: overview.text("scopeLabel"); color: Appearance.secondary; font.pixelSize: 12 }
            ComboBox {
                objectName: "assistantScope"
                Layout.fillWidth: true
                model: overview.scopeLabels
                currentIndex: overview.scopeIndex
                onActivated: (index) => overview.scopeIndex = index
                Accessible.name: overview.text("scopeLabel")
            }
        }
        Label {
            color: Appearance.text
            Layout.leftMargin: 20
            text: overview.text("quickQueries")
            font.pixelSize: 15; font.weight: Font.DemiBold
        }
        Repeater {
            model: overview.entries
            AbstractButton {
                id: entry
                required property var modelData
                required property int index
                objectName: "quickEntry" + index
                Layout.fillWidth: true
                Layout.leftMargin: 20; Layout.rightMargin: 20
                Layout.topMargin: -12
                padding: 12
                hoverEnabled: true
                Accessible.name: modelData.title
                onClicked: overview.choose(index)
                background: Rectangle {
                    objectName: "quickEntryBackground"
                    radius: 12
                    readonly property bool highlighted: entry.modelData.highlighted
                    color: highlighted ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.10)
                                       : Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.035)
                }
                contentItem: RowLayout {
                    spacing: 12
                    IconImage {
                        Layout.preferredWidth: 22
                        Layout.alignment: Qt.AlignTop
                        source: Symbols.source(entry.modelData.symbol)
                        sourceSize: Qt.size(18, 18)
                        color: Appearance.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label { color: Appearance.text; text: entry.modelData.title; font.pixelSize: 14; font.weight: Font.DemiBold }
                        Label {
                            Layout.fillWidth: true
                            text: entry.modelData.subtitle; font.pixelSize: 11
                            color: Appearance.secondary; wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
        DisclosureGroup {
            objectName: "howItWorks"
            Layout.leftMargin: 20; Layout.rightMargin: 20
            title: overview.text("howItWorks")
            Label {
                Layout.fillWidth: true
                Layout.topMargin: -2
                text: overview.text("howItWorksText")
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: Appearance.secondary
            }
        }
        Item { Layout.preferredHeight: 0 }
    }
}
