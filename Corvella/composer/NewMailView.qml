import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One new mail in its own pane of the main window: sender, recipients, subject, the body in the rich
// editor (or the plain one with its markup bar), the forwarded quote, files, and the send. Every
// choice comes from the pane's state (`st`); the pane asks before it throws text or files away.
Rectangle {
    id: pane
    property string seedId
    property var seed
    signal closeRequested()
    readonly property NewMailState st: host.state
    readonly property color accountColor: st ? (Appearance.dark ? st.accountDarkColor : st.accountColor)
                                             : Appearance.accent
    // The account's colour tints the pane; the body card stays on the panel colour.
    color: Qt.tint(Appearance.background, Qt.rgba(accountColor.r, accountColor.g, accountColor.b, 0.10))
    implicitWidth: 640
    implicitHeight: 720

    NewMailHost {
        id: host
        appModel: AppModel
        seed: pane.seed || ({})
    }
    RichText {
        id: richText
        appModel: AppModel
        // Only the visual editor keeps the body in step with a document.
        markup: pane.st && pane.st.visualEditor ? pane.st.body : ""
        onMarkupChanged: if (pane.st && pane.st.visualEditor && pane.st.body !== markup) pane.st.body = markup
    }
    Binding { target: pane.st; property: "imageBusy"; value: richText.imageBusy; when: pane.st !== null }
    Connections {
        target: pane.st
        function onClosed() { pane.closeRequested() }
        function onFocusBodyRequested() { pane.focusBody() }
    }
    // About four lines of tokens: a long list scrolls inside its field.
    readonly property real recipientsHeight: 92
    function focusBody() {
        if (richLoader.item)
            richLoader.item.editor.textArea.forceActiveFocus()
        else
            plainArea.forceActiveFocus()
    }
    // Where the keys go when the pane opens: "Para", or the body once the recipients are known.
    function focusStart() {
        if (!pane.visible || !pane.st)
            return
        if (pane.st.startsInBody)
            pane.focusBody()
        else
            toField.input.forceActiveFocus()
    }
    // Once the pane is laid out (its fields made), not while it is being built.
    Timer { id: startFocus; interval: 0; onTriggered: pane.focusStart() }
    onStChanged: startFocus.restart()
    onVisibleChanged: if (visible) startFocus.restart()
    // Shift+Tab in the body goes back to the subject; Tab leaves it for the next control, as it
    // leaves every other field (a mail's text takes no tab character from the keyboard).
    function bodyKey(event) {
        if (event.key === Qt.Key_Backtab) {
            subjectField.forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
        } else if (event.key === Qt.Key_Tab && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            const next = plainArea.nextItemInFocusChain(true)
            if (next)
                next.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
    }
    // Whatever takes the focus inside the fields is scrolled into view.
    Connections {
        target: pane.Window.window
        function onActiveFocusItemChanged() {
            const item = pane.Window.activeFocusItem
            for (let p = item; p; p = p.parent)
                if (p === fieldsColumn) {
                    fields.reveal(item)
                    return
                }
        }
    }

    AttachmentDrop {
        anchors.fill: parent
        attachments: pane.st ? pane.st.attachments : null
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Label {
                objectName: "newMailTitle"
                Layout.fillWidth: true
                text: pane.st ? pane.st.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                font.bold: true
                color: Appearance.text
            }
            ToolButton {
                objectName: "closeDraft"
                icon.source: Symbols.source("xmark")
                icon.width: 14
                icon.height: 14
                enabled: pane.st ? pane.st.closeEnabled : true
                Accessible.name: "Fechar rascunho"
                ToolTip.visible: hovered
                ToolTip.text: "Fechar rascunho"
                onClicked: pane.st ? pane.st.requestClose() : pane.closeRequested()
            }
        }

        Label {
            objectName: "preparedNote"
            visible: pane.st !== null && pane.st.isPrepared && pane.st.error === ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 10
            wrapMode: Text.Wrap
            text: "Preparado a partir da resposta, com os anexos dela. Confira e envie."
            font.pixelSize: 12
            color: Appearance.secondary
        }

        // The fields and the body scroll between the title and the send row, so that the send row
        // and the footer stay on screen however many recipients and however short the window.
        Flickable {
            id: fields
            objectName: "newMailFields"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: fieldsColumn.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}
            // The field with the focus is brought into view (Tab, or a click half under the edge).
            function reveal(item) {
                if (!item)
                    return
                const top = item.mapToItem(fieldsColumn, 0, 0).y
                if (top < contentY)
                    contentY = top
                else if (top + item.height > contentY + height)
                    contentY = Math.min(top + item.height - height, contentHeight - height)
            }

            ColumnLayout {
                id: fieldsColumn
                width: fields.width
                height: Math.max(implicitHeight, fields.height)
                spacing: 0

                GridLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 0

                    component RowLabel: Label {
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        Layout.topMargin: 7
                        Layout.bottomMargin: 7
                        color: Appearance.secondary
                    }
                    component Divider: Rectangle {
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Appearance.separator
                    }

                    RowLabel { text: "De" }
                    RowLayout {
                        spacing: 8
                        ComboBox {
                            id: fromPicker
                            objectName: "fromPicker"
                            model: pane.st ? pane.st.accounts : []
                            textRole: "label"
                            valueRole: "id"
                            implicitWidth: Math.max(220, implicitContentWidth + 40)
                            // Read again once the accounts are in the list.
                            currentIndex: pane.st && count > 0 ? indexOfValue(pane.st.from) : -1
                            onActivated: pane.st.from = currentValue
                        }
                        AliasPicker {
                            visible: pane.st !== null && pane.st.aliases.length > 0
                            account: pane.st ? pane.st.fromAccount : null
                            alias: pane.st ? pane.st.fromAlias : null
                            onPicked: alias => pane.st.fromAlias = alias
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Divider {}

                    RowLabel { text: "Para" }
                    RowLayout {
                        spacing: 8
                        RecipientField {
                            id: toField
                            objectName: "toField"
                            Layout.fillWidth: true
                            maximumHeight: pane.recipientsHeight
                            placeholder: "nome@exemplo.com"
                            addresses: pane.st ? pane.st.to : []
                            contacts: pane.st ? pane.st.contacts : []
                            onEdited: list => pane.st.to = list
                        }
                        Label {
                            id: showCopies
                            objectName: "showCopies"
                            visible: pane.st !== null && !pane.st.showCopies
                            text: "Cc e Cco"
                            font.pixelSize: 11
                            color: Appearance.accent
                            // A stop of the Tab order between Para and Assunto: Space or Return shows the
                            // two fields and goes on to Cc.
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            function choose() {
                                pane.st.showCopies = true
                                ccField.input.forceActiveFocus(Qt.TabFocusReason)
                            }
                            Keys.onSpacePressed: showCopies.choose()
                            Keys.onReturnPressed: showCopies.choose()
                            Keys.onEnterPressed: showCopies.choose()
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pane.st.showCopies = true }
                        }
                    }
                    Divider {}

                    RowLabel { text: "Cc"; visible: pane.st !== null && pane.st.showCopies }
                    RecipientField {
                        id: ccField
                        objectName: "ccField"
                        visible: pane.st !== null && pane.st.showCopies
                        Layout.fillWidth: true
                        maximumHeight: pane.recipientsHeight
                        addresses: pane.st ? pane.st.cc : []
                        contacts: pane.st ? pane.st.contacts : []
                        onEdited: list => pane.st.cc = list
                    }
                    Divider { visible: pane.st !== null && pane.st.showCopies }
                    RowLabel { text: "Cco"; visible: pane.st !== null && pane.st.showCopies }
                    RecipientField {
                        objectName: "bccField"
                        visible: pane.st !== null && pane.st.showCopies
                        Layout.fillWidth: true
                        maximumHeight: pane.recipientsHeight
                        addresses: pane.st ? pane.st.bcc : []
                        contacts: pane.st ? pane.st.contacts : []
                        onEdited: list => pane.st.bcc = list
                    }
                    Divider { visible: pane.st !== null && pane.st.showCopies }

                    RowLabel { text: "Assunto" }
                    TextField {
                        id: subjectField
                        objectName: "subjectField"
                        Layout.fillWidth: true
                        placeholderText: "Assunto"
                        background: null
                        text: pane.st ? pane.st.subject : ""
                        onTextEdited: pane.st.subject = text
                        onAccepted: pane.focusBody()
                        // Past the subject comes the body, not the format bar's buttons.
                        Keys.onTabPressed: pane.focusBody()
                    }
                    Divider {}
                }

                Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }

                ContentUnavailable {
                    objectName: "emptyPanel"
                    visible: pane.st !== null && pane.st.body === ""
                    Layout.fillWidth: true
                    Layout.preferredHeight: 150
                    title: "Comece uma conversa"
                    symbol: "bubble.left.and.bubble.right"
                    description: Label {
                        text: "Escolha quem recebe e escreva sua primeira mensagem abaixo."
                        color: Appearance.secondary
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                Item { visible: pane.st !== null && pane.st.body === ""; Layout.minimumHeight: 12 }

                Rectangle {
                    objectName: "bodyCard"
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    implicitHeight: card.implicitHeight + 32
                    radius: 22
                    color: Appearance.panel

                    ColumnLayout {
                        id: card
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8

                        Loader {
                            id: richLoader
                            Layout.fillWidth: true
                            active: pane.st !== null && pane.st.visualEditor
                            visible: active
                            sourceComponent: ColumnLayout {
                                property alias editor: richEditor
                                spacing: 8
                                RichFormatBar {
                                    rich: richText
                                    editor: richEditor.textArea
                                }
                                RichEditor {
                                    id: richEditor
                                    objectName: "richEditor"
                                    Layout.fillWidth: true
                                    rich: richText
                                    placeholder: "Escreva a mensagem ou cole uma imagem."
                                    minimumHeight: 100
                                    maximumHeight: 320
                                    onSubmitted: if (pane.st && pane.st.canSend) pane.st.send()
                                }
                            }
                        }

                        FormatBar {
                            id: plainBar
                            objectName: "plainFormatBar"
                            visible: pane.st !== null && !pane.st.visualEditor
                            editor: plainArea
                        }
                        ScrollView {
                            visible: plainBar.visible
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.min(Math.max(plainArea.contentHeight + 8, 100), 320)
                            contentWidth: availableWidth
                            TextArea {
                                id: plainArea
                                objectName: "plainArea"
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                background: null
                                leftPadding: 0
                                color: Appearance.text
                                onTextChanged: if (pane.st && pane.st.body !== text) pane.st.body = text
                                // The bar writes `text` itself, so the body comes in by hand rather than by a binding.
                                Connections {
                                    target: pane.st
                                    function onBodyChanged() {
                                        if (plainArea.text !== pane.st.body)
                                            plainArea.text = pane.st.body
                                    }
                                }
                                Component.onCompleted: if (pane.st) text = pane.st.body
                                Keys.onPressed: event => {
                                    pane.bodyKey(event)
                                    if (!event.accepted)
                                        event.accepted = plainBar.shortcut(event)
                                }
                                Label {
                                    objectName: "plainPlaceholder"
                                    x: 5
                                    y: plainArea.topPadding
                                    visible: plainArea.text === ""
                                    text: "Escreva a mensagem. Arraste arquivos para cá para anexar."
                                    color: Appearance.secondary
                                    opacity: 0.7
                                }
                            }
                        }

                        AISuggestionNote {
                            Layout.fillWidth: true
                            suggesting: pane.st !== null && pane.st.rewriting
                            error: pane.st ? pane.st.rewriteError : ""
                            suggested: pane.st !== null && pane.st.rewriteSuggested
                            onUndo: pane.st.undoRewrite()
                            onKeep: pane.st.keepRewrite()
                        }

                        CheckBox {
                            objectName: "signatureRow"
                            visible: pane.st !== null && pane.st.signatureText !== ""
                            checked: pane.st ? pane.st.withSignature : false
                            text: pane.st ? pane.st.signatureText : ""
                            font.pixelSize: 11
                            onToggled: pane.st.withSignature = checked
                        }

                        ComposeLaterChips { later: pane.st ? pane.st.laterControls : null }

                        ForwardedBox {
                            objectName: "forwardedBox"
                            visible: pane.st !== null && pane.st.forwarded !== ""
                            Layout.fillWidth: true
                            text: pane.st ? pane.st.forwarded : ""
                        }

                        RowLayout {
                            objectName: "downloadRow"
                            visible: pane.st !== null && pane.st.loadingForward
                            spacing: 6
                            BusyIndicator { running: parent.visible; implicitWidth: 16; implicitHeight: 16 }
                            Label { text: "Baixando os anexos da mensagem…"; font.pixelSize: 11; color: Appearance.secondary }
                        }

                        ColumnLayout {
                            objectName: "sourceAttachmentError"
                            visible: pane.st !== null && pane.st.sourceAttachmentError !== ""
                            spacing: 6
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: pane.st ? pane.st.sourceAttachmentError : ""
                                font.pixelSize: 11
                                color: "#d70015"
                            }
                            RowLayout {
                                Button {
                                    objectName: "retryFiles"
                                    text: "Tentar novamente"
                                    enabled: pane.st !== null && !pane.st.loadingForward
                                    onClicked: pane.st.retryMessageAttachments()
                                }
                                Button {
                                    objectName: "continueWithout"
                                    text: "Continuar sem esses anexos"
                                    enabled: pane.st !== null && !pane.st.loadingForward
                                    onClicked: pane.st.continueWithoutAttachments()
                                }
                            }
                        }

                        AttachmentChips {
                            Layout.fillWidth: true
                            attachments: pane.st ? pane.st.attachments : null
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 10
            spacing: 12
            // Not while reviewing a prepared mail; the menu itself takes no room without drafts.
            Loader {
                active: pane.st !== null && pane.st.offersDrafts
                sourceComponent: RemoteDraftsMenu {
                    objectName: "remoteDraftsMenu"
                    appModel: AppModel
                    onPickedId: id => pane.st.adoptRemoteDraftId(id)
                }
            }
            AttachButton {
                objectName: "attachButton"
                attachments: pane.st ? pane.st.attachments : null
                enabled: pane.st !== null && pane.st.attachEnabled
            }
            Loader {
                active: AppModel.textModel === "available"
                sourceComponent: RewriteMenu {
                    sourceText: pane.st ? pane.st.body : ""
                    busy: pane.st !== null && (pane.st.rewriting || pane.st.sending)
                    onStarted: pane.st.startRewrite()
                    onFinished: (ok, value) => pane.st.finishRewriteWith(ok, value)
                }
            }
            TemplatesMenu {
                composerText: pane.st ? pane.st.body : ""
                addressee: pane.st ? pane.st.firstAddressee : ""
                onInsert: filled => {
                    pane.st.insertTemplate(filled)
                    pane.focusBody()
                }
            }
            ComposeLaterMenus { later: pane.st ? pane.st.laterControls : null }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            SendButton {
                objectName: "sendButton"
                label: pane.st ? pane.st.sendLabel : "Enviar"
                fill: pane.accountColor
                busy: pane.st ? pane.st.sending : false
                disabled: pane.st ? !pane.st.canSend : true
                onActivated: pane.st.send()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            Label {
                objectName: "footerStatus"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: pane.st ? pane.st.footerText : ""
                font.pixelSize: 11
                color: pane.st && pane.st.footerIsError ? "#d70015" : Appearance.secondary
            }
            Label { text: "Ctrl+↩ envia"; font.pixelSize: 11; color: Appearance.secondary; opacity: 0.7 }
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: pane.visible && pane.st !== null && pane.st.canSend
        onActivated: pane.st.send()
    }

    Dialog {
        id: discardDialog
        objectName: "discardDialog"
        modal: true
        anchors.centerIn: parent
        title: "Descartar este e-mail?"
        visible: pane.st !== null && pane.st.confirmClose
        onClosed: if (pane.st) pane.st.confirmClose = false
        Label { text: "O texto e os anexos se perdem."; color: Appearance.text }
        footer: DialogButtonBox {
            Button {
                objectName: "keepWriting"
                text: "Continuar escrevendo"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "discardButton"
                text: "Descartar"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: pane.st.discard()
            }
        }
        onRejected: pane.st.confirmClose = false
    }
}
