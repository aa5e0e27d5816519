// The launcher badge, what an activation does, and copying a sign-in code.

#include "model/AppModel.h"
#include "model/mail/OlderInbox.h"
#include "model/session/Commands.h"
#include "platform/Badge.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivator.h"

#include <QPointer>

namespace corvella::app {

namespace {
constexpr qint64 nudgeIntervalMs = 30'000;
} // namespace

void AppModel::updateDockBadge() {
    const bool shown = !platform_.defaults || platform_.defaults->flag(QStringLiteral("dock.badge"), true);
    const QDateTime now = platform_.clock->now();
    // The inbox beyond the conversations held counts as well: the snapshot counts it.
    qint64 unread = olderInbox(snapshot_).unread;
    for (const auto& conversation : conversations_)
        if (conversation.isInInbox(now))
            unread += conversation.unread;
    QString label;
    if (shown && unread > 0)
        label = unread >= 1000 ? QStringLiteral("999+") : QString::number(unread);
    if (platform_.badge)
        platform_.badge->setLabel(label);
}

void AppModel::didBecomeActive() {
    QPointer<AppModel> self(this);
    // 1. Every activation.
    runOn(this, [self] { self->refreshTextStatus(); });
    // 2.
    if (!client_)
        return;
    // 3. Strictly more than 30 s since the last nudge; the first activation always qualifies.
    const QDateTime now = platform_.clock->now();
    if (lastNudge_.isValid() && lastNudge_.msecsTo(now) <= nudgeIntervalMs)
        return;
    // 4. Recorded before the command: a nudge that fails still holds the next one back.
    lastNudge_ = now;
    // 5.
    client_->call(command::gmail_nudge(), {}, this, [](CallResult) {});
    // 6.
    runOn(this, [self] { self->refreshRemoteDrafts(); });
}

void AppModel::copyCode(std::shared_ptr<ffi::Engine> engine, const QString& notice) {
    QPointer<AppModel> self(this);
    copyCode(std::move(engine), notice, [self](bool copied) {
        if (!copied && self)
            self->setNotice(
                Notice{QStringLiteral("Não foi possível copiar o código. Abra a mensagem e tente novamente."),
                       true});
    });
}

void AppModel::copyCode(std::shared_ptr<ffi::Engine> engine, const QString& notice,
                        std::function<void(bool)> done) {
    if (!engine) {
        done(false);
        return;
    }
    QPointer<AppModel> self(this);
    // The engine writes the clipboard through the host, which waits for the main thread: never here.
    ffi::postToPool(
        [self, engine = std::move(engine), notice = notice.toStdString(), done = std::move(done)] {
            const bool copied = engine->copyCodeFromNotice(notice);
            runOn(self, [done, copied] { done(copied); });
        });
}

void AppModel::showMainWindow() {
    if (platform_.windows && platform_.windows->raiseMainWindow())
        return;
    if (windowOpener)
        windowOpener();
}

} // namespace corvella::app
