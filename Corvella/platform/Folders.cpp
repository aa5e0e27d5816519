#include "platform/Folders.h"

#include <QDir>
#include <QStandardPaths>

namespace corvella::app::folders {

namespace {

const QString appFolder = QStringLiteral("com.corvella.app");

std::expected<QString, QString> home() {
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return std::unexpected(QStringLiteral("no home folder is known for this user"));
    return home;
}

// An XDG base directory: the variable when it holds an absolute path (the XDG Base Directory rules
// ignore relative ones), else the default under the home folder.
std::expected<QString, QString> base(const char* variable, const char* fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    auto h = home();
    if (!h)
        return h;
    return *h + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

std::expected<QString, QString> dataDirectory() {
    const QString chosen = qEnvironmentVariable("CORVELLA_DATA_DIR");
    if (!chosen.isEmpty())
        return chosen;
    auto b = base("XDG_DATA_HOME", ".local/share");
    if (!b)
        return b;
    return *b + QLatin1Char('/') + appFolder;
}

std::expected<QString, QString> cacheDirectory() {
    auto b = base("XDG_CACHE_HOME", ".cache");
    if (!b)
        return b;
    return *b + QLatin1Char('/') + appFolder;
}

std::expected<QString, QString> downloadsDirectory() {
    const QString found = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!found.isEmpty())
        return found;
    auto h = home();
    if (!h)
        return h;
    return *h + QStringLiteral("/Downloads");
}

} // namespace corvella::app::folders
