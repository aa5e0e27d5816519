import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The placeholder of a pane whose mail is still being fetched; the caller supplies both texts.
Item {
    id: view
    property string title
    property string detail
    readonly property color accent: Appearance.dark ? "#8cb6ff" : "#2261bd"
    objectName: "mailLoadingView"
    Accessible.role: Accessible.Grouping
    Accessible.name: title + ". " + detail
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.max(0, Math.min(implicitWidth, view.width - 48))
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 48; height: 48; radius: 13
            color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.10)
            Image { anchors.centerIn: parent; source: Symbols.source("tray.and.arrow.down"); sourceSize: Qt.size(24, 24)
                    Accessible.ignored: true }
        }
        Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: view.title; textFormat: Text.PlainText; font.pixelSize: 15; font.bold: true; color: Appearance.text }
        Label { Layout.fillWidth: true; Layout.maximumWidth: 420; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: view.detail; textFormat: Text.PlainText; font.pixelSize: 13; color: Appearance.secondary }
        ProgressBar {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            Layout.preferredWidth: 160
            indeterminate: true
            Accessible.name: view.title
        }
    }
}
