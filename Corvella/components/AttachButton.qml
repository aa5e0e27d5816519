import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Corvella

// The paperclip: picks files and stages them on the given list. Qt Quick's own file dialog (the
// one Qt 6.4 shows where the desktop offers none) picks one file only; the platform dialog falls
// back to Qt's widget dialog, which takes several at once (Ctrl and Shift with the pointer, or
// names in quotes).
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

    Platform.FileDialog {
        id: picker
        objectName: "attachFileDialog"
        fileMode: Platform.FileDialog.OpenFiles
        onAccepted: if (button.attachments) button.attachments.add(picker.files)
    }
    DialogInFront { up: picker.visible }
}
