#pragma once

#include "platform/Waits.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The one scheduler of turn-classification passes. The model asks for a pass after every installed
// snapshot with a key of its mail; the analysis runs passes while there is work left, backs off
// after failures and tells the turn analysis bar what it is doing. The pass itself is handed in with
// each request. Main thread; every wait goes through `sleep`.
namespace corvella::app {

class TurnAnalysis : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString stateCode READ stateCode NOTIFY stateChanged)

public:
    struct State {
        enum class Kind { idle, queued, running, retrying };
        Kind kind = Kind::idle;
        QString code; // retrying only: the failure code of the last pass
        bool operator==(const State& other) const {
            return kind == other.kind && (kind != Kind::retrying || code == other.code);
        }
        static State retrying(QString code) { return {Kind::retrying, std::move(code)}; }
    };
    struct Result {
        qint64 processed = 0;
        bool busy = false;
        std::optional<QString> error;
    };
    // One pass: runs on the main thread and calls `done` once. It may look at the token; a `done`
    // after the loop was cancelled or replaced is ignored.
    using Work = std::function<void(CancelHandle token, std::function<void(Result)> done)>;

    // Seconds waited before the first pass of a loop, after a busy answer and between productive passes.
    static constexpr double firstWait = 2.5;
    static constexpr double busyWait = 5;
    static constexpr double againWait = 1;
    // The back-off after failed passes.
    static double retryDelay(const QString& code, int attempt);

    explicit TurnAnalysis(QObject* parent = nullptr);
    ~TurnAnalysis() override;

    void request(const QString& key, bool enabled, Work work);
    void reset();
    Q_INVOKABLE void retryNow();

    const State& state() const { return state_; }
    QString stateName() const;
    QString stateCode() const { return state_.kind == State::Kind::retrying ? state_.code : QString(); }
    const std::optional<QString>& requestedKey() const { return requestedKey_; }
    const std::optional<QString>& completedKey() const { return completedKey_; }
    bool hasLoop() const { return task_ != nullptr; }
    qint64 generation() const { return generation_; }

    // Every pause of the loop; replaced by tests. Without one, a loop never gets past its first wait.
    Sleep sleep;

signals:
    void stateChanged();

private:
    struct Loop {
        qint64 generation = 0;
        CancelHandle token = std::make_shared<CancelToken>();
        int attempt = 0;
    };
    using LoopHandle = std::shared_ptr<Loop>;

    void setState(State state);
    void startLoop();
    bool stale(const LoopHandle& loop) const;
    void wait(const LoopHandle& loop, double seconds, std::function<void()> next);
    void passHead(const LoopHandle& loop);
    void afterPass(const LoopHandle& loop, const QString& key, const Result& result);
    void end(const LoopHandle& loop);

    State state_;
    std::optional<QString> requestedKey_;
    std::optional<QString> completedKey_;
    Work work_;
    LoopHandle task_;
    qint64 generation_ = 0;
};

} // namespace corvella::app
