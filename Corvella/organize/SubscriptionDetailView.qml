import QtQuick
import Corvella

Placeholder { name: "SubscriptionDetailView" }
