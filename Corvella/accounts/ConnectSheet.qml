import QtQuick
import Corvella

PlaceholderSheet { name: "ConnectSheet" }
