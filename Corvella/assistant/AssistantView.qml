import QtQuick
import Corvella

Placeholder { name: "AssistantView" }
