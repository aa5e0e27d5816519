import QtQuick
import Corvella

Placeholder { name: "MultiSelectionView"; property var subjects: []; detail: subjects.join(" · ") }
