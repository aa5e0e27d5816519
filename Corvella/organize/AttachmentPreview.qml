import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The preview of an attachment, shown while the model has a previewed file: a picture or a text.
// Esc or closing the window ends the preview.
Window {
    id: window
    objectName: "attachmentPreview"
    property alias content: content
    title: content.title
    width: 720
    height: 560
    visible: content.shown
    color: Appearance.background
    onClosing: content.close()

    PreviewContent { id: content; appModel: AppModel }

    Shortcut { sequence: "Esc"; enabled: window.visible; onActivated: content.close() }

    Flickable {
        anchors.fill: parent
        visible: content.kind === "image"
        contentWidth: Math.max(width, picture.implicitWidth)
        contentHeight: Math.max(height, picture.implicitHeight)
        clip: true
        Image {
            id: picture
            objectName: "previewImage"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, window.width)
            height: Math.min(implicitHeight, window.height)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            source: content.kind === "image" ? content.image : ""
        }
    }
    ScrollView {
        anchors.fill: parent
        visible: content.kind === "text"
        TextArea {
            objectName: "previewText"
            readOnly: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            text: content.text
        }
    }
    ContentUnavailable {
        objectName: "previewTooLarge"
        anchors.fill: parent
        visible: content.kind === "tooLarge"
        title: "Imagem grande demais para a prévia"
        symbol: "exclamationmark.triangle"
        description: Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Abra o arquivo com outro aplicativo."
            color: Appearance.secondary
        }
    }
}
