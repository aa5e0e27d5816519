import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Corvella

// The circular completion check of a task: completes or reopens it through the task store; the
// symbol changes only once the engine's answer replaced the list.
AbstractButton {
    id: check
    required property string taskId
    property int size: 20
    TaskPart { id: part; appModel: AppModel; taskId: check.taskId }
    readonly property bool done: part.check.done === true
    enabled: part.check.enabled === true
    hoverEnabled: true
    implicitWidth: size + 4
    implicitHeight: size + 4
    Accessible.role: Accessible.CheckBox
    Accessible.name: part.check.name || ""
    Accessible.checked: done
    PlainToolTip { text: part.check.help || ""; shown: check.hovered; delay: 600 }
    onClicked: part.complete()
    contentItem: IconImage {
        id: icon
        source: Symbols.source(part.check.symbol || "circle")
        sourceSize: Qt.size(check.size, check.size)
        color: check.done ? Appearance.accent : Appearance.secondary
        // A short cross-fade when the symbol is exchanged.
        onSourceChanged: fade.restart()
        NumberAnimation { id: fade; target: icon; property: "opacity"; from: 0.2; to: 1; duration: 180 }
    }
}
