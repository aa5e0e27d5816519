import QtQuick
import QtQuick.Controls
import Corvella

// Stand-in until the shared date picker lands: a text field that takes a day as "yyyy-MM-dd".
// `day` is the shown day; `edited` gives what the user typed once the field is left or confirmed.
TextField {
    id: field
    property string day
    signal edited(string day)
    objectName: "dateTimeField"
    text: day
    placeholderText: "aaaa-mm-dd"
    inputMask: "9999-99-99"
    implicitWidth: 120
    onEditingFinished: field.edited(text)
}
