import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The reply under an open conversation. Small until it has focus, text, files or an error; then
// the header names the recipients, the sending account, the draft's save state and the reply mode,
// and the chevron unfolds the recipients grid. Every choice comes from `composer` (the C++ state).
Item {
    id: root
    property ReplyComposerState composer
    // The account's colour pair: the deep one fills the send button in both appearances, the focus
    // border takes the light one in the dark appearance.
    property color deepColor: Appearance.accent
    property color lightColor: Appearance.accent
    readonly property bool open: composer ? composer.isOpen : false
    readonly property bool visual: composer ? composer.visualEditor : false
    // The editor in use has the keyboard focus.
    readonly property bool editing: visual ? (richLoader.item !== null && richLoader.item.textArea.activeFocus)
                                           : plainEditor.editing
    onEditingChanged: if (composer) composer.focused = editing
    function focusEditor() {
        if (visual && richLoader.item)
            richLoader.item.textArea.forceActiveFocus()
        else if (!visual)
            plainEditor.textArea.forceActiveFocus()
    }
    Connections {
        target: root.composer
        function onFocusRequested() { root.focusEditor() }
    }

    implicitHeight: frame.implicitHeight + 12
    implicitWidth: 520

    Rectangle {
        id: frame
        objectName: "replyFrame"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        implicitHeight: column.implicitHeight + 20
        radius: 22
        color: Appearance.panel
        border.width: root.editing ? 1.5 : 0
        border.color: Qt.rgba((Appearance.dark ? root.lightColor : root.deepColor).r,
                              (Appearance.dark ? root.lightColor : root.deepColor).g,
                              (Appearance.dark ? root.lightColor : root.deepColor).b, 0.5)

        AttachmentDrop {
            anchors.fill: parent
            attachments: root.composer ? root.composer.attachments : null
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8

            RemoteDraftBanner {
                objectName: "remoteDraftBanner"
                visible: root.composer ? root.composer.bannerShown : false
                Layout.fillWidth: true
                heading: root.composer ? root.composer.bannerHeading : ""
                preview: root.composer ? root.composer.bannerPreview : ""
                onContinueClicked: root.composer.continueBanner()
                onIgnoreClicked: root.composer.ignoreBanner()
            }

            QuickReplies {
                objectName: "quickReplies"
                visible: root.composer ? root.composer.quickRepliesShown : false
                Layout.fillWidth: true
                loading: root.composer ? root.composer.quickRepliesLoading : false
                replies: root.composer ? root.composer.quickReplies : []
                onPicked: text => root.composer.pickQuickReply(text)
            }

            ColumnLayout {
                objectName: "replyHeader"
                visible: root.open
                spacing: 6
                Layout.fillWidth: true
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Label { text: "Para"; font.pixelSize: 12; color: Appearance.text }
                    Label {
                        objectName: "recipientSummary"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: root.composer ? root.composer.recipientSummary : ""
                        font.bold: true
                        elide: Text.ElideMiddle
                        font.pixelSize: 12
                        color: Appearance.text
                        ToolTip.visible: headerHover.hovered
                        ToolTip.text: root.composer ? root.composer.recipientTooltip : ""
                        HoverHandler { id: headerHover }
                    }
                    ToolButton {
                        objectName: "recipientsChevron"
                        implicitWidth: 22
                        implicitHeight: 22
                        padding: 0
                        icon.source: Symbols.source(root.composer && root.composer.expanded ? "chevron.up" : "chevron.down")
                        icon.width: 14
                        icon.height: 14
                        Accessible.name: "Editar destinatários"
                        ToolTip.visible: hovered
                        ToolTip.text: root.composer && root.composer.expanded ? "Esconder destinatários" : "Editar destinatários"
                        onClicked: root.composer.expanded = !root.composer.expanded
                    }
                }
                RowLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Label { text: "via"; font.pixelSize: 12; color: Appearance.secondary }
                    Rectangle { width: 8; height: 8; radius: 4; color: root.deepColor }
                    Label { text: root.composer ? root.composer.accountName : ""; font.pixelSize: 12; color: Appearance.secondary }
                    Label {
                        objectName: "aliasText"
                        visible: root.composer !== null && root.composer.fromAlias !== null
                        Layout.maximumWidth: 220
                        textFormat: Text.PlainText
                        text: root.composer && root.composer.fromAlias !== null ? "· " + root.composer.fromAlias : ""
                        elide: Text.ElideMiddle
                        font.pixelSize: 12
                        color: Appearance.secondary
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                    Label {
                        objectName: "draftStatus"
                        visible: text !== ""
                        text: root.composer ? root.composer.draftStatusText : ""
                        font.pixelSize: 12
                        color: root.composer && root.composer.draftFailed ? "#d70015" : Appearance.secondary
                    }
                }
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    TabBar {
                        id: modePicker
                        objectName: "modePicker"
                        Layout.maximumWidth: 300
                        enabled: root.composer ? root.composer.modePickerEnabled : false
                        currentIndex: root.composer && root.composer.mode === "replyAll" ? 1 : 0
                        spacing: 4
                        background: null
                        ChoiceTab { objectName: "replyTab"; text: "Responder"; onClicked: root.composer.mode = "reply" }
                        ChoiceTab {
                            objectName: "replyAllTab"
                            text: "Responder a todos (" + (root.composer ? root.composer.replyAllCount : 0) + ")"
                            onClicked: root.composer.mode = "replyAll"
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Label { text: "Ctrl+↩ envia"; font.pixelSize: 11; color: Appearance.secondary; opacity: 0.7 }
                }
            }

            Rectangle {
                objectName: "recipientsGrid"
                visible: root.composer ? root.composer.expanded : false
                Layout.fillWidth: true
                implicitHeight: grid.implicitHeight + 20
                radius: 12
                color: Qt.rgba(Appearance.text.r, Appearance.text.g, Appearance.text.b, 0.04)
                GridLayout {
                    id: grid
                    anchors.fill: parent
                    anchors.margins: 10
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 6
                    Label {
                        text: "De"
                        visible: root.composer ? root.composer.hasAliases : false
                        color: Appearance.secondary
                        Layout.alignment: Qt.AlignRight
                    }
                    AliasPicker {
                        visible: root.composer ? root.composer.hasAliases : false
                        account: root.composer ? root.composer.account : null
                        alias: root.composer ? root.composer.fromAlias : null
                        onPicked: alias => root.composer.fromAlias = alias
                    }
                    Label { text: "Para"; color: Appearance.secondary; Layout.alignment: Qt.AlignRight }
                    RecipientField {
                        objectName: "toField"
                        Layout.fillWidth: true
                        addresses: root.composer ? root.composer.to : []
                        contacts: root.composer ? root.composer.contacts : []
                        onEdited: list => root.composer.to = list
                    }
                    Label { text: "Cc"; color: Appearance.secondary; Layout.alignment: Qt.AlignRight }
                    RecipientField {
                        objectName: "ccField"
                        Layout.fillWidth: true
                        addresses: root.composer ? root.composer.cc : []
                        contacts: root.composer ? root.composer.contacts : []
                        onEdited: list => root.composer.cc = list
                    }
                    Label { text: "Cco"; color: Appearance.secondary; Layout.alignment: Qt.AlignRight }
                    RecipientField {
                        objectName: "bccField"
                        Layout.fillWidth: true
                        addresses: root.composer ? root.composer.bcc : []
                        contacts: root.composer ? root.composer.contacts : []
                        onEdited: list => root.composer.bcc = list
                    }
                    Label { text: "Assunto"; color: Appearance.secondary; Layout.alignment: Qt.AlignRight }
                    TextField {
                        Layout.fillWidth: true
                        placeholderText: "Assunto"
                        text: root.composer ? root.composer.subject : ""
                        onTextEdited: root.composer.subject = text
                    }
                }
            }

            // The format bar of the editor in use, while the formatting button is on.
            Loader {
                objectName: "richFormatBarLoader"
                active: root.visual && root.composer !== null && root.composer.formatting
                visible: active
                sourceComponent: RichFormatBar {
                    objectName: "richFormatBar"
                    rich: root.composer ? root.composer.rich : null
                    editor: richLoader.item ? richLoader.item.textArea : null
                }
            }
            FormatBar {
                id: plainBar
                objectName: "plainFormatBar"
                visible: !root.visual && root.composer !== null && root.composer.formatting
                editor: plainEditor.textArea
            }

            CheckBox {
                objectName: "signatureRow"
                visible: root.open && root.composer !== null && root.composer.signatureText !== ""
                checked: root.composer ? root.composer.includeSignature : false
                text: root.composer ? root.composer.signatureText : ""
                font.pixelSize: 11
                onToggled: root.composer.includeSignature = checked
            }

            ComposeLaterChips {
                Layout.fillWidth: true
                later: root.composer ? root.composer.laterControls : null
            }

            AttachmentChips {
                Layout.fillWidth: true
                attachments: root.composer ? root.composer.attachments : null
            }

            Loader {
                id: richLoader
                active: root.visual
                visible: active
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                sourceComponent: RichEditor {
                    objectName: "richEditor"
                    rich: root.composer ? root.composer.rich : null
                    placeholder: root.composer ? root.composer.editorPlaceholder : ""
                    minimumHeight: 22
                    maximumHeight: 260
                    onSubmitted: if (root.composer && root.composer.canSend) root.composer.send()
                }
            }
            GrowingEditor {
                id: plainEditor
                objectName: "replyEditor"
                visible: !root.visual
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                placeholder: root.composer ? root.composer.editorPlaceholder : ""
                // The markup bar writes the text itself, so the body comes in through a Binding that
                // such a write does not break.
                Binding on text { value: root.composer ? root.composer.body : "" }
                onTextChanged: if (root.composer && !root.visual && text !== root.composer.body) root.composer.body = text
                onSubmitted: if (root.composer && root.composer.canSend) root.composer.send()
                shortcuts: plainBar.visible ? plainBar.shortcut : null
            }

            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                AttachButton {
                    objectName: "attachButton"
                    attachments: root.composer ? root.composer.attachments : null
                    enabled: root.composer ? (!root.composer.sending && !root.composer.accountBlocked) : false
                }
                ToolButton {
                    objectName: "suggestButton"
                    visible: root.composer ? root.composer.textModelAvailable : false
                    enabled: root.composer ? root.composer.canSuggest : false
                    implicitWidth: 26
                    implicitHeight: 26
                    padding: 0
                    icon.source: Symbols.source("sparkles")
                    icon.color: Appearance.text
                    icon.width: 16
                    icon.height: 16
                    ToolTip.visible: hovered
                    ToolTip.text: "Sugerir resposta · feito neste computador. Escreva notas curtas antes (\"aceitar e pedir prazo até sexta\")."
                    onClicked: root.composer.suggestReply()
                }
                ToolButton {
                    objectName: "formattingButton"
                    implicitWidth: 26
                    implicitHeight: 26
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    icon.source: Symbols.source(root.composer && root.composer.formatting ? "textformat.characters"
                                                                                           : "textformat")
                    icon.color: Appearance.text
                    icon.width: 16
                    icon.height: 16
                    Accessible.name: "Formatação: negrito, itálico, listas, título e link"
                    ToolTip.visible: hovered
                    ToolTip.text: "Formatação: negrito, itálico, listas, título e link"
                    onClicked: root.composer.formatting = !root.composer.formatting
                }
                TemplatesMenu {
                    composerText: root.composer ? root.composer.body : ""
                    addressee: root.composer ? root.composer.templateAddressee : ""
                    onInsert: filled => root.composer.insertTemplate(filled)
                }
                RewriteMenu {
                    objectName: "rewriteButton"
                    sourceText: root.composer ? root.composer.body : ""
                    busy: root.composer ? (root.composer.suggesting || root.composer.sending) : true
                    onStarted: root.composer.startRewrite()
                    onFinished: (ok, value) => root.composer.finishRewriteWith(ok, value)
                }
                ComposeLaterMenus { later: root.composer ? root.composer.laterControls : null }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                SendButton {
                    objectName: "sendButton"
                    label: root.composer ? root.composer.sendLabel : ""
                    fill: root.deepColor
                    busy: root.composer ? root.composer.sending : false
                    disabled: root.composer ? !root.composer.canSend : true
                    onActivated: root.composer.send()
                }
            }

            AISuggestionNote {
                objectName: "aiNote"
                Layout.fillWidth: true
                suggesting: root.composer ? root.composer.suggesting : false
                error: root.composer ? root.composer.aiError : ""
                suggested: root.composer ? root.composer.suggested : false
                onUndo: root.composer.undoSuggestion()
                onKeep: root.composer.keepSuggestion()
            }

            Label {
                objectName: "statusLine"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.composer ? root.composer.statusLine : ""
                font.pixelSize: 11
                color: root.composer && root.composer.statusIsError ? "#d70015" : Appearance.secondary
            }
        }
    }
}
