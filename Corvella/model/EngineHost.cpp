/*
 * Converts std::string requests to Qt types and passes each one to a callback or to the
 * notifications, workspace, text model or clipboard object. Each of these may be absent, so a
 * method tests its own before use. Web addresses and local files must pass checks here before the
 * workspace is asked to open them; openPath relies on isRunnable for its part. Most bool results
 * reflect what the called object answered, but notifyCode and revealPath return true whatever
 * happened.
 */
#include "model/EngineHost.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QUrl>
#include <memory>

namespace corvella::app {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

EngineHost::EngineHost(Callbacks callbacks, Notifications* notifications, Workspace* workspace,
                       TextModel* textModel, Clipboard* clipboard)
    : callbacks_(std::move(callbacks)), notifications_(notifications), workspace_(workspace),
      textModel_(textModel), clipboard_(clipboard) {}

void EngineHost::emit(std::string event, std::string payload) {
    if (callbacks_.onEvent)
        callbacks_.onEvent(text(event), text(payload));
}

bool EngineHost::notify(std::string title, std::string body) {
    return notifications_ && notifications_->postNow(text(title), text(body));
}

bool EngineHost::notifyCode(std::string locale, std::string title, std::string body, std::string notice) {
    if (callbacks_.onCode)
        callbacks_.onCode(text(locale), text(title), text(body), text(notice));
    return true;
}

bool EngineHost::openUrl(std::string url) {
    // StrictMode makes malformed input an invalid QUrl instead of letting Qt repair it. The host
    // test below also refuses well-formed addresses without a host: "mailto:someone" parses, but
    // its host is empty.
    const QUrl address(text(url), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    // The host test does not settle the scheme: an ftp address with a host gets this far and is
    // refused here.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    return workspace_ && workspace_->openUrl(address);
}

bool EngineHost::isRunnable(const QString& path) {
    const QFileInfo info(path);
    // One execute bit is enough, whoever it applies to. The tests run from cheap to costly: file
    // metadata, then the name, then the MIME lookup, which may read the file's content.
    if (info.permissions() &
        (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ExeUser))
        return true;
    static const QStringList runnableSuffixes = {
        QStringLiteral("desktop"), QStringLiteral("sh"),         QStringLiteral("bash"),
        QStringLiteral("zsh"),     QStringLiteral("csh"),        QStringLiteral("py"),
        QStringLiteral("pl"),      QStringLiteral("rb"),         QStringLiteral("run"),
        QStringLiteral("bin"),     QStringLiteral("appimage"),   QStringLiteral("jar"),
        QStringLiteral("exe"),     QStringLiteral("msi"),        QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("com"),        QStringLiteral("deb"),
        QStringLiteral("rpm"),     QStringLiteral("flatpakref"), QStringLiteral("snap"),
        QStringLiteral("AppImage")};
    // suffix() is the part after the last dot, so "report.pdf.sh" is judged as "sh"; "SETUP.EXE"
    // matches because case is ignored.
    if (runnableSuffixes.contains(info.suffix(), Qt::CaseInsensitive))
        return true;
    static const QStringList runnableTypes = {QStringLiteral("application/x-executable"),
                                              QStringLiteral("application/x-sharedlib"),
                                              QStringLiteral("application/x-desktop"),
                                              QStringLiteral("application/x-shellscript"),
                                              QStringLiteral("application/x-ms-dos-executable"),
                                              QStringLiteral("text/x-script"),
                                              QStringLiteral("application/x-elf")};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // inherits() also accepts types derived from a listed one, so a more specific type is caught
    // through its parent.
    for (const QString& runnable : runnableTypes)
        if (type.inherits(runnable))
            return true;
    return false;
}

bool EngineHost::openPath(std::string path) {
    const QString file = text(path);
    // isFile() is false for a folder or a missing path, so isRunnable is asked about existing
    // files and never about a folder's execute bits.
    if (!QFileInfo(file).isFile() || isRunnable(file))
        return false;
    return workspace_ && workspace_->openFile(file);
}

bool EngineHost::revealPath(std::string path) {
    if (workspace_)
        workspace_->reveal(text(path));
    return true;
}

void EngineHost::focus() {
    if (callbacks_.onFocus)
        callbacks_.onFocus();
}

std::string EngineHost::textAvailability() {
    return textModel_ ? textModel_->availability().toStdString() : std::string("unavailable");
}

ffi::TextReply EngineHost::textGenerate(std::string instructions, std::string prompt) {
    if (!textModel_)
        return {"unavailable", std::nullopt, std::string("unavailable")};
    return textModel_->generate(text(instructions), text(prompt));
}

bool EngineHost::copyText(std::string text) {
    // The parameter hides the helper text(), hence the direct conversion.
    return clipboard_ && clipboard_->copyText(QString::fromStdString(text));
}

} // namespace corvella::app
