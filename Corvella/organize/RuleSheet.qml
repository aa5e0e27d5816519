import QtQuick
import Corvella

PlaceholderSheet { name: "RuleSheet" }
