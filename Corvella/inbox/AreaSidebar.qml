import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The sidebar column: the mail sidebar (views, accounts, folders, tags), the task or bill groups, or
// the agenda's calendar, by the area of the window's filter; the settings link at the foot.
Rectangle {
    id: root
    objectName: "areaSidebar"
    property var inbox
    property alias sidebar: model
    // The agenda's selected day, which the agenda's calendar shows and chooses.
    property date agendaDate: new Date()
    signal agendaDateChosen(date date)
    signal connectRequested(var target)
    signal settingsRequested()
    color: Appearance.panel

    readonly property var palette: ({
        blue: Appearance.dark ? "#8CB6FF" : "#2261BD",
        violet: Appearance.dark ? "#C0A4F3" : "#7551BE",
        amber: Appearance.dark ? "#E3B341" : "#8A5B00",
        teal: Appearance.dark ? "#66CDD3" : "#0D707E",
        secondary: Appearance.secondary
    })

    InboxSidebar {
        id: model
        model: AppModel
        inbox: root.inbox
        onConnectRequested: (target) => root.connectRequested(target)
        onSettingsRequested: root.settingsRequested()
    }

    component SectionHeader: Label {
        leftPadding: 10
        topPadding: 12
        bottomPadding: 2
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Appearance.secondary
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: column.implicitHeight + 12
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: column
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 1

                // ---- mail ----
                // The views and accounts are repeated by their number and read by index: a new count
                // or unread mark then updates the rows in place, where a new list would make every row
                // (and each account's menu) again.
                Repeater {
                    model: model.area === "mail" ? model.views.length : 0
                    SidebarRow {
                        id: viewRow
                        required property int index
                        readonly property var modelData: root.sidebar.views[index] ?? ({})
                        objectName: "view-" + modelData.view
                        width: column.width
                        title: modelData.title
                        summary: modelData.summary
                        symbol: modelData.symbol
                        symbolColor: root.palette[modelData.color]
                        count: modelData.count
                        selected: modelData.selected
                        onChosen: model.chooseView(modelData.view)
                        // Moves, stars or marks as bills what is dropped, as the row stands for.
                        ConversationDrop {
                            anchors.fill: parent
                            enabled: viewRow.modelData.takesDrops
                            target.inbox: root.inbox
                            target.view: viewRow.modelData.view
                        }
                    }
                }
                SectionHeader { visible: model.area === "mail"; text: "Contas" }
                Repeater {
                    model: model.area === "mail" ? model.accounts.length : 0
                    // The account's own row (avatar, name, state line, spinner, unread badge) on the
                    // sidebar's highlight; the click chooses the account, the right click opens its menu.
                    Rectangle {
                        id: accountRow
                        required property int index
                        // Empty for the moment between a shorter list and this row's removal.
                        readonly property var modelData: root.sidebar.accounts[index] ?? ({ id: "", unread: 0 })
                        readonly property var account: ({ id: modelData.id, name: modelData.name,
                                                           provider: modelData.provider,
                                                           address: modelData.address,
                                                           color: modelData.colorName })
                        readonly property bool useProvider: AppModel.accountPhotos ? AppModel.accountPhotos.useProviderAvatars : true
                        objectName: "account-" + modelData.id
                        width: column.width
                        implicitHeight: Math.max(36, accountContent.implicitHeight + 8)
                        radius: 6
                        color: modelData.selected ? Qt.rgba(Appearance.accent.r, Appearance.accent.g, Appearance.accent.b, 0.16)
                                                  : "transparent"
                        AccountRow {
                            id: accountContent
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            account: accountRow.account
                            unread: accountRow.modelData.unread
                        }
                        TapHandler {
                            acceptedButtons: Qt.LeftButton
                            onTapped: model.chooseAccount(accountRow.modelData.id)
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: accountMenu.popup()
                        }
                        AccountPhotoActions { id: photoActions; account: accountRow.account }
                        // With the provider's marks on, the account's own photo is not shown, so its
                        // commands are left out.
                        Menu {
                            id: accountMenu
                            objectName: "accountMenu-" + accountRow.modelData.id
                            MenuItem {
                                objectName: "choosePhotoItem"
                                action: photoActions.chooseAction
                                visible: !accountRow.useProvider
                                height: visible ? implicitHeight : 0
                            }
                            MenuItem {
                                objectName: "automaticPhotoItem"
                                action: photoActions.automaticAction
                                visible: !accountRow.useProvider && photoActions.hasChosenPhoto
                                height: visible ? implicitHeight : 0
                            }
                            MenuSeparator {
                                visible: !accountRow.useProvider
                                height: visible ? implicitHeight : 0
                            }
                            MenuItem {
                                objectName: "reconnectItem"
                                text: "Entrar de novo…"
                                onTriggered: model.reconnect(accountRow.modelData.id)
                            }
                        }
                    }
                }
                // The add-account entry: its label takes the click over its whole width, its dashed
                // circle lined up with the account avatars.
                Item {
                    width: column.width
                    visible: model.area === "mail"
                    implicitHeight: visible ? addAccount.implicitHeight + 8 : 0
                    AddAccountLabel {
                        id: addAccount
                        objectName: "addAccount"
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        onClicked: model.addAccount()
                    }
                }
                Repeater {
                    model: model.area === "mail" ? model.folderSections : []
                    Column {
                        id: folderSection
                        required property var modelData
                        width: column.width
                        RowLayout {
                            width: parent.width
                            SectionHeader { Layout.fillWidth: true; text: folderSection.modelData.title }
                            ToolButton {
                                objectName: "folders-" + folderSection.modelData.accountId
                                icon.source: Symbols.source("chevron.right")
                                icon.width: 10; icon.height: 10
                                rotation: folderSection.modelData.expanded ? 90 : 0
                                display: AbstractButton.IconOnly
                                text: folderSection.modelData.expanded ? "Recolher" : "Mostrar"
                                onClicked: model.setFolderExpanded(folderSection.modelData.accountId, !folderSection.modelData.expanded)
                            }
                        }
                        Repeater {
                            model: folderSection.modelData.expanded ? folderSection.modelData.folders : []
                            SidebarRow {
                                required property var modelData
                                width: column.width
                                title: modelData.title
                                symbol: "folder"
                                symbolColor: Appearance.dark ? folderSection.modelData.colorDark : folderSection.modelData.color
                                selected: modelData.selected
                                onChosen: model.chooseFolder(folderSection.modelData.accountId, modelData.target, modelData.title)
                                ConversationDrop {
                                    anchors.fill: parent
                                    target.inbox: root.inbox
                                    target.account: folderSection.modelData.accountId
                                    target.folderTarget: parent.modelData.target
                                    target.folderTitle: parent.modelData.title
                                }
                            }
                        }
                    }
                }
                SectionHeader { visible: model.area === "mail" && model.tags.length > 0; text: "Etiquetas" }
                Repeater {
                    model: model.area === "mail" ? model.tags : []
                    SidebarRow {
                        required property var modelData
                        width: column.width
                        title: modelData.name
                        symbol: "tag"
                        symbolColor: root.palette.violet
                        count: modelData.count
                        selected: modelData.selected
                        onChosen: model.chooseTag(modelData.name)
                        ConversationDrop {
                            anchors.fill: parent
                            target.inbox: root.inbox
                            target.tagId: parent.modelData.id
                            target.tagName: parent.modelData.name
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: tagMenu.popup()
                        }
                        Menu {
                            id: tagMenu
                            MenuItem { text: "Renomear etiqueta…"; onTriggered: tagEditing.renaming = ({ id: modelData.id, name: modelData.name }) }
                            MenuItem { text: "Apagar etiqueta…"; onTriggered: tagEditing.deleting = ({ id: modelData.id, name: modelData.name }) }
                        }
                    }
                }
                TagEditing { id: tagEditing }

                // ---- tasks and bills ----
                SectionHeader { visible: model.area === "tasks"; text: "Tarefas" }
                SectionHeader { visible: model.area === "bills"; text: "Contas a pagar" }
                Repeater {
                    model: model.area === "tasks" ? model.taskRows : model.area === "bills" ? model.billRows : []
                    SidebarRow {
                        required property var modelData
                        objectName: "group" + modelData.row
                        width: column.width
                        title: modelData.title
                        symbol: modelData.symbol
                        symbolColor: root.palette.blue
                        count: modelData.count
                        selected: modelData.selected
                        onChosen: model.area === "tasks" ? model.chooseTaskRow(modelData.row) : model.chooseBillRow(modelData.row)
                    }
                }

                // ---- agenda ----
                AgendaSidebar {
                    objectName: "agendaSidebar"
                    visible: model.area === "agenda"
                    width: column.width
                    height: visible ? contentHeight + 8 : 0
                    date: root.agendaDate
                    onDateChosen: (d) => root.agendaDateChosen(d)
                }
            }
        }
        SidebarFooter {
            Layout.fillWidth: true
            onSettingsRequested: model.openSettings()
        }
    }
}
