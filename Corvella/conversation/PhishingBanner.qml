import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The red warning of a sender whose domain imitates another.
Rectangle {
    id: banner
    // Built in C++ from escaped pieces: the domain in bold, shown verbatim, never as markup.
    property string html
    property bool canTrust: true
    signal report()
    signal block()
    signal trust()
    objectName: "phishingBanner"
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Qt.rgba(0.85, 0.19, 0.15, 0.08)
    border.color: Qt.rgba(0.85, 0.19, 0.15, 0.25)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Esta mensagem parece phishing."
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        RowLayout {
            spacing: 6
            Image { source: Symbols.source("exclamationmark.triangle.fill"); sourceSize: Qt.size(15, 15) }
            Label { text: "Esta mensagem parece phishing."; font.pixelSize: 13; font.bold: true; color: "#d93025" }
        }
        Label {
            objectName: "phishingText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Appearance.text
            textFormat: Text.StyledText
            text: banner.html
        }
        RowLayout {
            spacing: 8
            SafetyButtons { onReport: banner.report(); onBlock: banner.block() }
            Button { objectName: "trustSender"; text: "É seguro"; font.pixelSize: 12; onClicked: banner.trust() }
        }
    }
}
