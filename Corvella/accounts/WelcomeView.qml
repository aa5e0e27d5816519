import QtQuick
import Corvella

Placeholder { name: "WelcomeView"; detail: "Conecte sua primeira conta" }
