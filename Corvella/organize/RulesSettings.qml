import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The "Regras" tab: every rule with its switch, summary and menu, a button for a new rule, and the
// result of the last run of a rule over the Inbox.
ScrollView {
    id: page
    objectName: "rulesSettings"
    property alias settings: settings
    contentWidth: availableWidth
    clip: true

    RulesSettingsModel {
        id: settings
        appModel: AppModel
        Component.onCompleted: load()
    }

    ColumnLayout {
        width: page.availableWidth
        spacing: 10

        GroupBox {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.bottomMargin: 0
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 10
                Label {
                    objectName: "rulesEmpty"
                    visible: settings.rows.length === 0
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "Nenhuma regra. Crie aqui ou pela conversa, em Mais › Criar regra."
                    color: Appearance.secondary
                }
                Repeater {
                    model: settings.rows
                    RowLayout {
                        id: ruleRow
                        required property var modelData
                        objectName: "rule-" + modelData.id
                        Layout.fillWidth: true
                        spacing: 8
                        Switch {
                            objectName: "ruleSwitch"
                            Layout.alignment: Qt.AlignTop
                            checked: ruleRow.modelData.enabled
                            Accessible.name: ruleRow.modelData.name
                            onToggled: {
                                settings.setEnabled(ruleRow.modelData.id, checked)
                                checked = Qt.binding(() => ruleRow.modelData.enabled)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: ruleRow.modelData.name; Layout.fillWidth: true; elide: Text.ElideRight }
                            Label {
                                text: ruleRow.modelData.summary
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                font.pixelSize: 11
                                color: Appearance.secondary
                            }
                            Label {
                                objectName: "ruleAccount"
                                visible: ruleRow.modelData.accountLine !== ""
                                text: ruleRow.modelData.accountLine
                                font.pixelSize: 10
                                color: Appearance.secondary
                                opacity: 0.75
                            }
                        }
                        ToolButton {
                            objectName: "ruleMenuButton"
                            Layout.alignment: Qt.AlignTop
                            icon.source: Symbols.source("ellipsis.circle")
                            display: AbstractButton.IconOnly
                            Accessible.name: "Mais"
                            onClicked: ruleMenu.popup()
                            Menu {
                                id: ruleMenu
                                MenuItem { text: "Editar…"; onTriggered: settings.edit(ruleRow.modelData.id) }
                                MenuItem {
                                    objectName: "ruleApply"
                                    text: "Aplicar às mensagens da Caixa agora"
                                    onTriggered: settings.applyNow(ruleRow.modelData.id)
                                }
                                MenuSeparator {}
                                MenuItem {
                                    text: "Apagar"
                                    palette.windowText: "#C0392B"
                                    onTriggered: settings.remove(ruleRow.modelData.id)
                                }
                            }
                        }
                    }
                }
                Button {
                    objectName: "newRule"
                    text: "Nova regra…"
                    onClicked: settings.newRule()
                }
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            wrapMode: Text.WordWrap
            text: "A cada sincronização, o que chegou depois da regra passa por ela, na ordem da lista; a primeira que casar age na conversa, no servidor. Uma conversa que a regra já tirou da Caixa não é mexida de novo se você trouxer de volta."
            font.pixelSize: 11
            color: Appearance.secondary
        }
        Label {
            objectName: "ruleResult"
            visible: settings.result !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            wrapMode: Text.WordWrap
            text: settings.result
            font.pixelSize: 13
            color: Appearance.secondary
        }
    }

    RuleSheet {
        id: sheet
        onClosed: settings.closeEditor()
    }
    Connections {
        target: settings
        function onEditingChanged() {
            if (settings.editing) {
                sheet.editor.startFrom(settings.editingRule)
                sheet.open()
            }
        }
    }
}
