import QtQuick
import Corvella

Placeholder { name: "SubscriptionListView" }
