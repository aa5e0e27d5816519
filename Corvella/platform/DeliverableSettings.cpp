#include "platform/DeliverableSettings.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace corvella::app::deliverable {

namespace {

QString configFile() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules ignore a relative path.
    if (config.startsWith(QLatin1Char('/')))
        return config + QStringLiteral("/com.corvella.app/settings.conf");
    const QString home = qEnvironmentVariable("HOME");
    if (!home.startsWith(QLatin1Char('/')))
        return {};
    return home + QStringLiteral("/.config/com.corvella.app/settings.conf");
}

} // namespace

QString variableName(const QString& key) {
    QString name = QStringLiteral("CORVELLA_") + key.toUpper();
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

QString setting(const char* key) {
    return settingIfSet(key).value_or(QString());
}

std::optional<QString> settingIfSet(const char* key) {
    const QString name = QString::fromLatin1(key);
    const QByteArray variable = variableName(name).toLatin1();
    if (qEnvironmentVariableIsSet(variable.constData()))
        return qEnvironmentVariable(variable.constData());
    const QString path = configFile();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    std::optional<QString> found;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != name)
            continue;
        found = line.mid(equals + 1).trimmed(); // a later line wins
    }
    return found;
}

} // namespace corvella::app::deliverable
