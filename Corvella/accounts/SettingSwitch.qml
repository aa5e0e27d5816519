import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A switch over one stored flag.
Switch {
    id: toggle
    property alias key: setting.key
    property bool fallback: true
    checked: setting.value
    onToggled: setting.value = checked
    // A switch that cannot be changed now reads greyed, its title too.
    opacity: enabled ? 1 : 0.45
    SettingValue {
        id: setting
        model: AppModel
        fallback: toggle.fallback
    }
}
