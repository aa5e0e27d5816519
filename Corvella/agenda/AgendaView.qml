import QtQuick
import Corvella

Placeholder { name: "AgendaView" }
