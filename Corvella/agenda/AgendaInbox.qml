import QtQuick
import Corvella

Placeholder { name: "AgendaInbox" }
