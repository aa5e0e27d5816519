import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The card of an account or billing alert inside a message: its state and title, the amount in the
// bills area, what is still unconfirmed, the countdown, the earlier alerts, and the actions the
// reading view supplies. `content` comes from AlertCard::content in the model; the card decides
// nothing and changes nothing.
//
// A conversation opens with one card per bill: the controls a card does not show (its buttons, the
// progress bar, the spinner) are made only while shown, each in a loader that is its slot, and its
// lines are plain Text rather than Controls Labels.
Item {
    id: card
    property var content: ({})
    signal readPDF()
    signal edit()
    signal paid(bool on)
    signal task()
    readonly property color tint: content.tint === "green" ? "#2e9d4f"
                                  : content.tint === "orange" ? "#e8710a"
                                  : (Appearance.dark ? "#E3B341" : "#8A5B00")
    readonly property bool reading: content.readPDF === true && content.reading === true
    objectName: "alertCard"
    implicitWidth: 420
    implicitHeight: row.implicitHeight + 24
    // A border in place of a shadow.
    Rectangle { anchors.fill: parent; radius: 16; color: Appearance.background; border.color: Appearance.separator }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 30; height: 30; radius: 8
            color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.14)
            Image { anchors.centerIn: parent; source: Symbols.source(card.content.symbol || "doc.text"); sourceSize: Qt.size(18, 18) }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Text { objectName: "alertTag"; text: card.content.tag || ""; color: card.tint
                    font.pixelSize: 11; font.weight: Font.DemiBold }
            Text { objectName: "alertTitle"; Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText
                    text: card.content.title || ""; color: Appearance.text; font.pixelSize: 14; font.weight: Font.DemiBold }
            Loader {
                active: card.content.usage === true && card.content.progress !== undefined && card.content.progress !== null
                visible: active
                Layout.fillWidth: true; Layout.topMargin: 2; Layout.bottomMargin: 2
                sourceComponent: ProgressBar { from: 0; to: 100; value: card.content.progress || 0 }
            }
            Text { visible: card.content.usage === true; Layout.fillWidth: true; wrapMode: Text.Wrap
                    textFormat: Text.PlainText; text: card.content.usageHeadline || ""; color: Appearance.text
                    font.pixelSize: 13; font.weight: Font.Medium }
            Text { objectName: "alertAmount"; visible: text !== ""; text: card.content.amount || ""
                    textFormat: Text.PlainText; color: Appearance.text; font.pixelSize: 18; font.weight: Font.DemiBold }
            Text { objectName: "alertNote"; visible: text !== ""; text: card.content.note || ""
                    color: Appearance.secondary; font.pixelSize: 11 }
            Text { visible: text !== ""; text: card.content.countdown || ""; color: Appearance.secondary; font.pixelSize: 13 }
            Text { objectName: "alertEarlier"; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap
                    textFormat: Text.PlainText; text: card.content.earlier || ""; color: Appearance.secondary; font.pixelSize: 11 }
            Loader {
                active: card.content.billRow === true
                visible: active
                Layout.topMargin: 2
                sourceComponent: RowLayout {
                    spacing: 8
                    Loader {
                        active: card.reading
                        visible: active
                        sourceComponent: BusyIndicator { implicitWidth: 16; implicitHeight: 16; running: true }
                    }
                    Text { visible: card.reading; text: "Lendo o PDF…"; color: Appearance.secondary; font.pixelSize: 11 }
                    Loader {
                        active: card.content.readPDF === true && card.content.reading !== true
                        visible: active
                        sourceComponent: Button { objectName: "alertReadPDF"; text: "Ler valor do PDF"
                                                  icon.source: Symbols.source("doc.text.magnifyingglass")
                                                  font.pixelSize: 11; onClicked: card.readPDF() }
                    }
                    Loader {
                        active: card.content.edit === true
                        visible: active
                        sourceComponent: LinkButton { objectName: "alertEdit"; text: "Editar conta"; onClicked: card.edit() }
                    }
                }
            }
            Loader {
                active: card.content.paid === true
                visible: active
                Layout.topMargin: 4
                sourceComponent: RowLayout {
                    spacing: 6
                    Image { source: Symbols.source("checkmark.circle.fill"); sourceSize: Qt.size(14, 14) }
                    Text { objectName: "alertPaid"; text: card.content.paidLabel || ""; color: "#2e9d4f"
                            font.pixelSize: 13; font.weight: Font.Medium }
                    Loader {
                        active: card.content.undoPaid === true
                        visible: active
                        sourceComponent: LinkButton { objectName: "alertUndoPaid"; text: "Desfazer"; onClicked: card.paid(false) }
                    }
                }
            }
            Loader {
                active: card.content.actionRow === true
                visible: active
                Layout.topMargin: 4
                sourceComponent: RowLayout {
                    spacing: 8
                    Loader {
                        active: card.content.markPaid === true
                        visible: active
                        sourceComponent: Button { objectName: "alertMarkPaid"; text: "Marcar como paga"
                                                  icon.source: Symbols.source("checkmark.circle"); font.pixelSize: 11
                                                  onClicked: card.paid(true) }
                    }
                    Loader {
                        active: card.content.task === true
                        visible: active
                        sourceComponent: Button { objectName: "alertTask"; text: card.content.taskLabel || ""
                                                  icon.source: Symbols.source("checklist"); font.pixelSize: 11
                                                  onClicked: card.task() }
                    }
                }
            }
        }
    }

    component LinkButton: AbstractButton {
        id: link
        contentItem: Text { text: link.text; color: Appearance.accent; font.pixelSize: 11
                             font.underline: link.hovered }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
