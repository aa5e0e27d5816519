/*
 * Hands addresses and files to xdg-open, and asks the file manager over D-Bus to show a file.
 * openFile turns its path into a file URL and goes through openUrl, so one check there covers
 * both. That check, isRunnableFile, tries permission bits, then the suffix, then the MIME type,
 * and stops at the first match.
 */
#include "platform/Workspace.h"

#include "platform/ChildProcesses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

namespace corvella::app {

bool isRunnableFile(const QString& path) {
    const QFileInfo info(path);
    // One executable bit is enough, whether it belongs to the owner, the group or others.
    if (info.permissions() &
        (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ExeUser))
        return true;
    static const QStringList runnableSuffixes = {
        QStringLiteral("desktop"),  QStringLiteral("sh"),         QStringLiteral("bash"),
        QStringLiteral("zsh"),      QStringLiteral("csh"),        QStringLiteral("py"),
        QStringLiteral("pl"),       QStringLiteral("rb"),         QStringLiteral("run"),
        QStringLiteral("bin"),      QStringLiteral("appimage"),   QStringLiteral("jar"),
        QStringLiteral("exe"),      QStringLiteral("msi"),        QStringLiteral("bat"),
        QStringLiteral("cmd"),      QStringLiteral("com"),        QStringLiteral("deb"),
        QStringLiteral("rpm"),      QStringLiteral("flatpakref"), QStringLiteral("snap"),
        QStringLiteral("AppImage"), QStringLiteral("flatpak"),    QStringLiteral("flatpakrepo")};
    // The suffix as the name shows it: a format character (a zero-width space, a soft hyphen, a
    // direction mark) or a filler after "jar" hides no type.
    QString suffix;
    // Walks whole code points, so a character outside the 16-bit range is judged as one. With
    // "a.jar" followed by a zero-width space, the loop drops the space and "jar" is looked up.
    for (char32_t c : info.suffix().toUcs4())
        if (QChar::category(c) != QChar::Other_Format && c != 0x3164 && c != 0xFFA0 && c != 0x115F &&
            c != 0x1160 && !(c >= 0xFE00 && c <= 0xFE0F))
            suffix.append(QString::fromUcs4(&c, 1));
    if (runnableSuffixes.contains(suffix, Qt::CaseInsensitive))
        return true;
    static const QStringList runnableTypes = {QStringLiteral("application/x-executable"),
                                              QStringLiteral("application/x-sharedlib"),
                                              QStringLiteral("application/x-desktop"),
                                              QStringLiteral("application/x-shellscript"),
                                              QStringLiteral("application/x-ms-dos-executable"),
                                              QStringLiteral("text/x-script"),
                                              QStringLiteral("application/x-elf")};
    // Catches files whose suffix says nothing, as Qt may look at the content as well as the name;
    // inherits also accepts types derived from a listed one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString& runnable : runnableTypes)
        if (type.inherits(runnable))
            return true;
    return false;
}

// xdg-open chooses the desktop's application, as QDesktopServices does outside a sandbox; started
// here rather than by Qt so that it inherits none of the application's descriptors.
bool DesktopWorkspace::openUrl(const QUrl& url) {
    // Only file URLs are tested for being runnable; a valid web address goes straight on.
    if (!url.isValid() || (url.isLocalFile() && isRunnableFile(url.toLocalFile())))
        return false;
    // Fully encoded, a space travels as %20, and the address is a single argument.
    return children::launchDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

bool DesktopWorkspace::openFile(const QString& path) {
    return openUrl(QUrl::fromLocalFile(path));
}

bool DesktopWorkspace::reveal(const QString& path) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here.
    m << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the calling thread for up to 3 seconds. A time-out or an absent file manager comes
    // back as an error message, not as a ReplyMessage.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace corvella::app
