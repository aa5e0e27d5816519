import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The card at the foot of the assistant pane: the request of at most 500 characters, asking or
// word search, and the send button. Return sends; Shift+Return starts a new line.
Rectangle {
    id: box
    required property AssistantPaneModel pane
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Appearance.panel
    border.width: 1
    border.color: Qt.rgba(Appearance.secondary.r, Appearance.secondary.g, Appearance.secondary.b, 0.25)

    // The whole card reads as the field: a click anywhere on it that no control takes puts the
    // focus in the text, so that what is typed next is the request.
    TapHandler { onTapped: field.forceActiveFocus(Qt.MouseFocusReason) }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 10
        // The field scrolls its own Flickable: placed in a ScrollView, a click on its text line
        // reached neither the field nor the card, and left the focus where it was.
        Flickable {
            id: scroller
            Layout.fillWidth: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            // One to four lines, then it scrolls.
            Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, field.lineHeight + field.topPadding + field.bottomPadding),
                                             field.lineHeight * 4 + field.topPadding + field.bottomPadding)
            TextArea.flickable: TextArea {
                id: field
                objectName: "assistantInput"
                readonly property real lineHeight: fontMetrics.lineSpacing
                FontMetrics { id: fontMetrics; font: field.font }
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: box.pane.placeholder
                color: Appearance.text
                placeholderTextColor: Appearance.secondary
                Accessible.name: box.pane.text("requestLabel")
                text: box.pane.input
                onTextChanged: if (text !== box.pane.input) box.pane.input = text
                Keys.onReturnPressed: (event) => {
                    if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                    box.pane.send()
                }
                Keys.onEnterPressed: box.pane.send()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                objectName: "assistantMode"
                visible: box.pane.askAvailable
                spacing: 0
                Accessible.name: box.pane.text("modeLabel")
                ButtonGroup { id: modes }
                Button {
                    objectName: "assistantModeAsk"
                    text: box.pane.text("ask"); checkable: true; ButtonGroup.group: modes
                    checked: !box.pane.literal
                    onClicked: box.pane.literal = false
                }
                Button {
                    objectName: "assistantModeWords"
                    text: box.pane.text("searchWords"); checkable: true; ButtonGroup.group: modes
                    checked: box.pane.literal
                    onClicked: box.pane.literal = true
                }
            }
            RowLayout {
                objectName: "assistantWordsOnly"
                visible: !box.pane.askAvailable
                spacing: 4
                IconImage { source: Symbols.source("magnifyingglass"); sourceSize: Qt.size(12, 12); color: Appearance.secondary }
                Label { text: box.pane.text("searchWords"); font.pixelSize: 11; color: Appearance.secondary }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            ToolButton {
                objectName: "assistantSend"
                enabled: box.pane.canSend
                display: AbstractButton.IconOnly
                text: box.pane.text("send")
                icon.source: Symbols.source("arrow.up.circle.fill")
                icon.width: 26; icon.height: 26
                icon.color: Appearance.accent
                opacity: enabled ? 1 : 0.4
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: box.pane.send()
            }
        }
        Label {
            objectName: "assistantOverLimit"
            visible: box.pane.overLimit
            text: box.pane.text("overLimit")
            font.pixelSize: 11
            color: Appearance.secondary
        }
    }
}
