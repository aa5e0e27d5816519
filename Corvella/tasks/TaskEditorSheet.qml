import QtQuick
import Corvella

PlaceholderSheet { name: "TaskEditorSheet" }
