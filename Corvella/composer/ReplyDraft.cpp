#include "composer/ReplyDraft.h"

#include "model/session/Commands.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <algorithm>

namespace corvella::app {

namespace {

std::vector<QString> listOf(const std::optional<QStringList>& list) {
    return list ? std::vector<QString>(list->begin(), list->end()) : std::vector<QString>{};
}

std::optional<QStringList> storedList(const std::vector<QString>& list) {
    if (list.empty())
        return std::nullopt;
    return QStringList(list.begin(), list.end());
}

const QString saveCommand = command::gmail_draft_save();

QByteArray saveArguments(const DraftPayload& payload) {
    return "{\"draft\":" + payload.toJsonText() + '}';
}

// Saves made by drafts that went away, not yet answered, per account and thread, and the loads
// waiting for them: the engine takes calls on several threads, so a load sent meanwhile could read
// the text from before the last keys.
struct Leaving {
    int saves = 0;
    std::vector<std::function<void()>> loads;
};

QHash<QString, Leaving>& leaving() {
    static QHash<QString, Leaving> table;
    return table;
}

QString leavingKey(const QString& accountId, const QString& threadId) {
    return accountId + QLatin1Char('\n') + threadId;
}

} // namespace

ReplyDraft::ReplyDraft(EngineClient client, Clock& clock, TimerSource& timers, QString accountId,
                       QString threadId, QObject* parent)
    : QObject(parent), client_(std::move(client)), clock_(clock), timers_(timers),
      accountId_(std::move(accountId)), threadId_(std::move(threadId)) {}

ReplyDraft::~ReplyDraft() {
    // The composer is leaving (another conversation, the window closing, quitting). The newest text
    // must still reach the engine: a change waiting out its pause is taken now, and a save queued
    // behind one in flight (a slow engine) is sent now rather than dropped with the queue. Saves
    // queued before the newest are left out: the engine keeps the highest revision, and the newest
    // already carries everything they held.
    std::optional<DraftPayload> last;
    if (timer_) {
        timer_.reset();
        revision_ =
            std::max(nextRevision(revision_), quint64(std::max<qint64>(0, clock_.now().toMSecsSinceEpoch())));
        last = payload();
    } else if (!queue_.empty()) {
        last = std::move(queue_.back());
    }
    queue_.clear();
    if (!last)
        return;
    // Answered on the main thread as long as the application runs, whoever is left. The save in
    // flight, if any, carries a lower revision, so whichever the engine takes last, this text stays.
    const QString key = leavingKey(accountId_, threadId_);
    ++leaving()[key].saves;
    client_.callWithText(saveCommand, saveArguments(*last), QCoreApplication::instance(), [key](CallResult) {
        auto found = leaving().find(key);
        if (found == leaving().end() || --found->saves > 0)
            return;
        auto loads = std::move(found->loads);
        leaving().erase(found);
        for (auto& load : loads)
            load();
    });
}

QString ReplyDraft::statusText() const {
    switch (status_) {
    case Status::idle:
        return QStringLiteral("idle");
    case Status::saving:
        return QStringLiteral("saving");
    case Status::saved:
        return QStringLiteral("saved");
    case Status::failed:
        return QStringLiteral("failed");
    }
    return {};
}

void ReplyDraft::setStatus(Status status) {
    if (status == status_)
        return;
    status_ = status;
    Q_EMIT statusChanged();
}

void ReplyDraft::setBody(const QString& body) {
    if (body != body_) {
        body_ = body;
        Q_EMIT bodyChanged();
    }
    scheduleSave();
}

void ReplyDraft::setTo(std::optional<QStringList> to) {
    if (to != to_) {
        to_ = std::move(to);
        Q_EMIT toChanged();
    }
    scheduleSave();
}

void ReplyDraft::setCc(std::optional<QStringList> cc) {
    if (cc != cc_) {
        cc_ = std::move(cc);
        Q_EMIT ccChanged();
    }
    scheduleSave();
}

void ReplyDraft::setBcc(std::optional<QStringList> bcc) {
    if (bcc != bcc_) {
        bcc_ = std::move(bcc);
        Q_EMIT bccChanged();
    }
    scheduleSave();
}

void ReplyDraft::setSubject(std::optional<QString> subject) {
    if (subject != subject_) {
        subject_ = std::move(subject);
        Q_EMIT subjectChanged();
    }
    scheduleSave();
}

void ReplyDraft::setMode(ReplyMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    Q_EMIT modeChanged();
    setTo(std::nullopt);
    setCc(std::nullopt);
    scheduleSave();
}

void ReplyDraft::setModeText(const QString& text) {
    if (const auto mode = replyModeFromText(text))
        setMode(*mode);
}

void ReplyDraft::scheduleSave() {
    if (loading_)
        return;
    touched_ = true;
    // Replacing the handle stops the earlier pause; destroying it from inside its own firing is allowed.
    timer_ = timers_.start(saveDelayMs, false, [this] {
        timer_.reset();
        saveNow();
    });
}

DraftPayload ReplyDraft::payload() const {
    DraftPayload p;
    p.accountId = accountId_;
    p.threadId = threadId_;
    p.body = body_;
    p.mode = mode_;
    p.to = listOf(to_);
    p.cc = listOf(cc_);
    p.bcc = listOf(bcc_);
    p.subject = subject_.value_or(QString());
    p.revision = revision_;
    return p;
}

void ReplyDraft::saveNow() {
    // A clock value orders saves of one conversation across composers; +1 keeps them growing when
    // two fall in one millisecond or the wall clock was set back.
    const qint64 ms = clock_.now().toMSecsSinceEpoch();
    revision_ = std::max(nextRevision(revision_), quint64(std::max<qint64>(0, ms)));
    queue_.push_back(payload());
    setStatus(Status::saving);
    sendNext();
}

void ReplyDraft::sendNext() {
    if (inFlight_)
        return;
    if (queue_.empty()) {
        auto waiting = std::move(flushed_);
        flushed_.clear();
        for (auto& done : waiting)
            done();
        return;
    }
    const DraftPayload p = std::move(queue_.front());
    queue_.pop_front();
    inFlight_ = true;
    const bool blank = p.body.trimmed().isEmpty();
    client_.callWithText(saveCommand, saveArguments(p), this, [this, blank](CallResult result) {
        inFlight_ = false;
        if (result)
            setStatus(blank ? Status::idle : Status::saved);
        else
            setStatus(Status::failed);
        sendNext();
    });
}

void ReplyDraft::flush(std::function<void()> done) {
    if (timer_) {
        timer_.reset();
        saveNow();
    }
    if (!inFlight_ && queue_.empty()) {
        done();
        return;
    }
    flushed_.push_back(std::move(done));
}

void ReplyDraft::load() {
    // A draft of this thread that went away is still saving its last keys: load after it.
    if (auto found = leaving().find(leavingKey(accountId_, threadId_)); found != leaving().end()) {
        QPointer<ReplyDraft> self(this);
        found->loads.push_back([self] {
            if (self)
                self->load();
        });
        return;
    }
    client_.call(command::gmail_draft_load(),
                 {{QStringLiteral("accountId"), accountId_}, {QStringLiteral("threadId"), threadId_}}, this,
                 [this](CallResult result) {
                     if (!result)
                         return;
                     const auto decoded = decodeDraftLoad(*result);
                     if (!decoded || !*decoded)
                         return;
                     // The user's own text wins over the stored one.
                     if (touched_ && !body_.isEmpty())
                         return;
                     const DraftPayload& stored = **decoded;
                     loading_ = true;
                     revision_ = stored.revision;
                     setBody(stored.body);
                     setMode(stored.mode);
                     setTo(storedList(stored.to));
                     setCc(storedList(stored.cc));
                     setBcc(storedList(stored.bcc));
                     setSubject(stored.subject.isEmpty() ? std::nullopt
                                                         : std::optional<QString>(stored.subject));
                     loading_ = false;
                     setStatus(Status::saved);
                 });
}

void ReplyDraft::reset() {
    if (timer_) {
        timer_.reset();
    }
    loading_ = true;
    setBody(QString());
    setMode(ReplyMode::reply);
    setTo(std::nullopt);
    setCc(std::nullopt);
    setBcc(std::nullopt);
    setSubject(std::nullopt);
    touched_ = false;
    loading_ = false;
    setStatus(Status::idle);
}

} // namespace corvella::app
