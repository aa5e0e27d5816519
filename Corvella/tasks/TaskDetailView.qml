import QtQuick
import Corvella

Placeholder { name: "TaskDetailView" }
