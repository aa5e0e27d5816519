import QtQuick
import Corvella

Placeholder { name: "AreaSidebar" }
