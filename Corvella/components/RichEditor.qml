import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// Where a message body is written in rich text: a text area over `rich`'s document, growing between
// `minimumHeight` and `maximumHeight`, with its placeholder, the picture progress line and the picture
// error. Every way content comes in goes through `rich` (paste, the selection's middle click, text
// drops): the text area itself never takes HTML and never opens a link.
ColumnLayout {
    id: root
    property RichText rich
    property string placeholder
    property real minimumHeight: 100
    property real maximumHeight: 320
    readonly property alias textArea: area
    signal submitted()
    spacing: 4

    ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(Math.max(area.contentHeight + 8, 22), root.minimumHeight),
                                         root.maximumHeight)
        contentWidth: availableWidth

        TextArea {
            id: area
            objectName: "richArea"
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: true
            readOnly: root.rich === null || root.rich.imageBusy || !root.enabled
            leftPadding: 0
            rightPadding: 0
            topPadding: 2
            bottomPadding: 2
            background: null
            color: Appearance.text
            Accessible.name: root.placeholder
            Component.onCompleted: if (root.rich) root.rich.textDocument = area.textDocument
            // Tab leaves the text for the next control, as it leaves every other field: a mail's
            // text takes no tab character from the keyboard.
            Keys.onTabPressed: event => {
                if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) {
                    event.accepted = false
                    return
                }
                const next = area.nextItemInFocusChain(true)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onPressed: event => {
                if (event.matches(StandardKey.Paste)) {
                    root.rich.paste()
                    event.accepted = true
                } else if ((event.key === Qt.Key_B || event.key === Qt.Key_I)
                           && (event.modifiers & Qt.ControlModifier)
                           && !(event.modifiers & (Qt.AltModifier | Qt.ShiftModifier))) {
                    if (!area.readOnly) {
                        if (event.key === Qt.Key_B)
                            root.rich.toggleBold()
                        else
                            root.rich.toggleItalic()
                    }
                    event.accepted = true
                } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                           && (event.modifiers & Qt.ControlModifier)) {
                    root.submitted()
                    event.accepted = true
                }
            }
            onLinkActivated: {}

            // The X11 selection goes in as plain text where the middle button clicks.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.MiddleButton
                onClicked: mouse => {
                    if (area.readOnly)
                        return
                    area.cursorPosition = area.positionAt(mouse.x, mouse.y)
                    root.rich.pasteSelection()
                }
            }
            DropArea {
                anchors.fill: parent
                onEntered: drag => drag.accepted = drag.hasText && !drag.hasUrls && !area.readOnly
                onDropped: drop => {
                    area.cursorPosition = area.positionAt(drop.x, drop.y)
                    root.rich.dropText(drop.text)
                    drop.accept()
                }
            }
        }
    }

    Binding { target: root.rich; property: "selectionStart"; value: area.selectionStart; when: root.rich !== null }
    Binding { target: root.rich; property: "selectionEnd"; value: area.selectionEnd; when: root.rich !== null }
    Binding { target: root.rich; property: "cursorPosition"; value: area.cursorPosition; when: root.rich !== null }
    Binding { target: root.rich; property: "availableWidth"; value: area.width; when: root.rich !== null }
    Connections {
        target: root.rich
        function onCursorRequested(position) { area.cursorPosition = position }
    }

    Label {
        objectName: "richPlaceholder"
        parent: area
        x: 5
        y: area.topPadding
        visible: root.rich !== null && root.rich.empty
        text: root.placeholder
        color: Appearance.secondary
        opacity: 0.7
        elide: Text.ElideRight
        width: area.width - 10
    }

    RowLayout {
        objectName: "imageBusyRow"
        visible: root.rich !== null && root.rich.imageBusy
        spacing: 6
        BusyIndicator { running: parent.visible; implicitWidth: 16; implicitHeight: 16 }
        Label { text: "Inserindo imagem…"; font.pixelSize: 11; color: Appearance.secondary }
    }

    Label {
        objectName: "imageError"
        visible: text !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.rich ? root.rich.imageError : ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#d70015"
    }
}
