import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// A row of a grouped form: its title on the left, its control filling the rest.
RowLayout {
    id: row
    property string title
    property real titleWidth: 120
    default property alias content: holder.data
    Layout.fillWidth: true
    spacing: 10

    Label {
        visible: row.title !== ""
        Layout.preferredWidth: row.titleWidth
        text: row.title
        elide: Text.ElideRight
        color: Appearance.text
    }
    RowLayout {
        id: holder
        Layout.fillWidth: true
        spacing: 8
    }
}
