import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Corvella

// The paperclip: picks files and stages them on the given list.
ToolButton {
    id: button
    property QtObject attachments
    icon.source: Symbols.source("paperclip")
    icon.width: 18
    icon.height: 18
    ToolTip.visible: hovered
    ToolTip.text: "Anexar arquivos"
    Accessible.name: "Anexar arquivos"
    onClicked: picker.open()

    FileDialog {
        id: picker
        fileMode: FileDialog.OpenFiles
        onAccepted: if (button.attachments) button.attachments.add(selectedFiles)
    }
}
