import QtQuick
import Corvella

Placeholder { name: "TaskListView" }
