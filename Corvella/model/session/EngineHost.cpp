/*
 * Forwards the engine's requests to the application's callbacks and platform objects, turning
 * std::string arguments into QString on the way. Each forwarding method holds detaching_ shared
 * across both the test of detached_ and the forwarded call, so engine threads do not shut each
 * other out and nothing they use can be let go in between. detach() takes the same lock
 * exclusively and sets the flag, after which each method gives its fallback answer.
 */
#include "model/session/EngineHost.h"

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

// The exclusive lock comes only when no forwarded call holds the shared one. A callback or
// platform object must therefore not call this on the engine's thread: it would wait for the lock
// its own caller holds.
void EngineHost::detach() {
    std::unique_lock lock(detaching_);
    detached_ = true;
}

void EngineHost::emit(std::string event, std::string payload) {
    std::shared_lock lock(detaching_);
    if (!detached_ && callbacks_.onEvent)
        callbacks_.onEvent(text(event), text(payload));
}

bool EngineHost::notify(std::string title, std::string body) {
    std::shared_lock lock(detaching_);
    return !detached_ && notifications_ && notifications_->postNow(text(title), text(body));
}

bool EngineHost::notifyCode(std::string locale, std::string title, std::string body, std::string notice) {
    std::shared_lock lock(detaching_);
    if (!detached_ && callbacks_.onCode)
        callbacks_.onCode(text(locale), text(title), text(body), text(notice));
    return true;
}

bool EngineHost::openUrl(std::string url) {
    const QUrl address(text(url), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    std::shared_lock lock(detaching_);
    return !detached_ && workspace_ && workspace_->openUrl(address);
}

bool EngineHost::isRunnable(const QString& path) {
    return isRunnableFile(path);
}

// A missing path or a directory is refused as well, since isFile() is false for both.
bool EngineHost::openPath(std::string path) {
    const QString file = text(path);
    if (!QFileInfo(file).isFile() || isRunnable(file))
        return false;
    std::shared_lock lock(detaching_);
    return !detached_ && workspace_ && workspace_->openFile(file);
}

bool EngineHost::revealPath(std::string path) {
    std::shared_lock lock(detaching_);
    if (!detached_ && workspace_)
        workspace_->reveal(text(path));
    return true;
}

void EngineHost::focus() {
    std::shared_lock lock(detaching_);
    if (!detached_ && callbacks_.onFocus)
        callbacks_.onFocus();
}

std::string EngineHost::textAvailability() {
    std::shared_lock lock(detaching_);
    return !detached_ && textModel_ ? textModel_->availability().toStdString() : std::string("unavailable");
}

ffi::TextReply EngineHost::textGenerate(std::string instructions, std::string prompt) {
    std::shared_lock lock(detaching_);
    if (detached_ || !textModel_)
        return {"unavailable", std::nullopt, std::string("unavailable")};
    return textModel_->generate(text(instructions), text(prompt));
}

bool EngineHost::copyText(std::string text) {
    std::shared_lock lock(detaching_);
    return !detached_ && clipboard_ && clipboard_->copyText(QString::fromStdString(text));
}

} // namespace corvella::app
