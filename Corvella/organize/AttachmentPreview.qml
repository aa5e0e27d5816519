import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The preview of an attachment, shown while the model has a previewed file: a picture, a text or the
// pages of a PDF, one under the other. Esc or closing the window ends the preview.
Window {
    id: window
    objectName: "attachmentPreview"
    property alias content: content
    title: content.title
    width: 720
    height: 560
    visible: content.shown
    color: Appearance.background
    FocusRing {}
    onClosing: content.close()
    // What is typed in the password field goes with the locked state it was typed for: once the PDF
    // opens, the preview ends or another file is shown, the field is empty again.
    readonly property bool asksPassword: content.kind === "pdfLocked"
    onAsksPasswordChanged: if (!asksPassword) pdfPassword.clear()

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
    ScrollView {
        id: pdfView
        objectName: "previewPdf"
        anchors.fill: parent
        visible: content.kind === "pdf" && content.pageCount > 0
        contentWidth: availableWidth
        Column {
            width: pdfView.availableWidth
            topPadding: 16
            bottomPadding: 16
            spacing: 16
            Repeater {
                model: content.kind === "pdf" ? content.pageCount : 0
                delegate: Item {
                    width: pdfView.availableWidth
                    height: sheet.height
                    Rectangle {
                        // The paper's edge against the window's background.
                        anchors.fill: sheet
                        anchors.margins: -1
                        color: "transparent"
                        border.color: Appearance.separator
                    }
                    PreviewPage {
                        id: sheet
                        objectName: "previewPdfPage" + index
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(0, parent.width - 32)
                        height: width * aspect
                        content: window.content
                        page: index
                        BusyIndicator {
                            anchors.centerIn: parent
                            running: !sheet.ready && !sheet.failed
                            visible: running
                        }
                        Label {
                            anchors.centerIn: parent
                            visible: sheet.failed
                            text: "Não foi possível mostrar esta página."
                            color: Appearance.secondary
                        }
                    }
                }
            }
            Label {
                objectName: "previewPdfNote"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                textFormat: Text.PlainText
                text: content.pagesNote
                color: Appearance.secondary
            }
        }
    }
    BusyIndicator {
        objectName: "previewPdfLoading"
        anchors.centerIn: parent
        running: content.kind === "pdf" && content.pageCount === 0
        visible: running
    }
    ContentUnavailable {
        objectName: "previewPdfFailed"
        anchors.fill: parent
        visible: content.kind === "pdfFailed"
        title: "Não foi possível mostrar o PDF"
        symbol: "exclamationmark.triangle"
        description: Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Abra o arquivo com outro aplicativo."
            color: Appearance.secondary
        }
    }
    // A locked PDF asks for its password, as a bill's PDF does; Return or "Abrir" tries it.
    ContentUnavailable {
        objectName: "previewPdfLocked"
        anchors.fill: parent
        visible: content.kind === "pdfLocked"
        title: "PDF protegido por senha"
        symbol: "lock.doc"
        description: [
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Digite a senha do PDF para ver as páginas."
                color: Appearance.secondary
            },
            TextField {
                id: pdfPassword
                objectName: "previewPdfPassword"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 280
                placeholderText: "Senha do PDF"
                echoMode: TextInput.Password
                focus: content.kind === "pdfLocked"
                Keys.onReturnPressed: content.unlock(text)
                Keys.onEnterPressed: content.unlock(text)
            },
            Label {
                objectName: "previewPdfPasswordWrong"
                Layout.alignment: Qt.AlignHCenter
                visible: content.wrongPassword
                text: "Essa senha não abriu o PDF. Tente de novo."
                color: "#d70015"
                font.pixelSize: 11
            }
        ]
        actions: ProminentButton {
            objectName: "previewPdfOpen"
            text: "Abrir"
            enabled: content.canUnlock(pdfPassword.text)
            onClicked: content.unlock(pdfPassword.text)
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
