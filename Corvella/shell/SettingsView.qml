import QtQuick
import Corvella

Placeholder { name: "SettingsView" }
