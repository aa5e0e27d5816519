import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One line on what the conversation's turn stands on; opened, the explanation, the excerpt the AI
// based its verdict on and a retry while the analysis backs off. Everything shown comes from `bar`.
ColumnLayout {
    id: root
    property string conversationId
    // The locale's name chooses the language (English for English locales).
    property string localeName: Qt.locale().name
    // The reading view makes the message its focused message.
    signal sourceRequested(string messageId)
    readonly property var content: bar.content
    objectName: "turnAnalysisBar"
    visible: content.visible === true
    spacing: 6

    TurnAnalysisBarModel {
        id: bar
        appModel: AppModel
        conversationId: root.conversationId
        locale: root.localeName
    }

    AbstractButton {
        objectName: "turnAnalysisToggle"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 6
        implicitHeight: statusRow.implicitHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: root.content.status || ""
        onClicked: bar.expanded = !bar.expanded
        contentItem: RowLayout {
            id: statusRow
            spacing: 6
            Image {
                source: Symbols.source("chevron.right")
                sourceSize: Qt.size(24, 24)
                Layout.preferredWidth: 10; Layout.preferredHeight: 10
                rotation: bar.expanded ? 90 : 0
            }
            Image {
                source: Symbols.source(root.content.symbol || "text.bubble")
                sourceSize: Qt.size(24, 24)
                Layout.preferredWidth: 14; Layout.preferredHeight: 14
            }
            Label {
                objectName: "turnAnalysisStatus"
                Layout.fillWidth: true
                text: root.content.status || ""
                color: Appearance.secondary
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
    }
    ColumnLayout {
        visible: bar.expanded
        Layout.fillWidth: true
        Layout.leftMargin: 42
        Layout.rightMargin: 16
        Layout.bottomMargin: 6
        spacing: 6
        Label {
            objectName: "turnAnalysisExplanation"
            Layout.fillWidth: true
            text: root.content.explanation || ""
            color: Appearance.secondary
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }
        Label {
            visible: root.content.showsExcerpt === true
            text: root.content.excerptTitle || ""
            color: Appearance.text
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        TextEdit {
            objectName: "turnAnalysisExcerpt"
            visible: root.content.showsExcerpt === true
            Layout.fillWidth: true
            text: root.content.excerpt || ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: Appearance.text
            font.pixelSize: 12
        }
        Button {
            objectName: "turnAnalysisSource"
            visible: root.content.showsExcerpt === true
            flat: true
            text: root.content.sourceTitle || ""
            font.pixelSize: 12
            onClicked: root.sourceRequested(root.content.sourceMessageId)
        }
        Button {
            objectName: "turnAnalysisRetry"
            visible: root.content.showsRetry === true
            text: root.content.retryTitle || ""
            font.pixelSize: 12
            onClicked: bar.retry()
        }
    }
    // A new conversation starts closed (the model resets it); the binding follows.
    function open(on) { bar.expanded = on }
    readonly property bool expanded: bar.expanded
}
