import QtQuick
import QtQuick.Controls
import Corvella

// An account in account lists: the provider's mark, or (with "accounts.avatars.provider" off) the
// account's photo, or its initials on its colour. Hover help: name · provider, then the address.
Item {
    id: avatar
    // The account ({id, name, provider, address, color}).
    property var account: null
    property real size: 32
    readonly property var photos: AppModel.accountPhotos
    readonly property bool useProvider: photos ? photos.useProviderAvatars : true
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AccountProviderAvatar {
        objectName: "accountProviderAvatar"
        visible: avatar.useProvider
        account: avatar.account
        size: avatar.size
    }
    Avatar {
        objectName: "accountPhotoAvatar"
        visible: !avatar.useProvider
        name: avatar.account ? avatar.account.name : ""
        color: Theme.accountColor(avatar.account ? avatar.account.color : "", Theme.dark)
        size: avatar.size
        image: !avatar.useProvider && avatar.photos && avatar.account
               ? (avatar.photos.revision, avatar.photos.source(avatar.account.id, avatar.account.address)) : ""
    }
    HoverHandler { id: hover }
    PlainToolTip { text: avatar.account ? Theme.accountHelp(avatar.account.name, avatar.account.provider, avatar.account.address) : ""
                   shown: hover.hovered }
}
