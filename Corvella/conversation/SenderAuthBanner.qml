import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The orange warning of a sender the provider could not confirm.
Rectangle {
    id: banner
    // Built in C++ from escaped pieces: the domain in bold, shown verbatim, never as markup.
    property string html
    signal report()
    signal block()
    objectName: "senderAuthBanner"
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Qt.rgba(0.91, 0.44, 0.04, 0.08)
    border.color: Qt.rgba(0.91, 0.44, 0.04, 0.25)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Remetente não confirmado."
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        RowLayout {
            spacing: 6
            Image { source: Symbols.source("exclamationmark.shield.fill"); sourceSize: Qt.size(15, 15) }
            Label { text: "Remetente não confirmado."; font.pixelSize: 13; font.bold: true; color: "#e8710a" }
        }
        Label {
            objectName: "senderAuthText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Appearance.text
            textFormat: Text.StyledText
            text: banner.html
        }
        SafetyButtons { onReport: banner.report(); onBlock: banner.block() }
    }
}
