import QtQuick
import QtQuick.Controls
import Corvella

// A recipients line: each address a token, typed text cut at "," and ";" and made a token on Return
// or when the focus leaves, Backspace in an empty input takes the last token, completions after a
// short pause with nothing preselected. `addresses` is the committed list: the tokens followed by the
// text being typed. The tokens wrap; past `maximumHeight` they scroll, the input kept in sight, so
// that a hundred pasted addresses leave room for the rest of the composer. A click anywhere on the
// line puts the focus in its input.
Item {
    id: field
    property var addresses: []
    property var contacts: []
    property string placeholder: ""
    property var tokens: []
    property real maximumHeight: Infinity
    readonly property alias input: input
    // The completions' popup once made (null before the first completions were shown).
    readonly property alias completionList: completion.item
    signal edited(var list)

    implicitHeight: Math.min(maximumHeight, Math.max(24, flow.implicitHeight + 4))
    implicitWidth: 240

    RecipientTokenField {
        id: rules
        contacts: field.contacts
    }

    function committedTokens() {
        const all = tokens.slice()
        if (input.text.trim() !== "")
            all.push(input.text)
        return all
    }
    function commit() {
        const written = rules.commitField(committedTokens(), addresses)
        if (written !== null && written !== undefined)
            field.edited(written)
    }
    function cut() {
        const parts = input.text.split(/[,;]/)
        if (parts.length < 2)
            return false
        const next = tokens.slice()
        for (let i = 0; i < parts.length - 1; ++i) {
            const address = rules.bareAddress(parts[i])
            if (address !== "")
                next.push(address)
        }
        tokens = next
        input.text = parts[parts.length - 1]
        return true
    }
    onAddressesChanged: {
        const replace = rules.update(addresses, input.activeFocus, committedTokens())
        if (replace !== null && replace !== undefined) {
            tokens = replace
            input.text = ""
        }
    }
    Component.onCompleted: { tokens = addresses.slice() }
    // What is typed last (the input, after every token) stays in sight.
    function showInput() {
        scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
    }
    function tokenizeTyped() {
        const address = rules.bareAddress(input.text)
        if (address === "")
            return
        tokens = tokens.concat([address])
        input.text = ""
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, flow.implicitHeight + 4)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: interactive
        ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        onContentHeightChanged: if (input.activeFocus) field.showInput()

        // Beside and between the tokens: the press gives the input the focus and goes on (a drag
        // still scrolls the tokens).
        MouseArea {
            width: scroller.width
            height: scroller.contentHeight
            cursorShape: Qt.IBeamCursor
            onPressed: mouse => {
                input.forceActiveFocus()
                input.cursorPosition = input.text.length
                mouse.accepted = false
            }
        }

        Flow {
            id: flow
            width: scroller.width - (scroller.interactive ? 10 : 0)
            y: Math.max(0, (scroller.height - implicitHeight) / 2)
            spacing: 4
            Repeater {
                model: field.tokens
                delegate: Rectangle {
                    id: token
                    required property string modelData
                    objectName: "recipientToken"
                    radius: height / 2
                    color: Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.15)
                    implicitHeight: tokenLabel.implicitHeight + 4
                    implicitWidth: tokenLabel.implicitWidth + 14
                    Label {
                        id: tokenLabel
                        anchors.centerIn: parent
                        text: rules.displayText(token.modelData)
                        textFormat: Text.PlainText
                        color: Appearance.text
                        font.pixelSize: 12
                    }
                }
            }
            TextInput {
                id: input
                objectName: "recipientInput"
                width: Math.max(60, flow.width - (field.tokens.length > 0 ? 0 : 0)) / (field.tokens.length > 0 ? 2 : 1)
                color: Appearance.text
                font.pixelSize: 13
                clip: true
                activeFocusOnTab: true
                Text {
                    visible: input.text === "" && field.tokens.length === 0
                    text: field.placeholder
                    color: Appearance.secondary
                    font: input.font
                }
                onTextEdited: {
                    field.cut()
                    field.commit()
                    pause.restart()
                }
                onActiveFocusChanged: if (activeFocus) field.showInput()
                onEditingFinished: {
                    // A lookup still waiting for its pause would open the list after Return or after
                    // the focus has left, over the next field, where the next click would choose from it.
                    pause.stop()
                    field.cut()
                    field.tokenizeTyped()
                    field.commit()
                    if (completion.item)
                        completion.item.close()
                }
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace && input.text === "" && field.tokens.length > 0) {
                        field.tokens = field.tokens.slice(0, field.tokens.length - 1)
                        field.commit()
                        event.accepted = true
                    }
                }
            }
        }
    }

    Timer {
        id: pause
        interval: 50
        onTriggered: {
            const found = rules.completionsFor(input.text, field.tokens)
            if (found.length > 0)
                completion.active = true
            if (!completion.item)
                return
            completion.item.entries = found
            if (found.length > 0)
                completion.item.open()
            else
                completion.item.close()
        }
    }

    // Made the first time there are completions to show, then kept: a composer has three of these
    // fields, and most replies never type an address.
    Loader {
        id: completion
        active: false
        sourceComponent: Popup {
            id: completionPopup
            objectName: "recipientCompletions"
            parent: field
            property var entries: []
            y: field.height
            width: Math.max(240, field.width)
            padding: 4
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            // The appearance's own colours: the style's white would hide light text in the dark.
            background: Rectangle {
                color: Appearance.panel
                border.color: Appearance.separator
                radius: 6
            }
            // The popup's width, not the list's own (none): rows of no width draw nothing.
            ListView {
                width: completionPopup.availableWidth
                implicitHeight: contentHeight
                model: completionPopup.entries
                currentIndex: -1
                delegate: ItemDelegate {
                    id: suggestion
                    required property string modelData
                    objectName: "recipientCompletion"
                    width: ListView.view.width
                    text: modelData
                    // "Name <address>" is mail text: never read as markup.
                    contentItem: Label {
                        text: suggestion.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        color: Appearance.text
                    }
                    onClicked: {
                        field.tokens = field.tokens.concat([rules.bareAddress(modelData)])
                        input.text = ""
                        field.commit()
                        completionPopup.close()
                    }
                }
            }
        }
    }
}
