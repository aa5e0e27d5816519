import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The whole window when the local data cannot be opened: what went wrong, where the data lies, and
// a way out. It offers no repair: nothing on disk changes from here.
ContentUnavailable {
    id: failure
    property string kind: AppModel.problemKind
    property string problemText: AppModel.problemText
    readonly property var problems: ({
        busy: { title: "O Corvella já está aberto", symbol: "macwindow.on.rectangle",
                line: "Outra janela do Corvella (por exemplo, a versão anterior do app) já está usando os dados deste computador. Feche a outra e abra esta de novo. Nada foi alterado." },
        futureData: { title: "Estes dados são de uma versão mais nova", symbol: "arrow.up.circle",
                      line: "Os dados do Corvella neste computador foram gravados por uma versão mais nova do app. Atualize o Corvella para abri-los. Nada foi alterado." },
        other: { title: "Não deu para abrir os dados do Corvella", symbol: "exclamationmark.triangle",
                 line: "Algo impediu a leitura dos dados neste computador. Nada foi apagado. (" }
    })
    readonly property var problem: problems[kind] || problems.other
    title: problem.title
    symbol: problem.symbol
    description: [
        Label {
            objectName: "failureLine"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Appearance.text
            text: failure.kind === "busy" || failure.kind === "futureData" ? failure.problem.line
                                                                           : failure.problem.line + failure.problemText + ")"
        },
        TextEdit {
            objectName: "failureFolder"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            readOnly: true
            selectByMouse: true
            textFormat: Text.PlainText
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 12
            color: Appearance.secondary
            text: "Os dados continuam em: " + AppModel.dataFolder
        }
    ]
    actions: [
        Button {
            id: quitButton
            objectName: "quitButton"
            Component.onCompleted: forceActiveFocus()
            text: "Sair do Corvella"
            highlighted: true
            // The default button: Return quits.
            focus: true
            Keys.onReturnPressed: Shell.requestQuit()
            Keys.onEnterPressed: Shell.requestQuit()
            onClicked: Shell.requestQuit()
        }
    ]
}
