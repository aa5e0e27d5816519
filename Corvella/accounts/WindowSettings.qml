import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The window tab: what closing the window does, the tray icon, and opening at login.
ScrollView {
    id: pane
    objectName: "windowSettings"
    // Switches and fields follow the appearance as it changes.
    palette.windowText: Appearance.text
    palette.text: Appearance.text
    // The login item (the shell's): `setOpenAtLogin(bool)` and `openAtLogin()`.
    property QtObject loginItem: null
    contentWidth: availableWidth
    onVisibleChanged: if (visible) login.refresh()

    WindowSettingsState {
        id: login
        objectName: "loginState"
        loginItem: pane.loginItem
    }

    ColumnLayout {
        width: pane.availableWidth - 40
        x: 20
        spacing: 14
        Item { implicitHeight: 6 }
        FormSection {
            footer: keep.value ? "Sincronização, avisos e rotinas seguem com a janela fechada."
                               : "Com o app encerrado, nada é sincronizado nem enviado até abrir de novo."
            SettingChoice {
                id: keep
                objectName: "keepRunning"
                title: "Ao fechar a janela"
                key: "keepRunning"
                fallback: true
                options: [{ label: "Continuar na bandeja do sistema", value: true },
                          { label: "Encerrar o Corvella", value: false }]
            }
        }
        FormSection {
            footer: "O ícone mostra quantas conversas de Sua vez estão sem ler. Abra o painel para consultar Sua vez, Vez deles e o assistente. Sem ele, o Corvella segue pelo lançador."
            SettingSwitch {
                objectName: "menuBar"
                text: "Mostrar o ícone na bandeja do sistema"
                key: "menuBar"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            FormSection {
                Switch {
                    objectName: "openAtLogin"
                    text: "Abrir ao iniciar o computador"
                    checked: login.autostart
                    onToggled: {
                        login.request(checked)
                        checked = Qt.binding(() => login.autostart)
                    }
                }
            }
            Label {
                objectName: "loginFooter"
                Layout.leftMargin: 6
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: login.failed ? Theme.red : Appearance.secondary
                text: login.failed ? "O sistema não deixou mudar isso agora. Confira os aplicativos de início automático da área de trabalho."
                                   : "Abre já escondido, para rotinas e avisos começarem sem você abrir o app."
            }
        }
    }
}
