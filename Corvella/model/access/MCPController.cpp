/*
 * Keeps the working copy of the MCP sharing choices, saves changes to them, and starts or stops
 * the bridge to match. Bridge threads enter through MCPNativeReader, which queues each request to
 * the main thread and blocks until the answer or a timeout. The controller's own state is touched
 * only on the main thread; the two sides share just a locked reply box and a semaphore. Stored
 * choices have to be adopted before anything is saved, which attach and both switches see to.
 */
#include "model/access/MCPController.h"

#include "model/access/MCPAnswers.h"
#include "platform/Clock.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <algorithm>

namespace corvella::app {

namespace {

// Carries one answer from the main thread to the waiting bridge thread.
struct ReplyBox {
    // Guards text, because the main thread may still write an answer while the bridge thread is
    // giving up.
    QMutex lock;
    QString text = QStringLiteral("{}");
};

// The reader that the engine's bridge calls on its connection threads. Each call posts the request
// to the main thread and waits for its answer; a late answer is stored in a box nobody reads.
class MCPNativeReader final : public ffi::McpReader {
public:
    MCPNativeReader(QPointer<MCPController> controller, int waitMs)
        : controller_(controller), waitMs_(waitMs) {}

    std::string read(std::string request) override {
        auto* app = QCoreApplication::instance();
        // Waiting here on the main thread would wait for itself.
        Q_ASSERT(app && QThread::currentThread() != app->thread());
        if (!app || QThread::currentThread() == app->thread())
            return mcp::errorResult(mcp::unavailableText).toStdString();
        // Box and semaphore are shared with the queued call, so they outlive this function when
        // the wait times out and the answer comes later.
        auto box = std::make_shared<ReplyBox>();
        auto signal = std::make_shared<QSemaphore>(0);
        const QByteArray text = QByteArray::fromStdString(request);
        // Queued on the application object, the call runs on the main thread. The controller
        // pointer is tested there and not here, since the controller may go away while the request
        // is in the queue.
        QMetaObject::invokeMethod(
            app,
            [controller = controller_, text, box, signal] {
                auto store = [box, signal](const QString& answer) {
                    {
                        QMutexLocker locker(&box->lock);
                        box->text = answer;
                    }
                    // Released after the lock's scope has closed, so the woken thread does not run
                    // into a lock that is still held.
                    signal->release();
                };
                if (!controller)
                    return store(mcp::errorResult(mcp::unavailableText));
                controller->read(text, store);
            },
            Qt::QueuedConnection);
        // A timeout only ends the wait; the request itself is not cancelled.
        if (!signal->tryAcquire(1, waitMs_))
            return mcp::timedOutAnswer.toStdString();
        QMutexLocker locker(&box->lock);
        return box->text.toStdString();
    }

private:
    QPointer<MCPController> controller_;
    int waitMs_;
};

} // namespace

MCPController::MCPController(UserDefaults* defaults, Clock* clock, QObject* parent)
    : QObject(parent), clock_(clock), access_(defaults) {}

MCPController::~MCPController() {
    if (bridge_)
        bridge_->stop();
}

void MCPController::adoptStoredChoices() {
    if (adopted_)
        return;
    // Set before any signal goes out, so a slot that calls setEnabled or setSharing does not start
    // the adoption again.
    adopted_ = true;
    if (enabled_ != access_.enabled()) {
        enabled_ = access_.enabled();
        Q_EMIT enabledChanged();
    }
    setSelected(access_.accounts());
}

void MCPController::attach(MCPModel* model) {
    model_ = model;
    alive_ = model ? model->lifetime() : nullptr;
    // The order matters: pruning works on the adopted selection, and the bridge starts only if the
    // adopted switch is on.
    adoptStoredChoices();
    accountsChanged();
    restartBridge();
}

void MCPController::accountsChanged() {
    // Without a model the account list is unknown, which must not be taken as every account being
    // gone.
    if (!model())
        return;
    QSet<QString> kept;
    const QSet<QString> present = currentAccountIds();
    for (const auto& id : selected_)
        if (present.contains(id))
            kept.insert(id);
    // With a and b shared and b and c present, only b is kept; c is not added. When nothing went,
    // returning here avoids a save, whose new generation would tell reads under way that the
    // choices had changed.
    if (kept == selected_)
        return;
    setLastReadAt(std::nullopt);
    setSelected(kept);
    access_.save(enabled_, selected_);
}

void MCPController::setEnabled(bool enabled) {
    adoptStoredChoices();
    setLastReadAt(std::nullopt);
    access_.save(enabled, selected_);
    if (enabled_ != enabled) {
        enabled_ = enabled;
        Q_EMIT enabledChanged();
    }
    // Runs even when the value is the same, so setting true again retries a failed start.
    restartBridge();
}

// Needs no bridge restart: the save changes the generation, and the sharing is checked per read.
void MCPController::setSharing(const QString& accountId, bool on) {
    adoptStoredChoices();
    setLastReadAt(std::nullopt);
    QSet<QString> next = selected_;
    if (on)
        next.insert(accountId);
    else
        next.remove(accountId);
    setSelected(next);
    access_.save(enabled_, selected_);
}

void MCPController::restartBridge() {
    if (bridge_) {
        bridge_->stop();
        bridge_.reset();
    }
    // Both flags are cleared first, so with access off neither running nor failed remains from
    // before.
    setRunning(false);
    setFailed(false);
    if (!enabled_)
        return;
    auto started = ffi::McpBridge::start(bridgeFolder().toStdString(), makeReader());
    if (started) {
        bridge_ = *started;
        setRunning(true);
    } else {
        setFailed(true); // the cause is not kept; switching off and on again is the retry
    }
}

std::shared_ptr<ffi::McpReader> MCPController::makeReader() {
    // The reader holds the controller weakly and copies the wait, so a later setReaderWait affects
    // only readers made after it.
    return std::make_shared<MCPNativeReader>(QPointer<MCPController>(this), readerWaitMs_);
}

QString MCPController::bridgeFolder() const {
    const auto data = folders::dataDirectory();
    return (data ? *data : QString()) + QStringLiteral("/mcp");
}

QString MCPController::socketPath() const {
    return bridgeFolder() + QStringLiteral("/bridge.sock");
}

QString MCPController::serverPath() const {
    // The build writes corvella-mcp beside corvella.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvella-mcp");
}

QString MCPController::configuration(MCPLocalClient client) const {
    return app::configuration(client, serverPath(), socketPath());
}

QString MCPController::configurationFor(const QString& clientRawValue) const {
    // An unknown client name gets the general set-up text instead of an error.
    return configuration(mcpLocalClient(clientRawValue).value_or(MCPLocalClient::other));
}

QStringList MCPController::selectedList() const {
    // QSet has no fixed order; sorting keeps the list from changing between calls.
    QStringList list(selected_.begin(), selected_.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Like the setters below, it stores first and signals only on a real change, so slots read the new
// value.
void MCPController::setSelected(QSet<QString> selected) {
    if (selected_ == selected)
        return;
    selected_ = std::move(selected);
    Q_EMIT selectedChanged();
}

void MCPController::setRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    Q_EMIT runningChanged();
}

void MCPController::setFailed(bool failed) {
    if (failed_ == failed)
        return;
    failed_ = failed;
    Q_EMIT failedChanged();
}

void MCPController::setLastReadAt(std::optional<QDateTime> at) {
    if (lastReadAt_ == at)
        return;
    lastReadAt_ = std::move(at);
    Q_EMIT lastReadAtChanged();
}

QDateTime MCPController::now() const {
    return clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
}

} // namespace corvella::app
