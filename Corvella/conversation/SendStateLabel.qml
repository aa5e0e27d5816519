import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Where an outgoing copy stands on its way out, with the actions that fit (decided in C++).
RowLayout {
    id: label
    property var state: ({ shown: false })
    signal action(int code)
    objectName: "sendStateLabel"
    visible: state.shown === true
    spacing: 6
    readonly property color tone: state.tone === "red" ? "#d93025" : state.tone === "orange" ? "#e8710a" : Appearance.secondary
    // The spinner is made only while the copy is on its way: most states never show it.
    Loader {
        active: label.state.progress === true
        visible: active
        sourceComponent: BusyIndicator { running: true; implicitWidth: 14; implicitHeight: 14 }
    }
    Image { visible: (label.state.symbol || "") !== ""; source: Symbols.source(label.state.symbol || ""); sourceSize: Qt.size(12, 12) }
    Text { objectName: "sendStateTitle"; text: label.state.title || ""; textFormat: Text.PlainText; color: label.tone; font.pixelSize: 11 }
    Repeater {
        model: label.state.buttons || []
        Text {
            required property var modelData
            objectName: "sendStateButton"
            text: modelData.title
            color: modelData.enabled ? Appearance.accent : Appearance.secondary
            font.pixelSize: 11
            MouseArea { anchors.fill: parent; enabled: modelData.enabled; cursorShape: Qt.PointingHandCursor
                        onClicked: label.action(modelData.action) }
        }
    }
}
