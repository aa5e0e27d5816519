/*
 * Looks a setting up in the environment, then in the settings file, and rewrites that file to
 * store one. Reading and writing share the same path and the same rule for matching a key, so a
 * line that settingIfSet would find is one that setSetting replaces. Nothing is cached between
 * calls.
 */
#include "platform/DeliverableSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::app::deliverable {

namespace {

// Empty when neither variable gives an absolute path; callers then treat the file as absent.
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

// "ai.text_program" becomes CORVELLA_AI_TEXT_PROGRAM.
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
        // The first "=" splits the line, so a value may contain more of them: "ai.server = a=b"
        // reads as "a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != name)
            continue;
        found = line.mid(equals + 1).trimmed(); // a later line wins
    }
    return found;
}

bool setSetting(const char* key, const QString& value) {
    // Reading trims each line and ends it at a line break, so such a value would come back
    // changed.
    if (value != value.trimmed() || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    const QString path = configFile();
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return false;
    const QString name = QString::fromLatin1(key);
    QStringList lines;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&old);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const QString trimmed = line.trimmed();
            const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
            // Drops each earlier line of this key. Comments, lines without "=" and other keys are
            // kept as they were, in their order; the new line goes last.
            if (!trimmed.startsWith(QLatin1Char('#')) && equals >= 0 && trimmed.left(equals).trimmed() == name)
                continue;
            lines.append(line);
        }
    }
    lines.append(name + QStringLiteral(" = ") + value);
    // Written beside and renamed over the old file, private from the first byte: the same file holds
    // the AI service's credential.
    const QByteArray target = QFile::encodeName(path);
    // In the same folder, hence on the same file system, so the rename replaces the old file in
    // one step.
    const QByteArray temporary = target + ".new";
    // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link; O_TRUNC clears what
    // an interrupted run left there.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    qsizetype written = 0;
    // write may take only part of the bytes, or be interrupted by a signal before taking any; the
    // loop carries on from what was written.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // The mode given to open applies only to a file it creates, so fchmod sets it for a leftover
    // one too. fsync comes before the rename, so that the new name does not stand for contents not
    // yet on disk.
    const bool ok = written == bytes.size() && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the temporary file is removed and the old settings stay in place.
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace corvella::app::deliverable
