import QtQuick
import Corvella

// An account's provider mark: the provider's logo on a white disc (the account's initials on its
// colour when the provider has no logo), with a dot of the account's colour at the bottom-right.
Item {
    id: avatar
    // The account ({name, provider, color, ...}).
    property var account: null
    property real size: 32
    readonly property string provider: account ? account.provider : "imap"
    readonly property color accountColor: Theme.accountColor(account ? account.color : "", Theme.dark)
    readonly property bool hasLogo: Theme.hasProviderLogo(provider)
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        objectName: "providerDisc"
        visible: avatar.hasLogo
        anchors.fill: parent
        radius: width / 2
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.12)
        ProviderLogo {
            anchors.centerIn: parent
            provider: avatar.provider
            size: avatar.size * 0.66
        }
    }
    Avatar {
        objectName: "providerInitials"
        visible: !avatar.hasLogo
        anchors.fill: parent
        name: avatar.account ? avatar.account.name : ""
        color: avatar.accountColor
        size: avatar.size
    }
    Rectangle {
        objectName: "accountDot"
        readonly property real diameter: Math.max(8, avatar.size * 0.32)
        width: diameter
        height: diameter
        radius: diameter / 2
        x: avatar.size - diameter + 1
        y: avatar.size - diameter + 1
        color: avatar.accountColor
        border.width: 1.5
        border.color: Theme.controlBackground
    }
}
