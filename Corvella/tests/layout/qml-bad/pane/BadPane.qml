import QtQuick

// A delegate that reads a name its file does not declare, and a property its type does not have:
// both resolve, or fail, only when the view is made.
Item {
    id: pane
    property var st
    Repeater {
        model: 2
        delegate: Text {
            text: st.title
            notAProperty: 3
        }
    }
}
