import QtQuick
import Corvella

PlaceholderSheet { name: "BillEditSheet" }
