import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The content of a main window: what fits the model's start-up phase, and the one-time explanation
// of a recovery of the local data.
Item {
    id: root
    required property MainWindowState windowState
    required property Window window
    readonly property string content: AppModel.phase === AppModel.Starting ? "starting"
                                    : AppModel.phase === AppModel.Failed ? "failed"
                                    : AppModel.accountCount > 0 ? "main" : "welcome"

    // The waiting view's spinner steps a few times a second instead of animating every frame: a
    // machine that draws in software (llvmpipe, remote desktops) would otherwise spend most of a
    // core on the spinner while the engine it waits for needs that core to open the mailbox.
    Item {
        id: startingIndicator
        objectName: "startingIndicator"
        anchors.centerIn: parent
        width: 64
        height: 64
        visible: root.content === "starting"
        Accessible.role: Accessible.Indicator
        readonly property int dots: 8
        property int lead: 0
        Timer {
            objectName: "startingIndicatorStep"
            interval: 200
            repeat: true
            running: startingIndicator.visible
            onTriggered: startingIndicator.lead = (startingIndicator.lead + 1) % startingIndicator.dots
        }
        Repeater {
            model: startingIndicator.dots
            Rectangle {
                required property int index
                readonly property real angle: 2 * Math.PI * index / startingIndicator.dots
                readonly property int behind: (startingIndicator.lead - index + startingIndicator.dots)
                                              % startingIndicator.dots
                width: 10
                height: 10
                radius: 5
                x: startingIndicator.width / 2 + 24 * Math.sin(angle) - width / 2
                y: startingIndicator.height / 2 - 24 * Math.cos(angle) - height / 2
                color: Appearance.text
                opacity: 1 - 0.8 * behind / (startingIndicator.dots - 1)
            }
        }
    }
    Loader {
        anchors.fill: parent
        focus: active
        active: root.content === "failed"
        sourceComponent: StartupFailureView {}
    }
    Loader {
        anchors.fill: parent
        active: root.content === "welcome"
        sourceComponent: WelcomeView {}
    }
    Loader {
        anchors.fill: parent
        active: root.content === "main"
        sourceComponent: MainWindow { windowState: root.windowState }
    }

    Dialog {
        id: recovery
        objectName: "recoveryAlert"
        modal: true
        anchors.centerIn: parent
        width: 440
        title: "Dados locais recuperados"
        visible: AppModel.startupNotice !== undefined && AppModel.startupNotice !== null
        footer: DialogButtonBox {
            Button {
                objectName: "recoveryOk"
                text: "OK"
                highlighted: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: AppModel.startupNotice === "fresh"
                  ? "Os dados locais estavam danificados e não havia cópia. O Corvella começou do zero; os e-mails voltam pela sincronização."
                  : "Os dados locais estavam danificados. Voltou a cópia mais recente; os e-mails novos chegam pela sincronização."
        }
        onClosed: AppModel.clearStartupNotice()
    }

    Component.onCompleted: {
        Appearance.applyAppearance()
        // A launch at login keeps to the tray: the window closes as soon as it is shown, unless a
        // launch by hand asked for it meanwhile (it reopens the window and ends the hiding).
        if (AppModel.startHidden)
            Qt.callLater(() => { if (AppModel.startHidden) root.window.close() })
    }
}
