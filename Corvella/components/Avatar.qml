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

    // Without a picture: the tinted disc on the control background with its ring, and the initials.
    // The disc is a picture of a circle, one per size and colours, shared by every avatar that has
    // them: drawn as a shape, a circle is hundreds of thin triangles, and a list draws one per row
    // on every frame of a scroll.
    Image {
        anchors.fill: parent
        visible: !avatar.showsPicture
        sourceSize: Qt.size(Math.ceil(avatar.size * Screen.devicePixelRatio),
                            Math.ceil(avatar.size * Screen.devicePixelRatio))
        source: avatar.disc(Qt.tint(Theme.controlBackground,
                                    Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, Theme.dark ? 0.14 : 0.10)),
                            Qt.tint(Theme.controlBackground, Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.35)))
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

    // A circle filling the avatar, with a ring one pixel wide inside its edge.
    function disc(fill, ring) {
        const rgb = (c) => "rgb(" + Math.round(c.r * 255) + "," + Math.round(c.g * 255) + "," + Math.round(c.b * 255) + ")"
        const s = avatar.size
        return "data:image/svg+xml;utf8," + encodeURIComponent(
            '<svg xmlns="http://www.w3.org/2000/svg" width="' + s + '" height="' + s + '" viewBox="0 0 ' + s + ' ' + s + '">'
            + '<circle cx="' + s / 2 + '" cy="' + s / 2 + '" r="' + (s - 1) / 2 + '" fill="' + rgb(fill) + '" fill-opacity="' + fill.a
            + '" stroke="' + rgb(ring) + '" stroke-opacity="' + ring.a + '" stroke-width="1"/></svg>')
    }
}
