import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Corvella

// The floating panel's content: the inline composer when one is open, else every card when
// expanded, else the first card in one row. Reads the controller's state and calls its operations;
// which controls hold focus feeds the controller's `focused`.
Item {
    id: view
    // The panel's TurnAlertController.
    property QtObject controller
    // What the composer shows (given by whoever installs the controller's `compose`).
    property Component composerComponent: Component {
        TurnComposerView { composer: view.controller ? view.controller.composer : null }
    }
    readonly property color accent: Qt.rgba(0.55, 0.72, 1.0, 1)
    readonly property color ink: Qt.rgba(0.065, 0.075, 0.095, 1)
    readonly property var items: controller ? controller.items : []
    readonly property bool composing: controller !== null && controller.composer !== null
    readonly property bool expanded: controller !== null && controller.expanded
    readonly property string form: composing ? "composer" : expanded ? "expanded" : items.length > 0 ? "collapsed" : "none"
    objectName: "turnAlertView"

    // The focus identifier of the control that has focus, or "" (the controls' objectNames).
    readonly property string focusId: {
        const item = Window.activeFocusItem
        return item && item.turnFocusId !== undefined ? item.turnFocusId : ""
    }
    onFocusIdChanged: if (controller) { controller.setFocused(focusId !== ""); controller.scheduleExpiry() }

    focus: true
    Keys.onEscapePressed: (event) => {
        if (view.composing) { event.accepted = false; return }
        controller.clear()
        event.accepted = true
    }

    // Near-black, a faint white border, corners of 3 at the top and 18 at the bottom.
    Shape {
        anchors.fill: parent
        visible: view.form !== "none"
        ShapePath {
            fillColor: view.ink
            strokeColor: Qt.rgba(1, 1, 1, 0.14)
            strokeWidth: 1
            readonly property real w: view.width - 0.5
            readonly property real h: view.height - 0.5
            startX: 3.5; startY: 0.5
            PathLine { x: view.width - 3.5; y: 0.5 }
            PathArc { x: view.width - 0.5; y: 3.5; radiusX: 3; radiusY: 3 }
            PathLine { x: view.width - 0.5; y: view.height - 18.5 }
            PathArc { x: view.width - 18.5; y: view.height - 0.5; radiusX: 18; radiusY: 18 }
            PathLine { x: 18.5; y: view.height - 0.5 }
            PathArc { x: 0.5; y: view.height - 18.5; radiusX: 18; radiusY: 18 }
            PathLine { x: 0.5; y: 3.5 }
            PathArc { x: 3.5; y: 0.5; radiusX: 3; radiusY: 3 }
        }
    }

    // ---- pieces ----

    component Glyph: Image {
        property string name
        property real size: 16
        source: Symbols.source(name)
        sourceSize: Qt.size(size * 2, size * 2)
        width: size; height: size
        Layout.preferredWidth: size; Layout.preferredHeight: size
    }
    // A borderless control that reports its focus identifier.
    component PanelButton: AbstractButton {
        property string turnFocusId: objectName
        property color tint: "white"
        property string symbol
        focusPolicy: Qt.StrongFocus
        padding: 4
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        contentItem: RowLayout {
            spacing: 4
            Glyph { visible: parent.parent.symbol !== ""; name: parent.parent.symbol; size: 12 }
            Label {
                visible: text !== ""
                text: parent.parent.text
                color: parent.parent.tint
                font.pixelSize: 12
            }
        }
        background: Rectangle {
            radius: 6
            color: parent.activeFocus ? Qt.rgba(1, 1, 1, 0.16) : parent.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        }
    }
    component CountBadge: Rectangle {
        property int count: view.items.length
        implicitWidth: countText.implicitWidth + 12
        implicitHeight: 18
        radius: 9
        color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.22)
        Accessible.name: count + " notificações"
        Label { id: countText; anchors.centerIn: parent; text: Number(parent.count).toString(); color: view.accent; font.pixelSize: 11; font.bold: true }
    }
    component DismissButton: PanelButton {
        property var card
        objectName: "dismiss-" + card.id
        symbol: "xmark"
        implicitWidth: 26; implicitHeight: 26
        Accessible.name: "Dispensar aviso de " + card.sender
        onClicked: view.controller.dismiss(card.id)
    }

    component SignInRow: RowLayout {
        id: signInRow
        property var card
        property bool compact: false
        readonly property bool copied: view.controller.copied.indexOf(card.id) >= 0
        readonly property bool copying: view.controller.copying.indexOf(card.id) >= 0
        readonly property bool failed: view.controller.copyFailed.indexOf(card.id) >= 0
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 34; Layout.preferredHeight: 34
            radius: 9
            color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.2)
            Accessible.ignored: true
            Glyph { anchors.centerIn: parent; name: "key.fill"; size: 18 }
        }
        PanelButton {
            objectName: "open-" + signInRow.card.id
            Layout.fillWidth: true
            ToolTip.visible: hovered
            ToolTip.text: "Abrir mensagem de " + signInRow.card.sender
            onClicked: view.controller.openCard(signInRow.card.id)
            contentItem: ColumnLayout {
                spacing: 2
                RowLayout {
                    spacing: 6
                    Label { text: signInRow.card.sender; color: "white"; font.pixelSize: 13; font.bold: true; elide: Text.ElideRight; Layout.maximumWidth: 200 }
                    Rectangle {
                        objectName: "accountChip-" + signInRow.card.id
                        visible: (signInRow.card.account || "") !== ""
                        implicitWidth: Math.min(95, chipText.implicitWidth + 12); implicitHeight: 16
                        radius: 8
                        color: Qt.rgba(1, 1, 1, 0.12)
                        Label { id: chipText; anchors.centerIn: parent; width: Math.min(implicitWidth, 83); text: signInRow.card.account || ""; elide: Text.ElideRight; color: Qt.rgba(1, 1, 1, 0.8); font.pixelSize: 10 }
                    }
                }
                Label { text: "Código de acesso"; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 11 }
            }
        }
        Label {
            objectName: "code-" + signInRow.card.id
            text: signInRow.card.displayCode
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 26
            font.bold: true
            color: "white"
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 21
            Layout.maximumWidth: 140
            maximumLineCount: 1
            Accessible.name: "Código " + signInRow.card.code
        }
        PanelButton {
            objectName: "copy-" + signInRow.card.id
            enabled: !signInRow.copying
            tint: view.accent
            symbol: signInRow.copied ? "checkmark" : "doc.on.doc"
            text: signInRow.failed ? "Tentar de novo" : signInRow.copied ? "Copiado" : "Copiar"
            Accessible.name: "Copiar código de " + signInRow.card.sender + ", " + signInRow.card.account
            Accessible.description: signInRow.failed ? "Falha ao copiar" : signInRow.copied ? "Copiado" : ""
            ToolTip.visible: hovered
            ToolTip.text: signInRow.failed ? "Não foi possível copiar. Tente novamente ou abra a mensagem." : "Copiar código de " + signInRow.card.sender
            background: Rectangle { radius: height / 2; color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, parent.activeFocus ? 0.35 : 0.2) }
            onClicked: view.controller.copyCode(signInRow.card.id)
        }
        PanelButton {
            objectName: "expand"
            visible: signInRow.compact && view.items.length >= 2
            ToolTip.visible: hovered
            ToolTip.text: "Ver todos os códigos e avisos"
            contentItem: CountBadge {}
            onClicked: view.controller.setExpanded(true)
        }
        DismissButton { card: signInRow.card }
    }

    // ---- the three forms ----

    Loader {
        objectName: "turnComposer"
        anchors.fill: parent
        active: view.form === "composer"
        sourceComponent: view.composerComponent
    }

    // Collapsed: the first card alone, 80 high.
    Item {
        objectName: "collapsedForm"
        anchors.fill: parent
        visible: view.form === "collapsed"
        readonly property var card: view.items.length > 0 ? view.items[0] : null
        Loader {
            anchors.fill: parent
            anchors.leftMargin: 14; anchors.rightMargin: 10
            active: parent.visible && parent.card !== null
            sourceComponent: parent.card && parent.card.signIn ? compactSignIn : collapsedTurn
        }
        Component {
            id: compactSignIn
            SignInRow { card: view.items[0]; compact: true }
        }
        Component {
            id: collapsedTurn
            RowLayout {
                spacing: 10
                Glyph { name: "bubble.left.and.bubble.right.fill"; size: 18 }
                PanelButton {
                    objectName: "expand"
                    Layout.fillWidth: true
                    onClicked: view.controller.setExpanded(true)
                    contentItem: ColumnLayout {
                        spacing: 2
                        Label { Layout.fillWidth: true; text: "Sua vez · " + view.items[0].sender; color: "white"; font.pixelSize: 13; font.bold: true; elide: Text.ElideRight; maximumLineCount: 1 }
                        Label { Layout.fillWidth: true; text: view.items[0].body; color: Qt.rgba(1, 1, 1, 0.62); font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
                    }
                }
                CountBadge { objectName: "countBadge" }
                DismissButton { card: view.items[0] }
            }
        }
    }

    // Expanded: a header of 48, rows of 100 and 7 below.
    ColumnLayout {
        objectName: "expandedForm"
        anchors.fill: parent
        visible: view.form === "expanded"
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 47
            Layout.leftMargin: 14; Layout.rightMargin: 10
            spacing: 8
            Glyph { name: "bell.fill"; size: 14 }
            Label {
                objectName: "panelTitle"
                text: view.controller && view.controller.anySignIn ? "Notificações" : "Sua vez"
                color: view.accent
                font.pixelSize: 14
                font.bold: true
            }
            CountBadge {}
            Item { Layout.fillWidth: true }
            PanelButton { objectName: "clear"; text: "Limpar"; onClicked: view.controller.clear() }
            PanelButton { objectName: "collapse"; symbol: "chevron.up"; Accessible.name: "Recolher avisos"; onClicked: view.controller.setExpanded(false) }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(1, 1, 1, 0.12) }
        ListView {
            objectName: "alertList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.form === "expanded" ? view.items : []
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Item {
                required property var modelData
                width: ListView.view.width
                height: 100
                Loader {
                    anchors.fill: parent
                    anchors.leftMargin: 14; anchors.rightMargin: 10
                    sourceComponent: modelData.signIn ? listSignIn : listTurn
                    property var card: modelData
                }
            }
        }
        Item { Layout.preferredHeight: 7 }
    }
    Component {
        id: listSignIn
        SignInRow { card: parent.card }
    }
    Component {
        id: listTurn
        RowLayout {
            id: turnRow
            readonly property var card: parent.card
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Label { Layout.fillWidth: true; text: turnRow.card.sender; color: "white"; font.pixelSize: 13; font.bold: true; elide: Text.ElideRight; maximumLineCount: 1 }
                Label { Layout.fillWidth: true; text: turnRow.card.body; color: Qt.rgba(1, 1, 1, 0.62); font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
                RowLayout {
                    visible: view.controller.canCompose && turnRow.card.id !== "preview"
                    spacing: 4
                    PanelButton { objectName: "reply-" + turnRow.card.id; text: "Responder"; tint: view.accent; onClicked: view.controller.startCompose(turnRow.card.id, "reply") }
                    PanelButton { objectName: "forward-" + turnRow.card.id; text: "Encaminhar"; tint: view.accent; onClicked: view.controller.startCompose(turnRow.card.id, "forward") }
                    PanelButton { objectName: "newMail-" + turnRow.card.id; text: "Novo e-mail"; tint: view.accent; onClicked: view.controller.startCompose(turnRow.card.id, "newMail") }
                }
                RowLayout {
                    spacing: 4
                    PanelButton { objectName: "open-" + turnRow.card.id; text: "Abrir conversa"; tint: Qt.rgba(1, 1, 1, 0.75); onClicked: view.controller.openCard(turnRow.card.id) }
                    PanelButton {
                        objectName: "remind-" + turnRow.card.id
                        text: "Lembrar em 15 min"
                        tint: Qt.rgba(1, 1, 1, 0.75)
                        ToolTip.visible: hovered
                        ToolTip.text: "Agendar uma notificação do sistema em 15 minutos"
                        onClicked: view.controller.remindCard(turnRow.card.id)
                    }
                }
            }
            DismissButton { card: turnRow.card }
        }
    }
}
