import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The remembered bill-PDF passwords, one row per sender domain, each with "Apagar" (no confirmation).
// Nothing at all while none is remembered. The keys are read when the pane is built and again after
// every deletion; a password is never shown.
FormSection {
    id: section
    property var keys: AppModel.savedPDFPasswordKeys()
    objectName: "pdfPasswordsSection"
    visible: keys.length > 0
    header: "Senhas de PDF de fatura"
    footer: "Guardadas no chaveiro deste computador, para ler valor e vencimento das faturas desses remetentes."

    function remove(key) {
        AppModel.deletePDFPassword(key)
        keys = AppModel.savedPDFPasswordKeys()
    }

    Repeater {
        model: section.keys
        RowLayout {
            required property string modelData
            Layout.fillWidth: true
            spacing: 8
            Image { source: Symbols.source("lock.doc"); sourceSize: Qt.size(16, 16) }
            Label { Layout.fillWidth: true; text: modelData; textFormat: Text.PlainText; elide: Text.ElideRight
                    color: Appearance.text }
            Button { objectName: "pdfPasswordDelete"; text: "Apagar"; onClicked: section.remove(modelData) }
        }
    }
}
