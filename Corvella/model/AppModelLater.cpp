// Snoozes and follow-ups, the notifications kept for their times, the one wake-up that rebuilds the
// conversations when the earliest time has come, and the pruning of stale your-turn reminders.

#include "model/AppModel.h"
#include "model/mail/LaterChoices.h"
#include "model/session/Commands.h"
#include "model/session/EngineDates.h"
#include "model/turns/MailNotifier.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"

#include <QPointer>
#include <QTimer>

namespace corvella::app {

namespace {

const QString snoozeFailed = QStringLiteral("Não foi possível adiar a conversa. Tente de novo.");
// `scheduleLaterNotices` treats every pending request with this prefix as its own and removes
// those it no longer wants. The ids built in `laterNoticesFor` must therefore start with it, and
// no other kind of notification may.
const QString laterPrefix = QStringLiteral("later.");
const QString reminderPrefix = QStringLiteral("your-turn.reminder.");

// Gives the part of a notice's id that stands for its time. Plain division rounds towards zero, so
// moments before 1970 need the other branch: 1500 ms gives 1, -1500 ms gives -(2499 / 1000) = -2,
// and -1000 ms gives exactly -1.
QString seconds(const QDateTime& moment) {
    // Whole seconds since 1970, the fraction cut off (towards the past).
    const qint64 ms = moment.toMSecsSinceEpoch();
    return QString::number(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

} // namespace

// The common path of snoozes and follow-ups: sends a command whose reply is a snapshot, applies
// it, or shows `failure` as a notice. Without a client `done(false)` runs at once and no notice
// appears.
void AppModel::sendSnapshotCommand(const QString& command, const QJsonObject& arguments,
                                   const QString& failure, std::function<void(bool)> done) {
    if (!client_) {
        if (done)
            done(false);
        return;
    }
    QPointer<AppModel> self(this);
    // The work is split in two: the first function decodes and prepares from the reply and the
    // captured basis alone, without touching the model; the second changes the model. Keep model
    // access out of the first.
    client_->call<std::optional<PreparedSnapshot>>(
        command, arguments, this,
        [basis = assemblyBasis()](const CallResult& reply) -> std::optional<PreparedSnapshot> {
            if (!reply)
                return std::nullopt;
            auto decoded = decodeSnapshot(*reply, basis->reuse.get());
            if (!decoded)
                return std::nullopt;
            return prepareSnapshot(std::move(*decoded), *basis);
        },
        [self, failure, done](std::optional<PreparedSnapshot> snapshot) {
            // An empty optional stands for a failed reply as well as for a snapshot that couldn't
            // be decoded; the user sees the same text for both.
            if (snapshot)
                self->apply(std::move(*snapshot));
            else
                self->setNotice(Notice{failure, true});
            // After the apply or the notice, so that `done` sees the model as the reply left it.
            if (done)
                done(snapshot.has_value());
        });
}

// Snoozes a conversation and, once the engine has accepted it, offers an undo for seven seconds.
// One without messages has no anchor and one shown from a folder isn't snoozed; both just run
// `then`.
void AppModel::snooze(const Conversation& conversation, const QDateTime& until, std::function<void()> then) {
    if (conversation.messages.empty() || conversation.folder) {
        if (then)
            then();
        return;
    }
    const QString anchor = conversation.messages.back().id;
    // Kept from before the change, since the applied snapshot replaces it. If a conversation
    // snoozed until 9:00 is moved to 18:00, the undo sends 9:00 again; if it wasn't snoozed, this
    // is empty and the undo clears the snooze.
    const std::optional<QDateTime> previous = conversation.snoozedUntil;
    QPointer<AppModel> self(this);
    setSnooze(conversation, anchor, until, [self, conversation, anchor, until, previous, then](bool ok) {
        if (ok && self) {
            UndoAction action;
            action.text = QStringLiteral("Adiada até ") +
                          LaterChoices::label(until, self->platform_.clock->now()) + QLatin1Char('.');
            action.seconds = 7;
            QPointer<AppModel> weak = self;
            // The undo sends the anchor of the original snooze, not the last message at the time
            // it is used, so mail arriving in between doesn't shift it. The conversation is
            // captured by value because the caller's reference may be gone by then.
            action.run = [weak, conversation, anchor, previous] {
                runOn(weak, [weak, conversation, anchor, previous] {
                    if (weak)
                        weak->setSnooze(conversation, anchor, previous);
                });
            };
            self->setUndo(std::move(action));
        }
        // Runs after a failure too; the notice has already been shown by `sendSnapshotCommand`.
        if (then)
            then();
    });
}

// Clearing is a snooze with no time. Unlike `snooze`, it also goes out for a conversation without
// messages or one shown from a folder, and offers no undo.
void AppModel::unsnooze(const Conversation& conversation, std::function<void()> then) {
    const QString anchor = conversation.messages.empty() ? QString() : conversation.messages.back().id;
    setSnooze(conversation, anchor, std::nullopt, [then](bool) {
        if (then)
            then();
    });
}

// The one place that builds the snooze command, for setting, clearing and undoing. An empty
// `until` is sent as a JSON null under the same key, which is what clears the snooze.
void AppModel::setSnooze(const Conversation& conversation, const QString& anchor,
                         std::optional<QDateTime> until, std::function<void(bool)> done) {
    sendSnapshotCommand(
        command::mail_snooze(),
        {{QStringLiteral("accountId"), conversation.accountId},
         {QStringLiteral("threadId"), conversation.threadId},
         {QStringLiteral("anchor"), anchor},
         {QStringLiteral("until"), until ? QJsonValue(isoInstantText(*until)) : QJsonValue()}},
        snoozeFailed, std::move(done));
}

// Sets a reminder on the conversation's last message. It applies only while the conversation is
// waiting at this moment; otherwise nothing is sent and `then` runs straight away.
void AppModel::setFollowup(const Conversation& conversation, const QDateTime& dueAt,
                           std::function<void()> then) {
    if (!conversation.isWaiting(platform_.clock->now()) || conversation.messages.empty() || !client_) {
        if (then)
            then();
        return;
    }
    sendSnapshotCommand(
        command::mail_followup_set(),
        {{QStringLiteral("accountId"), conversation.accountId},
         {QStringLiteral("threadId"), conversation.threadId},
         {QStringLiteral("messageId"), conversation.messages.back().id},
         {QStringLiteral("dueAt"), isoInstantText(dueAt)}},
        QStringLiteral(
            "Não foi possível salvar o lembrete. Confira se o envio foi confirmado e se a conversa já "
            "recebeu outra mensagem."),
        [then](bool) {
            if (then)
                then();
        });
}

// Names the message the reminder is held under, from `followupMessageId`, rather than the last
// one: the two differ once another message has joined the conversation.
void AppModel::clearFollowup(const Conversation& conversation, std::function<void()> then) {
    if (!client_ || !conversation.followupMessageId) {
        if (then)
            then();
        return;
    }
    sendSnapshotCommand(command::mail_followup_clear(),
                        {{QStringLiteral("accountId"), conversation.accountId},
                         {QStringLiteral("messageId"), *conversation.followupMessageId}},
                        QStringLiteral("Não foi possível remover o lembrete. Tente novamente."),
                        [then](bool) {
                            if (then)
                                then();
                        });
}

// Works out the notices from its arguments alone, reading nothing from the model. A conversation
// with both a snooze and a follow-up ahead gives two notices; a time equal to `now` or earlier
// gives none.
std::vector<LaterNotice> AppModel::laterNoticesFor(const std::vector<Conversation>& conversations,
                                                   const QDateTime& now) {
    std::vector<LaterNotice> notices;
    for (const auto& c : conversations) {
        // The time is part of the id, so a snooze moved from second 1000 to second 2000 gets a new
        // id: the old request turns stale and a new one is added. A change within the same second
        // keeps the id, and with it the request already scheduled.
        if (c.snoozedUntil && *c.snoozedUntil > now)
            notices.push_back(
                {QStringLiteral("later.snooze.") + c.id + QLatin1Char('.') + seconds(*c.snoozedUntil),
                 *c.snoozedUntil, QStringLiteral("De volta: ") + c.title, c.subject, c.id});
        if (c.followupDue && *c.followupDue > now)
            notices.push_back(
                {QStringLiteral("later.followup.") + c.id + QLatin1Char('.') + seconds(*c.followupDue),
                 *c.followupDue, QStringLiteral("Sem resposta: ") + c.subject,
                 QStringLiteral("Ninguém respondeu ") + c.title + QStringLiteral(". Hora de cobrar?"), c.id});
    }
    return notices;
}

// The notifications layer answers at once, so one pass runs to its end: a newer pass simply finds
// what this one left.
void AppModel::scheduleLaterNotices() {
    if (!platform_.notifications || !platform_.clock)
        return;
    // Brings the pending requests in line with the conversations: what is no longer wanted is
    // removed, what is missing is added, and what matches is left alone. Running it again with
    // nothing changed therefore does nothing.
    const auto notices = laterNoticesFor(conversations_, platform_.clock->now());
    QSet<QString> wanted;
    for (const auto& notice : notices)
        wanted.insert(notice.id);
    QSet<QString> pending;
    QStringList stale;
    for (const auto& request : platform_.notifications->pending()) {
        // Other notifications, such as the your-turn reminders, share the same pending list and
        // must not be taken for stale ones.
        if (!request.identifier.startsWith(laterPrefix))
            continue;
        pending.insert(request.identifier);
        if (!wanted.contains(request.identifier))
            stale.append(request.identifier);
    }
    if (!stale.isEmpty())
        platform_.notifications->removePending(stale);
    for (const auto& notice : notices) {
        // A request already kept stays as it was scheduled, title and body included.
        if (pending.contains(notice.id))
            continue;
        NotificationRequest request;
        request.identifier = notice.id;
        request.title = notice.title;
        request.body = notice.body;
        request.userInfo = {{QStringLiteral("conversation"), notice.conversation}};
        request.at = notice.date;
        platform_.notifications->add(request);
        // Also guards against the same conversation appearing twice in the list: the second notice
        // with that id is skipped.
        pending.insert(notice.id);
    }
}

// Sets the single wake-up for the earliest snooze or follow-up still ahead, dropping the one set
// before. It has to run again whenever those times change, as the timer knows only the time found
// here.
void AppModel::scheduleWake() {
    if (!platform_.clock)
        return;
    if (!wakeTimer_) {
        // The timer belongs to the model, so it dies with it; after a suspend or a clock change the
        // clock's jump checks the deadline again on the clock that counts suspended time.
        wakeTimer_ = new QTimer(this);
        wakeTimer_->setSingleShot(true);
        // Qt's default coarse timer may be off by 5% of the interval, which on an eight-hour wait
        // is 24 minutes.
        wakeTimer_->setTimerType(Qt::PreciseTimer);
        connect(wakeTimer_, &QTimer::timeout, this, &AppModel::checkWake);
        connect(platform_.clock, &Clock::jumped, this, &AppModel::checkWake);
    }
    // Cleared before the search, so that when no time is left ahead `checkWake` returns at its
    // first test, even if a clock jump calls it.
    wakeTimer_->stop();
    wakeAt_ = QDateTime();
    const QDateTime now = platform_.clock->now();
    std::optional<QDateTime> earliest;
    // Times already past are left out: an overdue follow-up would otherwise be the earliest at
    // every call and hide the ones still to come.
    for (const auto& c : conversations_)
        for (const auto& time : {c.snoozedUntil, c.followupDue})
            if (time && *time > now && (!earliest || *time < *earliest))
                earliest = *time;
    if (!earliest)
        return;
    // One second past the due time, so the rebuild finds it behind `now` rather than on the edge.
    // For a snooze ending in 5 minutes the delay is 300000 + 1000 = 301000 ms.
    const qint64 delay = now.msecsTo(*earliest) + 1000;
    // The same moment is kept on two clocks: `wakeAt_` on the wall clock and `wakeDeadline_` on
    // the elapsed one. `checkWake` acts when either is reached.
    wakeAt_ = now.addMSecs(delay);
    wakeDeadline_ = platform_.clock->elapsedMs() + delay;
    // QTimer takes an int, at most about 24.8 days. For 30 days it starts with 2147483647 ms, and
    // `checkWake` then starts it again for the 444517353 ms that remain.
    wakeTimer_->start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

// Called by the timer and by clock jumps, so it may come early, late or with nothing to wait for;
// an invalid `wakeAt_` marks the last case.
void AppModel::checkWake() {
    if (!wakeAt_.isValid() || !platform_.clock)
        return;
    const qint64 left = wakeDeadline_ - platform_.clock->elapsedMs();
    // Waits on only if both clocks say it is too soon. A wall clock set forward past `wakeAt_`
    // ends the wait even with elapsed time left, and one set back can't hold it beyond the elapsed
    // deadline.
    if (left > 0 && platform_.clock->now() < wakeAt_) {
        wakeTimer_->start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        return;
    }
    // Cleared before the rebuild, so a timeout still running after a jump got here first finds
    // nothing to do, unless `scheduleWake` has set a new time.
    wakeAt_ = QDateTime();
    rebuildConversations();
}

// Removes pending your-turn reminders whose message no longer awaits the user. `then` runs in
// every case, also when there are no notifications or no clock to work with.
void AppModel::pruneTurnReminders(std::function<void()> then) {
    if (platform_.notifications && platform_.clock) {
        const NotifyPreference preference = notifyPreference(platform_.defaults);
        const QDateTime now = platform_.clock->now();
        QStringList stale;
        for (const auto& request : platform_.notifications->pending()) {
            if (!request.identifier.startsWith(reminderPrefix))
                continue;
            const QVariant conversationId = request.userInfo.value(QStringLiteral("conversation"));
            const QVariant messageId = request.userInfo.value(QStringLiteral("message"));
            // Dropping is the default: a reminder stays only if its conversation is still in the
            // list and `yourTurnStillPending` confirms it. One whose ids are absent or not strings
            // can't be matched, so it goes too.
            bool keep = false;
            if (conversationId.typeId() == QMetaType::QString && messageId.typeId() == QMetaType::QString)
                for (const auto& c : conversations_)
                    if (c.id == conversationId.toString()) {
                        keep = yourTurnStillPending(c, messageId.toString(), preference, now);
                        break;
                    }
            if (!keep)
                stale.append(request.identifier);
        }
        platform_.notifications->removePending(stale);
    }
    if (then)
        then();
}

} // namespace corvella::app
