import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The account's short name and its colour, as two rows of the caller's section. `form` owns both
// values (label, color) and proposes `suggestedLabel`.
ColumnLayout {
    id: fields
    required property var form
    Layout.fillWidth: true
    spacing: 8

    FormRow {
        title: "Nome curto"
        TextField {
            objectName: "labelField"
            Layout.fillWidth: true
            text: fields.form.label
            placeholderText: fields.form.suggestedLabel
            Accessible.name: "Nome curto"
            onTextEdited: fields.form.label = text
        }
    }
    FormRow {
        title: "Cor"
        Row {
            spacing: 10
            Repeater {
                model: ConnectParts.colorNames
                delegate: AbstractButton {
                    id: swatch
                    required property string modelData
                    readonly property bool chosen: fields.form.color === modelData
                    objectName: "swatch_" + modelData
                    width: 24
                    height: 24
                    ToolTip.visible: hovered
                    ToolTip.text: ConnectParts.colorTitle(modelData)
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: ConnectParts.colorTitle(modelData)
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    onClicked: fields.form.color = modelData
                    contentItem: Item {}
                    background: Item {
                        Rectangle {
                            objectName: "face"
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            radius: 9
                            color: ConnectParts.swatchColor(swatch.modelData, Appearance.dark)
                        }
                        Rectangle {
                            objectName: "ring"
                            anchors.fill: parent
                            radius: 12
                            color: "transparent"
                            border.width: 2
                            border.color: Appearance.text
                            opacity: swatch.chosen ? 0.8 : 0
                        }
                    }
                }
            }
        }
    }
}
