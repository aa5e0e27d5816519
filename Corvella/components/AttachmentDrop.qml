import QtQuick
import Corvella

// Files dropped here are staged; only local files count, a web link alone is refused.
DropArea {
    id: drop
    property QtObject attachments
    readonly property bool hovering: containsDrag

    function localFiles(urls) {
        const out = []
        for (let i = 0; i < urls.length; ++i) {
            const url = urls[i].toString()
            if (url.startsWith("file:"))
                out.push(urls[i])
        }
        return out
    }
    onEntered: drag => { drag.accepted = drag.hasUrls && localFiles(drag.urls).length > 0 }
    onDropped: drop => {
        const files = localFiles(drop.urls)
        if (files.length === 0 || !attachments) {
            drop.accepted = false
            return
        }
        attachments.add(files)
        drop.acceptProposedAction()
    }
}
