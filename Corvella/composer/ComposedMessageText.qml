import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A body written in this application: rows of styled text and its pasted pictures, each picture
// fetched from the engine by its content id; "Imagem" with the photo symbol until (or unless) it comes.
ColumnLayout {
    id: root
    property string bodyText
    // White on the user's own bubbles in the reading view.
    property color foreground: Appearance.text
    spacing: 6

    ComposedMessagePictures {
        id: pictureStore
        appModel: AppModel
        bodyText: root.bodyText
    }

    Repeater {
        model: pictureStore.pieces
        delegate: Loader {
            required property var modelData
            Layout.fillWidth: true
            sourceComponent: modelData.cid === "" ? textRow : pictureRow
            property var piece: modelData
        }
    }

    Component {
        id: textRow
        TextEdit {
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            // Escaped runs: the body's own characters never become markup here.
            textFormat: TextEdit.RichText
            text: parent ? parent.piece.html : ""
            color: root.foreground
            width: root.width
        }
    }
    Component {
        id: pictureRow
        Item {
            id: row
            readonly property string cid: parent ? parent.piece.cid : ""
            implicitWidth: root.width
            implicitHeight: picture.loaded ? Math.min(240, Math.min(320, root.width) / Math.max(picture.aspect, 0.01))
                                           : placeholder.implicitHeight
            ComposedPicture {
                id: picture
                objectName: "composedPicture"
                visible: loaded
                pictures: pictureStore
                cid: row.cid
                width: Math.min(320, root.width)
                height: Math.min(240, row.implicitHeight)
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.name: "Imagem na mensagem"
            }
            RowLayout {
                id: placeholder
                objectName: "composedPlaceholder"
                visible: !picture.loaded
                spacing: 6
                Image { source: Symbols.source("photo"); sourceSize: Qt.size(18, 18) }
                Label { text: "Imagem"; color: root.foreground; opacity: 0.7 }
            }
        }
    }
}
