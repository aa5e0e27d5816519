import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The one sheet that adds or reconnects an account, for a target: a provider's id, "reconnect:" and
// an account's id, or "choose". It shows the chooser or the provider's form, is sized per provider,
// cannot be dismissed while a connection runs, and on the first connection offers the metrics choice.
Dialog {
    id: sheet
    objectName: "ConnectSheet"
    property string target: "choose"
    modal: true
    // Keys reach the bar's Escape and the form's Return only while the sheet holds the focus.
    focus: true
    anchors.centerIn: parent
    width: ConnectParts.sheetWidth
    height: sheetState.sheetHeight > 0 ? sheetState.sheetHeight : implicitHeight
    padding: 0
    topPadding: 0
    bottomPadding: 0
    // Escape belongs to the bar's leading control; a press outside closes only while nothing runs.
    closePolicy: AppModel.accountBusy ? Popup.NoAutoClose : Popup.CloseOnPressOutside
    // The controls follow the appearance as it changes, not only as it was when the window opened.
    palette.window: Appearance.background
    palette.windowText: Appearance.text
    palette.base: Appearance.panel
    palette.text: Appearance.text
    palette.button: Appearance.panel
    palette.buttonText: Appearance.text
    palette.placeholderText: Appearance.secondary
    palette.highlight: Appearance.accent
    palette.mid: Appearance.separator
    palette.disabled.buttonText: Appearance.secondary
    palette.disabled.text: Appearance.secondary
    palette.disabled.windowText: Appearance.secondary

    ConnectSheetState {
        id: sheetState
        objectName: "sheetState"
        model: AppModel
        target: sheet.target
    }
    onAboutToShow: sheetState.chooseFromTarget()

    background: Rectangle {
        color: Appearance.background
        radius: 10
        border.color: Appearance.separator
    }

    contentItem: ColumnLayout {
        spacing: 0
        Loader {
            id: page
            objectName: "sheetPage"
            Layout.fillWidth: true
            Layout.fillHeight: sheetState.sheetHeight > 0
            sourceComponent: !sheet.visible ? null
                           : sheetState.chosen === "" ? chooser
                           : sheetState.usesBrowser ? browserForm : passwordForm
        }
        Rectangle {
            visible: sheetState.showsMetricsChoice
            Layout.fillWidth: true
            implicitHeight: 1
            color: Appearance.separator
        }
        MetricsChoice {
            objectName: "sheetMetricsChoice"
            visible: sheetState.showsMetricsChoice && metrics !== null && metrics.available
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 12
            Layout.bottomMargin: 12
        }
    }

    Component {
        id: chooser
        ColumnLayout {
            objectName: "providerChooser"
            spacing: 0
            ConnectBar {
                title: "Adicionar conta"
                onClose: sheet.close()
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Appearance.separator }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 26
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 22
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Todas as contas chegam na mesma caixa, neste computador."
                    font.pixelSize: 12
                    color: Appearance.secondary
                }
                ProviderGrid {
                    objectName: "chooserGrid"
                    Layout.alignment: Qt.AlignHCenter
                    onChoose: provider => sheetState.choose(provider)
                }
                LockNote { Layout.alignment: Qt.AlignHCenter }
            }
        }
    }
    Component {
        id: passwordForm
        PasswordSignInForm {
            provider: sheetState.chosen
            existingId: sheetState.existingId
            hasBack: sheetState.hasBack
            onBack: sheetState.back()
            onClose: sheet.close()
            onDone: sheet.close()
        }
    }
    Component {
        id: browserForm
        BrowserSignInForm {
            provider: sheetState.chosen
            existingId: sheetState.existingId
            hasBack: sheetState.hasBack
            onBack: sheetState.back()
            onClose: sheet.close()
            onDone: sheet.close()
        }
    }
}
