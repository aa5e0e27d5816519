import QtQuick
import QtQuick.Controls
import Corvella

// A person or an account as a circle: the picture when there is one (filling the circle, white
// behind, a faint ring in the tint), else the initials of the name in the tint on a tinted disc.
// One name always gets the same initials and the same tint; `color` overrides the tint.
Item {
    id: avatar
    property string name
    // A colour of its own; when unset the tint comes from the name.
    property var color: undefined
    property real size: 38
    // The picture's address ("image://corvella-photos/N"); empty for none.
    property string image: ""
    readonly property color tint: avatar.color !== undefined && avatar.color !== null
                                  ? avatar.color : Theme.avatarTint(avatar.name, Theme.dark)
    readonly property bool showsPicture: image !== "" && picture.status === Image.Ready

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    // Without a picture: the control background, the tinted disc, the initials and the ring.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: !avatar.showsPicture
        color: Theme.controlBackground
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, Theme.dark ? 0.14 : 0.10)
            border.width: 1
            border.color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.35)
        }
        Text {
            objectName: "avatarInitials"
            anchors.centerIn: parent
            text: Theme.initials(avatar.name)
            textFormat: Text.PlainText
            color: avatar.tint
            font.family: "DejaVu Sans"
            font.bold: true
            font.pixelSize: Math.max(1, avatar.size * 0.36)
        }
    }

    // With a picture: the provider gives it filled into a white circle; the ring goes over it.
    Image {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        visible: avatar.showsPicture
        // Reading Theme first makes sure its singleton (which gives the engine the image provider)
        // exists before the picture is asked for.
        source: Theme && avatar.image !== "" ? avatar.image : ""
        // As many pixels as the screen shows: a picture drawn at its own size is copied, not scaled,
        // on every frame of a scrolling list.
        sourceSize: Qt.size(Math.ceil(avatar.size * Screen.devicePixelRatio),
                            Math.ceil(avatar.size * Screen.devicePixelRatio))
        asynchronous: true
        smooth: true
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.4)
        }
    }
}
