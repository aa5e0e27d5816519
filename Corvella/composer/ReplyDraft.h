#pragma once

#include "model/compose/DraftPayload.h"
#include "model/session/EngineClient.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

// What the user writes in one reply composer, kept safe in the engine's draft store of the
// conversation: loaded when the composer shows, saved half a second after the last change, saves
// sent one at a time with a revision that only grows. When the composer goes away with a change not
// yet sent (waiting out its pause, or queued behind a save the engine is slow to answer), the newest
// text is sent at once: the last keys are never lost.
namespace corvella::app {

class ReplyDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(QString mode READ modeText WRITE setModeText NOTIFY modeChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)

public:
    enum class Status { idle, saving, saved, failed };
    static constexpr qint64 saveDelayMs = 500;

    ReplyDraft(EngineClient client, Clock& clock, TimerSource& timers, QString accountId, QString threadId,
               QObject* parent = nullptr);
    ~ReplyDraft() override;

    const QString& body() const { return body_; }
    ReplyMode mode() const { return mode_; }
    const std::optional<QStringList>& to() const { return to_; }
    const std::optional<QStringList>& cc() const { return cc_; }
    const std::optional<QStringList>& bcc() const { return bcc_; }
    const std::optional<QString>& subject() const { return subject_; }
    Status status() const { return status_; }
    QString statusText() const;
    QString modeText() const { return replyModeText(mode_); }
    bool touched() const { return touched_; }
    quint64 revision() const { return revision_; }
    bool savePending() const { return timer_ != nullptr; }

    // Every write stores the value and restarts the half-second wait, also when it equals the old
    // value (observers are told only of real changes).
    void setBody(const QString& body);
    void setTo(std::optional<QStringList> to);
    void setCc(std::optional<QStringList> cc);
    void setBcc(std::optional<QStringList> bcc);
    void setSubject(std::optional<QString> subject);
    // A different mode clears To and Cc; the same mode changes nothing.
    void setMode(ReplyMode mode);
    void setModeText(const QString& text);

    // Fetches the stored draft and applies it unless the user already typed text.
    Q_INVOKABLE void load();
    // Takes a pending save at once and calls `done` once every save taken so far has finished.
    void flush(std::function<void()> done);
    // Empties the draft without saving; the revision keeps growing afterwards.
    Q_INVOKABLE void reset();

signals:
    void bodyChanged();
    void modeChanged();
    void toChanged();
    void ccChanged();
    void bccChanged();
    void subjectChanged();
    void statusChanged();

private:
    void scheduleSave();
    void saveNow();
    DraftPayload payload() const;
    void sendNext();
    void setStatus(Status status);

    EngineClient client_;
    Clock& clock_;
    TimerSource& timers_;
    QString accountId_;
    QString threadId_;

    QString body_;
    ReplyMode mode_ = ReplyMode::reply;
    std::optional<QStringList> to_;
    std::optional<QStringList> cc_;
    std::optional<QStringList> bcc_;
    std::optional<QString> subject_;
    Status status_ = Status::idle;
    bool touched_ = false;
    bool loading_ = false;
    quint64 revision_ = 0;
    std::unique_ptr<QObject> timer_;
    // Saves taken and not yet sent; one is in flight at a time.
    std::deque<DraftPayload> queue_;
    bool inFlight_ = false;
    std::vector<std::function<void()>> flushed_;
};

} // namespace corvella::app
