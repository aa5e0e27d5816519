import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// What the panel shows in place of its cards once a turn card is answered: the inline composer, or
// the fallback when the card's message could not be found. Layout and bindings only; the rules are
// in TurnAlertComposer.
Item {
    id: root
    // The controller's composer: a TurnAlertComposer or a TurnComposerFallback.
    property QtObject composer
    readonly property bool isComposer: composer !== null && composer.canSend !== undefined
    readonly property bool isFallback: composer !== null && composer.openConversation !== undefined
    objectName: "turnComposerView"

    // The panel's window does not follow the application's palette: the texts take the appearance's.
    component FlatButton: Button {
        flat: true
        contentItem: Label {
            text: parent.text
            font: parent.font
            color: parent.enabled ? Appearance.text : Appearance.secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    component TextCheck: CheckBox {
        contentItem: Label {
            leftPadding: parent.indicator.width + parent.spacing
            text: parent.text
            font: parent.font
            color: parent.enabled ? Appearance.text : Appearance.secondary
            elide: Text.ElideMiddle
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: 16
        color: Appearance.background
        visible: root.isComposer || root.isFallback
    }

    ColumnLayout {
        objectName: "composerFallback"
        visible: root.isFallback
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Item { Layout.fillHeight: true }
        Label {
            Layout.fillWidth: true
            text: root.isFallback ? root.composer.text : ""
            color: Appearance.text
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button { objectName: "fallbackBack"; text: "Voltar aos avisos"; onClicked: root.composer.back() }
            Button { objectName: "fallbackOpen"; text: "Abrir conversa"; onClicked: root.composer.openConversation() }
        }
        Item { Layout.fillHeight: true }
    }

    Loader {
        anchors.fill: parent
        active: root.isComposer
        sourceComponent: form
    }

    Component {
        id: form
        FocusScope {
            id: pane
            readonly property QtObject c: root.composer
            readonly property bool reply: c.action === "reply"
            focus: true
            Component.onCompleted: { forceActiveFocus(); c.appear() }
            Keys.onEscapePressed: (event) => { if (!pane.c.busy) pane.c.requestClose(); event.accepted = true }
            Shortcut {
                sequences: ["Ctrl+Return", "Ctrl+Enter"]
                onActivated: if (pane.c.canSend) pane.c.send()
            }
            Connections {
                target: pane.c
                function onFocusBody() { pane.editorArea().forceActiveFocus() }
            }
            // A new failure scrolls the form down to its line.
            property string shownError: pane.c.error
            onShownErrorChanged: if (shownError !== "") Qt.callLater(() => {
                const bar = scroll.ScrollBar.vertical
                bar.position = 1 - bar.size
            })
            function editorArea() { return richLoader.item ? richLoader.item.editor.textArea : plainEditor.textArea }

            RichText {
                id: richText
                appModel: AppModel
                markup: pane.c.visualEditor ? pane.c.body : ""
                onMarkupChanged: if (pane.c.visualEditor && pane.c.body !== markup) pane.c.body = markup
                onImageBusyChanged: pane.c.richBusy = imageBusy
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 1
                spacing: 0

                // ---- header ----
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    Layout.bottomMargin: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { objectName: "composerTitle"; text: pane.c.title; color: Appearance.text; font.pixelSize: 15; font.bold: true }
                        Label {
                            Layout.fillWidth: true
                            text: pane.c.senderLine
                            color: Appearance.secondary
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    ToolButton {
                        objectName: "composerClose"
                        icon.source: Symbols.source("xmark")
                        icon.width: 14
                        icon.height: 14
                        icon.color: Appearance.secondary
                        enabled: !pane.c.busy
                        ToolTip.visible: hovered
                        ToolTip.text: "Fechar rascunho"
                        Accessible.name: "Fechar rascunho"
                        onClicked: pane.c.requestClose()
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }

                Connections {
                    target: plainEditor.textArea
                    function onTextChanged() { if (!pane.c.visualEditor && pane.c.body !== plainEditor.text) pane.c.body = plainEditor.text }
                }

                // ---- the form ----
                ScrollView {
                    id: scroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                    clip: true

                    ColumnLayout {
                        objectName: "composerForm"
                        x: 12
                        width: scroll.availableWidth - 24
                        spacing: 12
                        enabled: !pane.c.sending

                        Item { implicitHeight: 0 }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: 2
                            columnSpacing: 10
                            rowSpacing: 6

                            Label { text: "De"; color: Appearance.secondary; font.pixelSize: 13 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Label {
                                    objectName: "fromText"
                                    visible: pane.reply
                                    text: pane.c.fromText
                                    color: Appearance.text
                                    font.pixelSize: 13
                                }
                                ComboBox {
                                    objectName: "accountPicker"
                                    visible: !pane.reply
                                    Layout.fillWidth: true
                                    model: pane.c.accountChoices
                                    textRole: "label"
                                    valueRole: "id"
                                    Accessible.name: "Conta de origem"
                                    currentIndex: indexOfValue(pane.c.from)
                                    onActivated: pane.c.from = currentValue
                                }
                                // The sending address: the account's own, or one of its aliases.
                                AliasPicker {
                                    visible: pane.c.aliasChoices.length > 0
                                    Layout.fillWidth: true
                                    account: pane.c.account
                                    alias: pane.c.alias === "" ? null : pane.c.alias
                                    onPicked: (alias) => pane.c.alias = alias === null ? "" : alias
                                }
                            }

                            Label { text: "Para"; color: Appearance.secondary; font.pixelSize: 13 }
                            RecipientField {
                                objectName: "toField"
                                Layout.fillWidth: true
                                addresses: pane.c.to
                                contacts: pane.c.contacts
                                placeholder: "nome@exemplo.com"
                                onEdited: (list) => pane.c.to = list
                            }

                            Label { visible: pane.c.showCopies; text: "Cc"; color: Appearance.secondary; font.pixelSize: 13 }
                            RecipientField {
                                objectName: "ccField"
                                visible: pane.c.showCopies
                                Layout.fillWidth: true
                                addresses: pane.c.cc
                                contacts: pane.c.contacts
                                onEdited: (list) => pane.c.cc = list
                            }
                            Label { visible: pane.c.showCopies; text: "Cco"; color: Appearance.secondary; font.pixelSize: 13 }
                            RecipientField {
                                objectName: "bccField"
                                visible: pane.c.showCopies
                                Layout.fillWidth: true
                                addresses: pane.c.bcc
                                contacts: pane.c.contacts
                                onEdited: (list) => pane.c.bcc = list
                            }
                            Item { visible: !pane.c.showCopies; implicitWidth: 1; implicitHeight: 1 }
                            FlatButton {
                                objectName: "showCopies"
                                visible: !pane.c.showCopies
                                text: "Cc e Cco"
                                font.pixelSize: 11
                                onClicked: pane.c.showCopies = true
                            }

                            Label { text: "Assunto"; color: Appearance.secondary; font.pixelSize: 13 }
                            TextField {
                                objectName: "subjectField"
                                Layout.fillWidth: true
                                placeholderText: "Assunto"
                                text: pane.c.subject
                                onTextEdited: pane.c.subject = text
                            }
                        }

                        // ---- the received message's files ----
                        ColumnLayout {
                            objectName: "receivedFiles"
                            visible: pane.c.files.length > 0
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: "Anexos da mensagem recebida"; color: Appearance.text; font.pixelSize: 11; font.bold: true }
                            Label { text: "Marque somente os arquivos que deseja enviar."; color: Appearance.secondary; font.pixelSize: 11 }
                            Repeater {
                                model: pane.c.files
                                RowLayout {
                                    Layout.fillWidth: true
                                    TextCheck {
                                        objectName: "file-" + modelData.section
                                        Layout.fillWidth: true
                                        checked: modelData.checked
                                        text: modelData.name
                                        font.pixelSize: 11
                                        onToggled: pane.c.setSectionChosen(modelData.section, checked)
                                    }
                                    Label { text: modelData.sizeText; color: Appearance.secondary; font.pixelSize: 11 }
                                }
                            }
                        }

                        // ---- the message ----
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: block.implicitHeight + 24
                            radius: 12
                            color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.05)

                            ColumnLayout {
                                id: block
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 8

                                Loader {
                                    id: richLoader
                                    Layout.fillWidth: true
                                    active: pane.c.visualEditor
                                    visible: active
                                    sourceComponent: ColumnLayout {
                                        property alias editor: richEditor
                                        spacing: 8
                                        RichFormatBar { rich: richText; editor: richEditor.textArea }
                                        RichEditor {
                                            id: richEditor
                                            objectName: "richEditor"
                                            Layout.fillWidth: true
                                            rich: richText
                                            placeholder: "Escreva a mensagem…"
                                            minimumHeight: 140
                                            maximumHeight: 240
                                            onSubmitted: if (pane.c.canSend) pane.c.send()
                                        }
                                    }
                                }
                                FormatBar {
                                    visible: !pane.c.visualEditor
                                    editor: plainEditor.textArea
                                }
                                GrowingEditor {
                                    id: plainEditor
                                    objectName: "plainEditor"
                                    visible: !pane.c.visualEditor
                                    Layout.fillWidth: true
                                    placeholder: "Escreva a mensagem…"
                                    minimumHeight: 140
                                    maximumHeight: 240
                                    text: pane.c.visualEditor ? "" : pane.c.body
                                    onSubmitted: if (pane.c.canSend) pane.c.send()
                                }

                                // The signature under the text, when the account or alias has one.
                                SignatureRow {
                                    Layout.fillWidth: true
                                    signature: pane.c.signatureText !== "" ? { text: pane.c.signatureText } : null
                                    included: pane.c.withSignature
                                    onIncludedEdited: (on) => pane.c.withSignature = on
                                }

                                AttachmentChips { Layout.fillWidth: true; attachments: pane.c.attachments }

                                DisclosureGroup {
                                    objectName: "originalMessage"
                                    visible: pane.c.action === "forward"
                                    title: "Mensagem original incluída"
                                    TextEdit {
                                        Layout.fillWidth: true
                                        text: pane.c.original
                                        readOnly: true
                                        selectByMouse: true
                                        textFormat: TextEdit.PlainText
                                        wrapMode: TextEdit.Wrap
                                        color: Appearance.secondary
                                        font.pixelSize: 11
                                    }
                                }
                            }
                        }

                        Label {
                            objectName: "composerError"
                            visible: pane.c.error !== ""
                            Layout.fillWidth: true
                            text: pane.c.error
                            color: "#e5484d"
                            font.pixelSize: 11
                            wrapMode: Text.WordWrap
                        }
                        Label {
                            objectName: "accountStatus"
                            visible: pane.c.statusLine !== ""
                            Layout.fillWidth: true
                            text: pane.c.statusLine
                            color: pane.c.statusIsError ? "#e5484d" : Appearance.secondary
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                        }
                        Item { implicitHeight: 4 }
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }

                // ---- footer ----
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 10
                    spacing: 12
                    AttachButton { objectName: "composerAttach"; attachments: pane.c.attachments; enabled: !pane.c.busy }
                    Label {
                        objectName: "outgoingLabel"
                        Layout.fillWidth: true
                        text: pane.c.outgoingLabel
                        color: Appearance.secondary
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    FlatButton {
                        objectName: "composerCancel"
                        text: "Cancelar"
                        enabled: !pane.c.busy
                        onClicked: pane.c.requestClose()
                    }
                    Button {
                        objectName: "composerSend"
                        highlighted: true
                        enabled: pane.c.canSend
                        Accessible.name: pane.c.sending ? "Preparando envio…" : "Enviar"
                        onClicked: pane.c.send()
                        background: Rectangle {
                            implicitHeight: 30
                            radius: 7
                            color: Appearance.accent
                            opacity: parent.enabled || pane.c.sending ? 1 : 0.45
                        }
                        contentItem: RowLayout {
                            spacing: 6
                            BusyIndicator { visible: pane.c.sending; running: visible; implicitWidth: 16; implicitHeight: 16 }
                            IconImage {
                                source: Symbols.source("paperplane")
                                sourceSize: Qt.size(14, 14)
                                color: "white"
                            }
                            Label {
                                text: pane.c.sending ? "Preparando envio…" : "Enviar"
                                color: "white"
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }

            // ---- the discard question ----
            Rectangle {
                objectName: "discardQuestion"
                anchors.fill: parent
                anchors.margins: 1
                radius: 16
                visible: pane.c.confirmClose
                color: Qt.rgba(0, 0, 0, 0.45)
                MouseArea { anchors.fill: parent }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 360)
                    height: question.implicitHeight + 32
                    radius: 12
                    color: Appearance.panel
                    border.color: Appearance.separator
                    ColumnLayout {
                        id: question
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 10
                        Label { Layout.fillWidth: true; text: "Descartar este rascunho?"; color: Appearance.text; font.pixelSize: 14; font.bold: true; wrapMode: Text.WordWrap }
                        Label { Layout.fillWidth: true; text: "O texto e a seleção de anexos serão descartados."; color: Appearance.secondary; font.pixelSize: 12; wrapMode: Text.WordWrap }
                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: 8
                            Button { objectName: "keepWriting"; text: "Continuar escrevendo"; onClicked: pane.c.keepWriting() }
                            Button {
                                objectName: "discardDraft"
                                text: "Descartar"
                                palette.buttonText: "#e5484d"
                                onClicked: pane.c.discard()
                            }
                        }
                    }
                }
            }
        }
    }
}
