import QtQuick
import QtQuick.Controls
import Corvella

// The shared recipients line inside a frame like the sheet's text fields, so that an empty "Cc"
// still reads as a field.
Rectangle {
    id: frame
    property alias addresses: field.addresses
    property alias contacts: field.contacts
    property alias placeholder: field.placeholder
    readonly property alias field: field
    signal edited(var list)
    implicitHeight: field.implicitHeight + 8
    radius: 3
    color: Appearance.background
    border.width: field.input.activeFocus ? 2 : 1
    border.color: field.input.activeFocus ? Appearance.accent : Appearance.separator
    RecipientField {
        id: field
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        onEdited: (list) => frame.edited(list)
    }
}
