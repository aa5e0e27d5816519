import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Corvella

// An account's two photo commands for a host's menu: "Escolher foto…" opens the file dialog and
// stores the picked picture; "Usar foto automática" shows only while a chosen photo exists. A
// failure shows the store's alert.
Item {
    id: actions
    property var account: null
    readonly property var photos: AppModel.accountPhotos
    readonly property bool hasChosenPhoto: photos && account ? (photos.revision, photos.hasChosenPhoto(account.id)) : false
    // Only the actions that started a change show its failure.
    property bool asking: false
    property alias chooseAction: chooseAction
    property alias automaticAction: automaticAction

    Action {
        id: chooseAction
        objectName: "choosePhotoAction"
        text: "Escolher foto…"
        onTriggered: dialog.open()
    }
    Action {
        id: automaticAction
        objectName: "automaticPhotoAction"
        text: "Usar foto automática"
        enabled: actions.hasChosenPhoto
        onTriggered: {
            actions.asking = true
            actions.photos.useAutomaticPhoto(actions.account.id)
            actions.asking = false
        }
    }

    FileDialog {
        id: dialog
        objectName: "photoFileDialog"
        title: "Escolher foto da conta"
        acceptLabel: "Usar foto"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Imagens (*.jpg *.jpeg *.png *.heic *.tif *.tiff *.gif *.bmp)"]
        onAccepted: {
            actions.asking = true
            actions.photos.choosePhoto(actions.account.id, selectedFile)
            actions.asking = false
        }
    }
    DialogInFront { up: dialog.visible }

    Connections {
        target: actions.photos
        function onFailed(title, text) {
            if (!actions.asking)
                return
            alert.title = title
            alert.text = text
            alert.open()
        }
    }

    Dialog {
        id: alert
        objectName: "photoAlert"
        property string text
        modal: true
        width: 420
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok
        Label {
            objectName: "photoAlertText"
            text: alert.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            width: alert.availableWidth
        }
    }
}
