/*
 * Uses a session bus name as the lock for a data folder. claim() takes the name and exports this
 * object; when it returns false, reopenRunning() calls Reopen on the holder, where it becomes the
 * reopenRequested signal.
 */
#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace corvella::app {

namespace {
constexpr const char* objectPath = "/com/corvella/app/Instance";
// Must equal the D-Bus Interface class info in the header, or the call finds no Reopen.
constexpr const char* interfaceName = "com.corvella.app.Instance";
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), service_(serviceName(dataFolder)) {}

QString SingleInstance::serviceName(const QString& dataFolder) {
    // Bus name elements may not begin with a digit, hence the letter before the digest.
    const QByteArray digest =
        QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("com.corvella.app.Instance.d") + QString::fromLatin1(digest);
}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    if (!bus.registerService(service_))
        return false;
    bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportScriptableSlots);
    return true;
}

bool SingleInstance::reopenRunning() const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service_, QLatin1String(objectPath), QLatin1String(interfaceName), QStringLiteral("Reopen"));
    // Blocks for up to five seconds; an error reply or a timeout gives false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Reopen() {
    Q_EMIT reopenRequested();
}

} // namespace corvella::app
