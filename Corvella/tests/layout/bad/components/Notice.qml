import QtQuick

Item {
    Component.onCompleted: Shell.openSettings()
}
