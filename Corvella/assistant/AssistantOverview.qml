import QtQuick
import Corvella

Placeholder { name: "AssistantOverview" }
