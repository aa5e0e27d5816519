import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella

// The IMAP and SMTP servers of any other provider. Ports take whole numbers from 0 to 65535 shown
// without grouping; choosing the protection also sets its usual port.
FormSection {
    id: servers
    required property var form
    header: "Servidores"

    FormRow {
        title: "IMAP"
        titleWidth: 60
        TextField {
            objectName: "imapHost"
            Layout.fillWidth: true
            text: servers.form.imapHost
            placeholderText: "imap.exemplo.com.br"
            Accessible.name: "IMAP"
            onTextEdited: servers.form.imapHost = text
        }
        TextField {
            objectName: "imapPort"
            Layout.preferredWidth: 70
            text: ConnectParts.portText(servers.form.imapPort)
            validator: IntValidator { bottom: 0; top: 65535 }
            Accessible.name: "Porta"
            onTextEdited: {
                const port = ConnectParts.readPort(text)
                if (port >= 0)
                    servers.form.imapPort = port
            }
        }
    }
    FormRow {
        title: "SMTP"
        titleWidth: 60
        TextField {
            objectName: "smtpHost"
            Layout.fillWidth: true
            text: servers.form.smtpHost
            placeholderText: "smtp.exemplo.com.br"
            Accessible.name: "SMTP"
            onTextEdited: servers.form.smtpHost = text
        }
        TextField {
            objectName: "smtpPort"
            Layout.preferredWidth: 70
            text: ConnectParts.portText(servers.form.smtpPort)
            validator: IntValidator { bottom: 0; top: 65535 }
            Accessible.name: "Porta"
            onTextEdited: {
                const port = ConnectParts.readPort(text)
                if (port >= 0)
                    servers.form.smtpPort = port
            }
        }
    }
    FormRow {
        title: "Envio protegido por"
        titleWidth: 160
        ComboBox {
            objectName: "smtpSecurity"
            Layout.fillWidth: true
            textRole: "text"
            valueRole: "value"
            model: [{ text: "TLS", value: "tls" }, { text: "STARTTLS", value: "starttls" }]
            currentIndex: servers.form.smtpSecurity === "tls" ? 0 : 1
            onActivated: servers.form.chooseSecurity(currentValue)
        }
    }
}
