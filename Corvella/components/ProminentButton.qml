import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Corvella

// The button a sheet or dialog is completed with ("Salvar", "Adicionar", "Continuar escrevendo"):
// filled with the accent and without a border. The style's own default button wears the outline it
// draws for the keyboard's focus at all times, so which control had the focus could not be told;
// the focus is the window's focus ring's to draw, here as on every control.
Button {
    id: button
    contentItem: IconLabel {
        spacing: button.spacing
        display: button.display
        icon: button.icon
        text: button.text
        font: button.font
        color: "white"
    }
    background: Rectangle {
        objectName: "prominentBackground"
        implicitWidth: 80
        implicitHeight: 24
        radius: 4
        color: button.down ? Qt.darker(Appearance.accent, 1.15) : Appearance.accent
        opacity: button.enabled ? 1 : 0.45
        border.width: 0
    }
}
