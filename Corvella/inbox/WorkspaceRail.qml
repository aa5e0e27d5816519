import QtQuick
import Corvella

Placeholder { name: "WorkspaceRail" }
