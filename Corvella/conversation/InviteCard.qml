import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvella

// The card of a calendar invitation carried by a message: title, time, place, organiser and
// guests; joining the call, adding it to the calendar, and answering the organiser. The call link
// is handed out with callRequested, for the view's link gate.
Rectangle {
    id: card
    required property string conversationId
    required property string messageId
    signal callRequested(string url)
    readonly property alias invite: invite
    visible: invite.present
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Appearance.background
    border.width: 1
    border.color: Appearance.separator

    InviteCardModel {
        id: invite
        appModel: AppModel
        conversationId: card.conversationId
        messageId: card.messageId
        onCallRequested: (url) => card.callRequested(url)
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            IconImage {
                source: Symbols.source(invite.cancelled ? "calendar.badge.minus" : "calendar")
                sourceSize: Qt.size(16, 16)
                color: invite.cancelled ? Theme.red : Theme.accountColor(invite.accountColor, Appearance.dark)
            }
            Text {
                objectName: "inviteTitle"
                Layout.fillWidth: true
                text: invite.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                font.strikeout: invite.cancelled
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: Appearance.text
            }
            Chip { visible: invite.recurring; text: "Repete"; symbol: "repeat" }
            Chip { objectName: "cancelledChip"; visible: invite.cancelled; text: "Cancelado"; tone: "danger" }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            component Line: RowLayout {
                property string symbol
                property string text
                property int lines: 1
                visible: text !== ""
                spacing: 6
                Layout.fillWidth: true
                IconImage { Layout.alignment: Qt.AlignTop; source: Symbols.source(parent.symbol); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                Text { Layout.fillWidth: true; text: parent.text; textFormat: Text.PlainText; font.pixelSize: 13; color: Appearance.text
                    wrapMode: Text.Wrap; maximumLineCount: parent.lines; elide: Text.ElideRight }
            }
            Line { objectName: "inviteWhen"; symbol: "clock"; text: invite.when; visible: true }
            Text { visible: invite.zoneNote !== ""; Layout.leftMargin: 26; text: invite.zoneNote; font.pixelSize: 11; color: Appearance.secondary }
            Line { symbol: "mappin.and.ellipse"; text: invite.place; lines: 2 }
            Line { symbol: "person"; text: invite.organizer }
            AbstractButton {
                id: guestsToggle
                objectName: "inviteGuests"
                visible: invite.guestCount !== ""
                checkable: true
                implicitWidth: guestRow.implicitWidth
                implicitHeight: guestRow.implicitHeight
                contentItem: Row {
                    id: guestRow
                    spacing: 6
                    IconImage { source: Symbols.source("person.2"); sourceSize: Qt.size(14, 14); color: Appearance.secondary }
                    Text { text: invite.guestCount; font.pixelSize: 13; color: Appearance.text }
                    IconImage { source: Symbols.source(guestsToggle.checked ? "chevron.down" : "chevron.right"); sourceSize: Qt.size(9, 9)
                        color: Appearance.secondary; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Repeater {
                model: guestsToggle.checked ? invite.guests : []
                RowLayout {
                    required property var modelData
                    spacing: 6
                    Layout.leftMargin: 20
                    IconImage {
                        sourceSize: Qt.size(12, 12)
                        source: Symbols.source(({ accepted: "checkmark.circle.fill", declined: "xmark.circle.fill",
                                                  tentative: "questionmark.circle" })[parent.modelData.status] || "circle")
                        color: ({ accepted: Theme.green, declined: Theme.red, tentative: Theme.orange })[parent.modelData.status]
                               || Appearance.secondary
                    }
                    Text { text: parent.modelData.label; textFormat: Text.PlainText; font.pixelSize: 11; color: Appearance.text; elide: Text.ElideRight }
                }
            }
        }

        // The buttons are made only while they show: a cancelled invitation has none, and one without
        // a call link no "Entrar na chamada".
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Loader {
                active: invite.canJoin
                visible: active
                sourceComponent: Button { objectName: "joinCall"; text: "Entrar na chamada"; icon.source: Symbols.source("video")
                    onClicked: invite.joinCall() }
            }
            Loader {
                active: invite.canAdd
                visible: active
                sourceComponent: Button { objectName: "addToCalendar"; text: "Adicionar ao Calendário"
                    icon.source: Symbols.source("calendar.badge.plus"); onClicked: invite.addToCalendar() }
            }
            Item { Layout.fillWidth: true }
        }

        Loader {
            active: invite.showsAnswers
            visible: active
            Layout.fillWidth: true
            sourceComponent: RowLayout {
                objectName: "answerRow"
                spacing: 6
                Text { objectName: "answerTitle"; text: invite.answerTitle; font.pixelSize: 13; font.weight: Font.Medium; color: Appearance.text }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                Repeater {
                    model: [{ value: "accept", label: "Aceitar" }, { value: "maybe", label: "Talvez" }, { value: "decline", label: "Recusar" }]
                    Button {
                        required property var modelData
                        objectName: "answer:" + modelData.value
                        text: modelData.label
                        highlighted: invite.savedAnswer === modelData.value
                        enabled: !invite.busy && invite.savedAnswer !== modelData.value
                        onClicked: invite.answer(modelData.value)
                    }
                }
            }
        }
    }
}
