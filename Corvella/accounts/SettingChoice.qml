import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A titled picker over one stored preference: `options` is a list of {label, value}.
FormRow {
    id: row
    property alias key: setting.key
    property alias fallback: setting.fallback
    property var options: []
    readonly property var value: setting.value
    titleWidth: 200
    SettingValue {
        id: setting
        model: AppModel
    }
    ComboBox {
        objectName: row.objectName + "Box"
        Layout.fillWidth: true
        textRole: "label"
        valueRole: "value"
        model: row.options
        currentIndex: {
            for (let i = 0; i < row.options.length; ++i)
                if (row.options[i].value === setting.value)
                    return i
            return 0
        }
        onActivated: index => setting.value = row.options[index].value
    }
}
