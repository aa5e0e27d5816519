import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The opt-in to usage metrics; nothing at all where the deliverable has no metrics service.
ColumnLayout {
    id: choice
    // The privacy page's address, for whoever places this choice to open.
    signal privacyRequested(string address)
    property var model: AppModel
    readonly property UsageMetrics metrics: model ? model.metrics : null
    visible: metrics !== null && metrics.available
    spacing: 6

    Switch {
        objectName: "metricsToggle"
        Layout.fillWidth: true
        text: "Compartilhar dados de uso para melhorar o Corvella"
        checked: choice.metrics !== null && choice.metrics.enabled
        onToggled: {
            choice.metrics.setEnabled(checked, choice.model.accountCount > 0)
            checked = Qt.binding(() => choice.metrics !== null && choice.metrics.enabled)
        }
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: 11
        color: Appearance.secondary
        text: "Opcional. Envia etapas de conexão, categoria de falhas, tempos, versão e dias de uso. Sem conteúdo de e-mails, endereços ou senhas. Desative aqui quando quiser; os dados enviados saem dos relatórios após 90 dias e são removidos na limpeza diária seguinte."
    }
    Label {
        objectName: "metricsPrivacy"
        visible: choice.metrics !== null && choice.metrics.privacyAddress !== ""
        font.pixelSize: 11
        text: "<a href=\"privacy\">Como usamos esses dados</a>"
        linkColor: Appearance.accent
        onLinkActivated: choice.privacyRequested(choice.metrics.privacyAddress)
    }
}
