import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The general tab: the appearance, followed at once by every window.
ScrollView {
    id: pane
    objectName: "generalSettings"
    // Switches and fields follow the appearance as it changes.
    palette.windowText: Appearance.text
    palette.text: Appearance.text
    contentWidth: availableWidth
    readonly property string choice: Appearance.choice === "light" || Appearance.choice === "dark"
                                     ? Appearance.choice : "system"

    ColumnLayout {
        width: pane.availableWidth - 40
        x: 20
        spacing: 14
        Item { implicitHeight: 6 }
        FormSection {
            objectName: "appearanceSection"
            header: "Aparência"
            footer: pane.choice === "light" ? "Sempre claro, qualquer que seja o ajuste do sistema."
                  : pane.choice === "dark" ? "Sempre escuro. Os e-mails com layout próprio continuam claros, como o remetente desenhou; os de texto simples acompanham o tema."
                  : "Segue o sistema: muda sozinho entre claro e escuro, conforme as configurações da área de trabalho. No escuro, os e-mails com layout próprio continuam claros, como o remetente desenhou."
            AppearancePicker {
                objectName: "appearancePicker"
                Layout.fillWidth: true
                selection: pane.choice
                onSelectionChanged: if (selection !== Appearance.choice) Appearance.choice = selection
            }
        }
    }
}
