#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>

namespace corvella::app {

bool GuiClipboard::copyText(const QString& value) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    auto copy = [value] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        // Emptied first, so that a write that does not take leaves no older text to read back.
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(value, QClipboard::Clipboard);
        return clipboard->text(QClipboard::Clipboard) == value;
    };
    if (QThread::currentThread() == app->thread())
        return copy();
    // Shared, so a copy that runs after the wait gave up writes into memory that still exists.
    struct Outcome {
        QSemaphore done;
        std::atomic<bool> copied{false};
    };
    auto outcome = std::make_shared<Outcome>();
    QMetaObject::invokeMethod(
        app,
        [outcome, copy] {
            outcome->copied = copy();
            outcome->done.release();
        },
        Qt::QueuedConnection);
    return outcome->done.tryAcquire(1, kCopyWaitMs) && outcome->copied;
}

} // namespace corvella::app
