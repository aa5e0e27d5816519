import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Shapes
import Corvella

// The sidebar entry that adds an account: a plus in a dashed circle as wide as the account avatars,
// and "Adicionar conta"; the whole row takes the click.
Item {
    id: label
    objectName: "addAccountLabel"
    signal clicked()
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 10
        Item {
            implicitWidth: 28
            implicitHeight: 28
            Accessible.ignored: true
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: Appearance.secondary
                    strokeWidth: 1.2
                    fillColor: "transparent"
                    strokeStyle: ShapePath.DashLine
                    // The dash pattern counts in stroke widths: 3 points drawn, 3 left out.
                    dashPattern: [3 / 1.2, 3 / 1.2]
                    PathAngleArc { centerX: 14; centerY: 14; radiusX: 13.4; radiusY: 13.4; startAngle: 0; sweepAngle: 360 }
                }
            }
            IconImage {
                anchors.centerIn: parent
                source: Symbols.source("plus")
                sourceSize: Qt.size(12, 12)
                color: Appearance.secondary
            }
        }
        Label { text: "Adicionar conta"; color: Appearance.secondary; Layout.fillWidth: true }
    }
    TapHandler { onTapped: label.clicked() }
}
