import QtQuick
import Corvella

Placeholder { name: "ConversationList"; detail: AppModel.conversationCount + " conversas" }
