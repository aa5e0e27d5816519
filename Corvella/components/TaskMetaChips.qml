import QtQuick
import QtQuick.Controls
import Corvella

// One line of chips for a task: canceled, due (red when late), repetition, automatic sending,
// pending reminder. They follow the task store's clock.
Row {
    id: chips
    required property string taskId
    spacing: 4
    TaskPart { id: part; appModel: AppModel; taskId: chips.taskId }
    Repeater {
        model: part.chips
        Chip {
            required property var modelData
            text: modelData.text
            symbol: modelData.symbol
            tone: modelData.danger ? "danger" : "plain"
            tooltip: modelData.help
        }
    }
}
