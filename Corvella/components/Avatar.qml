import QtQuick
import QtQuick.Controls
import Corvella

// A circle with the initials of a name on a colour picked from the name, so one name always gets
// the same colour. Stands in until the shared avatar with sender photos lands; same inputs.
Rectangle {
    id: avatar
    property string name
    property color fill: "transparent"
    property real size: 38
    readonly property var colours: ["#2261BD", "#7551BE", "#0D707E", "#27774E", "#8A5B00", "#AD4F12", "#B83040", "#4B5366"]
    function hashOf(text) {
        let h = 0
        for (const ch of text)
            h = (Math.imul(h, 31) + ch.codePointAt(0)) >>> 0
        return h
    }
    function initialsOf(text) {
        const words = text.trim().split(/\s+/).filter(w => w.length > 0)
        if (words.length === 0)
            return "?"
        const first = words[0][0]
        const last = words.length > 1 ? words[words.length - 1][0] : ""
        return (first + last).toUpperCase()
    }
    width: size
    height: size
    radius: size / 2
    color: fill.a > 0 ? fill : colours[hashOf(name) % colours.length]
    Label {
        anchors.centerIn: parent
        text: avatar.initialsOf(avatar.name)
        color: "white"
        font.pixelSize: avatar.size * 0.38
        font.weight: Font.DemiBold
    }
}
