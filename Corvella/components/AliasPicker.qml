import QtQuick
import QtQuick.Controls
import Corvella

// The address a message leaves from: the account's own, or one of its aliases. `alias` is the
// composer's (null: the account's own address); a pick sends `picked` with null or the address, and
// the picker never changes it by itself.
ComboBox {
    id: picker
    objectName: "aliasPicker"
    // The account ({id, name, address}).
    property var account: null
    property var alias: null
    signal picked(var alias)
    Accessible.name: "De"
    textRole: "label"
    valueRole: "value"
    model: choices.rows
    currentIndex: choices.rows, choices.indexOf(picker.alias)
    implicitContentWidthPolicy: ComboBox.WidestText
    onActivated: index => {
        const value = choices.rows[index].value
        picker.picked(value === "" ? null : value)
    }

    AliasPickerState {
        id: choices
        objectName: "aliasPickerState"
        model: AppModel
        account: picker.account ? picker.account : ({})
    }
}
