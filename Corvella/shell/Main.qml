import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// One main window: its own state, menus and close guard over the shared model.
ApplicationWindow {
    id: win
    objectName: "main"
    width: 1240
    height: 760
    minimumWidth: windowState.windowMinimum
    minimumHeight: windowState.windowMinimumHeight
    title: "Corvella"
    color: Appearance.background

    property MainWindowState windowState: MainWindowState {}

    menuBar: AppMenuBar { windowState: win.windowState }

    FocusRing {}

    RootView {
        anchors.fill: parent
        focus: true
        windowState: win.windowState
        window: win
    }

    WindowCloseGuard {
        id: guard
        window: win
        shouldConfirm: win.windowState.drafts.length > 0
        onAsk: closeQuestion.open()
        onDiscarded: win.windowState.discardAllDrafts()
    }
    onClosing: (close) => { close.accepted = guard.allowClose() }

    Dialog {
        id: closeQuestion
        objectName: "closeQuestion"
        modal: true
        anchors.centerIn: parent
        width: 420
        title: guard.title
        Label { width: parent.width; wrapMode: Text.WordWrap; text: guard.message }
        footer: DialogButtonBox {
            Button {
                objectName: "discard"
                text: "Descartar"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                palette.buttonText: "#c0392b"
                onClicked: { closeQuestion.close(); guard.discard() }
            }
            ProminentButton {
                objectName: "keepWriting"
                text: "Continuar escrevendo"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: { closeQuestion.close(); guard.keepWriting() }
            }
        }
        onRejected: guard.keepWriting()
    }

    Component.onCompleted: {
        // Every control of the window, its sheets and menus included, in the light or dark colours.
        Appearance.follow(win)
        windowState.attachWindow(win)
        windowState.firstShown()
        WindowOpeningSize.follow(win)
        WindowOpeningSize.apply(win)
    }
    onActiveChanged: if (active) WindowOpeningSize.apply(win)
}
