// A stand-in org.freedesktop.Notifications server on the session bus, for tests: no notification
// daemon runs without a display. Each Notify call is written to a file as one JSON line.
//   fake_notification_server LOG [CAPABILITY,...]

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

// Answers the notification calls of a desktop program from the session bus and keeps a record a
// test can read. The class info binds the exported slots to the interface name callers use.
// Capabilities are fixed at construction; the only state that changes between calls is the id
// counter.
class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    Server(QString log, QStringList capabilities)
        : log_(std::move(log)), capabilities_(std::move(capabilities)) {}

public slots:
    QStringList GetCapabilities() { return capabilities_; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int timeout) {
        // Opened and closed within each call, so the line is in the file before the caller
        // receives its reply.
        QFile file(log_);
        file.open(QIODevice::Append);
        const QJsonObject line{{"app", app},         {"replaces", int(replaces)},
                               {"icon", icon},       {"summary", summary},
                               {"body", body},       {"actions", QJsonArray::fromStringList(actions)},
                               {"timeout", timeout}, {"id", int(next_)}};
        // Compact JSON escapes line breaks inside a body, so one call stays one line.
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
        // A replacement keeps its id and uses up no number: new, replacing 1, new returns 1, 1, 2.
        return replaces ? replaces : next_++;
    }
    void CloseNotification(uint) {}
    // D-Bus sends the return value first, then the reference parameters in order: "fake",
    // "corvella-tests", "1", "1.2".
    QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
        vendor = "corvella-tests";
        version = "1";
        spec = "1.2";
        return "fake";
    }

private:
    QString log_;
    QStringList capabilities_;
    uint next_ = 1;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Server server(QString::fromLocal8Bit(argv[1]),
                  argc > 2 ? QString::fromLocal8Bit(argv[2]).split(',', Qt::SkipEmptyParts) : QStringList());
    auto bus = QDBusConnection::sessionBus();
    // The object goes up before the name, so whoever sees the name appear finds it answering. A
    // name already owned ends the program with 1.
    if (!bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.Notifications"))
        return 1;
    return app.exec();
}

#include "FakeNotificationServer.moc"
