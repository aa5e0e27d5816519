import QtQuick
import Corvella

Placeholder { name: "ConversationDetail"; property string subject; detail: subject }
