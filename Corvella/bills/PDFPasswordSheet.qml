import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The password of a locked bill PDF. Shown while the model holds a password request; closing clears
// it. "Abrir" (Return) reads the PDF with the password; a wrong one comes back as a new request with
// the red note.
Dialog {
    id: sheet
    objectName: "pdfPasswordSheet"
    modal: true
    focus: true
    anchors.centerIn: parent
    width: 420
    padding: 20
    closePolicy: Popup.CloseOnEscape
    PDFPasswordPrompt { id: prompt; model: AppModel; onCloseRequested: sheet.close() }
    onClosed: prompt.close()
    onOpened: password.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            spacing: 8
            Image { source: Symbols.source("lock.doc"); sourceSize: Qt.size(20, 20) }
            Label { text: "PDF da fatura protegido"; color: Appearance.text; font.pixelSize: 18; font.weight: Font.DemiBold }
        }
        Label { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: prompt.explanation
                color: Appearance.secondary; font.pixelSize: 13 }
        TextField {
            id: password
            objectName: "pdfPassword"
            Layout.fillWidth: true
            placeholderText: "Senha do PDF"
            echoMode: TextInput.Password
            text: prompt.password
            onTextEdited: prompt.password = text
            Keys.onReturnPressed: prompt.submit()
            Keys.onEnterPressed: prompt.submit()
        }
        Label { objectName: "pdfPasswordWrong"; visible: prompt.wrong; text: "Essa senha não abriu o PDF. Tente de novo."
                color: "#d70015"; font.pixelSize: 11 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Switch { objectName: "pdfRemember"; checked: prompt.remember; onToggled: prompt.remember = checked }
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: prompt.rememberText
                    color: Appearance.text
                    TapHandler { onTapped: prompt.remember = !prompt.remember } }
        }
        Label { Layout.fillWidth: true; wrapMode: Text.Wrap; color: Appearance.secondary; font.pixelSize: 11
                text: "A senha fica no chaveiro do sistema, só neste computador, e não sai dele. Dá para apagar em Ajustes › E-mails." }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { objectName: "pdfCancel"; text: "Cancelar"; onClicked: sheet.close() }
            Button { objectName: "pdfOpen"; text: "Abrir"; highlighted: true; enabled: prompt.canSubmit
                     onClicked: prompt.submit() }
        }
    }
}
