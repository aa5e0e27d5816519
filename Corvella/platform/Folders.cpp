#include "platform/Folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::expected<QString, QString> configDirectory() {
    auto b = base("XDG_CONFIG_HOME", ".config");
    if (!b)
        return b;
    return *b + QLatin1Char('/') + appFolder;
}

namespace {

// `root` and everything under it lose their group and other bits; symbolic links are neither
// changed nor followed (lchmod does not exist on Linux; a link's own mode means nothing). Another
// user's file keeps its mode: a second name of it planted here makes it no file of this user's
// (the engine refuses to start on it), and only root could change it anyway.
void restrictTree(const QString& root) {
    std::vector<QByteArray> paths{QFile::encodeName(root)};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.push_back(QFile::encodeName(it.next()));
    for (const QByteArray& path : paths) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::geteuid() ||
            (info.st_mode & 077) == 0)
            continue;
        (void)::chmod(path.constData(), info.st_mode & 07700);
    }
}

} // namespace

void keepFilesPrivate() {
    ::umask(077);
    for (const auto& folder : {configDirectory(), cacheDirectory(), dataDirectory()})
        if (folder && QFileInfo(*folder).isDir())
            restrictTree(*folder);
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

QString helperDirectory(const QString& applicationDir) {
    if (applicationDir.isEmpty())
        return applicationDir;
    const QString installed = QDir::cleanPath(applicationDir + QStringLiteral("/../libexec/corvella"));
    return QFileInfo(installed).isDir() ? installed : applicationDir;
}

} // namespace corvella::app::folders
