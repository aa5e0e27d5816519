/*
 * Finds, writes and removes the autostart entry of the current user. setOpenAtLogin() answers from
 * the disk after the attempt, not from the result of each step, so a caller sees the state that
 * really holds.
 */
#include "shell/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvella::app {

QString autostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Covers a variable that is set but empty as well as an unset one.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/corvella.desktop");
}

namespace {
// Exec values quote arguments with double quotes and escape ", `, $ and \ inside them.
QString quotedExec(const QString& program) {
    QString escaped;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}
} // namespace

bool setOpenAtLogin(bool open, const QString& program) {
    const QString path = autostartEntryPath();
    if (!open) {
        QFile::remove(path);
        // A removal that failed answers true, as the entry is still there.
        return QFileInfo::exists(path);
    }
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvella\n"
                                             "Icon=corvella\nExec=%1 --login-item\n"
                                             "X-GNOME-Autostart-enabled=true\n")
                                  .arg(quotedExec(program));
        file.write(entry.toUtf8());
        // The entry takes its place only here, so a half-written one never does.
        file.commit();
    }
    return QFileInfo::exists(path);
}

} // namespace corvella::app
