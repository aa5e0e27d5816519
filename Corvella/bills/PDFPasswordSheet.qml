import QtQuick
import Corvella

PlaceholderSheet { name: "PDFPasswordSheet" }
