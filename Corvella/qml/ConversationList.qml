import QtQuick
import Corvella

Placeholder { name: "ConversationList" }
