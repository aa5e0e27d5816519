import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The account's signature: saved a moment after the last change, and at once when the editor goes.
FormSection {
    id: section
    property string accountId
    header: "Assinatura"
    footer: "Entra no fim de cada e-mail novo desta conta e pode ser tirada só daquela mensagem, no próprio compositor. Deixe em branco para não usar."

    SignatureEditorState {
        id: state
        objectName: "signatureState"
        model: AppModel
        accountId: section.accountId
    }
    Component.onDestruction: state.flush()

    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(70, editor.implicitHeight)
        TextArea {
            id: editor
            objectName: "signatureText"
            text: state.text
            wrapMode: TextEdit.Wrap
            color: Appearance.text
            background: null
            onTextChanged: if (text !== state.text) state.text = text
        }
    }
    Switch {
        objectName: "signatureInReplies"
        text: "Usar também nas respostas"
        checked: state.inReplies
        enabled: state.repliesEnabled
        onToggled: state.inReplies = checked
    }
    Label {
        objectName: "signatureError"
        visible: state.failed
        text: "Não foi possível guardar a assinatura (até 2.000 caracteres)."
        font.pixelSize: 11
        color: Theme.red
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
