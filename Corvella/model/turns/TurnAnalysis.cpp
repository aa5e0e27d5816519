/*
 * One loop of passes runs at a time: request() stores the latest key and work, startLoop() waits
 * and hands over to passHead(), and afterPass() picks a retry, a busy wait, another pass or the
 * end. A loop carries its own token and the generation it began in. reset() and retryNow() raise
 * the generation, so a late answer or wait of an abandoned loop changes neither state nor handle.
 * A completed key is remembered, and asking for it again starts nothing.
 */
#include "model/turns/TurnAnalysis.h"

#include <QPointer>
#include <algorithm>
#include <array>

namespace corvella::app {

TurnAnalysis::TurnAnalysis(QObject* parent) : QObject(parent) {}

TurnAnalysis::~TurnAnalysis() {
    if (task_) {
        const CancelHandle token = task_->token; // cancelling may let go of the loop
        token->cancel();
    }
}

double TurnAnalysis::retryDelay(const QString& code, int attempt) {
    if (code == u"ai_quota")
        return 3600;
    if (code == u"ai_auth")
        return 1800;
    static constexpr std::array<double, 4> backoff{30, 120, 600, 1800};
    // The first failure of a loop passes attempt 0 and waits 30 s, then 120, 600 and, from the
    // fourth on, 1800.
    return backoff[size_t(std::clamp(attempt, 0, 3))];
}

QString TurnAnalysis::stateName() const {
    switch (state_.kind) {
    case State::Kind::idle:
        return QStringLiteral("idle");
    case State::Kind::queued:
        return QStringLiteral("queued");
    case State::Kind::running:
        return QStringLiteral("running");
    case State::Kind::retrying:
        return QStringLiteral("retrying");
    }
    return {};
}

void TurnAnalysis::setState(State state) {
    // Equality looks at the code only while retrying, so elsewhere a different code alone signals
    // nothing.
    if (state == state_) {
        state_ = std::move(state);
        return;
    }
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void TurnAnalysis::request(const QString& key, bool enabled, Work work) {
    if (!enabled) {
        reset();
        return;
    }
    requestedKey_ = key;
    work_ = std::move(work);
    if (task_)
        return; // the running loop reads the new key and pass at its next pass
    if (completedKey_ == key)
        return;
    startLoop();
}

void TurnAnalysis::reset() {
    // Raised before cancelling, so a callback set off by cancel() already finds its loop stale and
    // end() leaves task_ alone.
    ++generation_;
    if (task_) {
        const CancelHandle token = task_->token; // cancelling may let go of the loop
        token->cancel();
    }
    task_.reset();
    requestedKey_.reset();
    completedKey_.reset();
    work_ = nullptr;
    setState({});
}

void TurnAnalysis::retryNow() {
    if (state_.kind != State::Kind::retrying)
        return;
    // The requested key and work stay, so the new loop runs the latest request, still after
    // firstWait.
    ++generation_;
    if (task_) {
        const CancelHandle token = task_->token; // cancelling may let go of the loop
        token->cancel();
    }
    task_.reset();
    startLoop();
}

void TurnAnalysis::startLoop() {
    setState({State::Kind::queued, {}});
    auto loop = std::make_shared<Loop>();
    loop->generation = generation_;
    task_ = loop;
    QPointer<TurnAnalysis> self(this);
    // wait() checks that the object lives before it calls this, so self is used here without a
    // test.
    wait(loop, firstWait, [self, loop] {
        loop->attempt = 0;
        self->passHead(loop);
    });
}

bool TurnAnalysis::stale(const LoopHandle& loop) const {
    return loop->token->cancelled() || generation_ != loop->generation;
}

void TurnAnalysis::wait(const LoopHandle& loop, double seconds, std::function<void()> next) {
    if (!sleep)
        return; // nothing to wait with: the loop stays where it is
    QPointer<TurnAnalysis> self(this);
    sleep(seconds, loop->token, [self, loop, next = std::move(next)](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->end(loop);
            return;
        }
        next();
    });
}

void TurnAnalysis::passHead(const LoopHandle& loop) {
    if (stale(loop) || !requestedKey_ || !work_) {
        end(loop);
        return;
    }
    // Copied because request() may replace the key during the pass; afterPass() compares the two.
    const QString key = *requestedKey_;
    setState({State::Kind::running, {}});
    // The pass may be replaced by a newer request while it runs: the running one is kept alive here.
    Work work = work_;
    QPointer<TurnAnalysis> self(this);
    auto answered = std::make_shared<bool>(false);
    work(loop->token, [self, loop, key, answered](Result result) {
        if (*answered || !self)
            return;
        *answered = true;
        self->afterPass(loop, key, result);
    });
}

void TurnAnalysis::afterPass(const LoopHandle& loop, const QString& key, const Result& result) {
    if (stale(loop)) {
        end(loop);
        return;
    }
    QPointer<TurnAnalysis> self(this);
    auto head = [self, loop] {
        self->passHead(loop);
    };
    if (result.error) {
        setState(State::retrying(*result.error));
        // Read before the count goes up, so the first failure gets the first delay.
        const double delay = retryDelay(*result.error, loop->attempt);
        ++loop->attempt;
        wait(loop, delay, head);
        return;
    }
    if (result.busy) {
        setState({State::Kind::queued, {}});
        wait(loop, busyWait, head);
        return;
    }
    // Something was processed or the key moved on: another pass follows after 1 s, with the
    // back-off starting over. A key is complete only after a pass that processed nothing while the
    // key stayed the same.
    if (result.processed > 0 || !requestedKey_ || *requestedKey_ != key) {
        wait(loop, againWait, [self, loop] {
            loop->attempt = 0;
            self->passHead(loop);
        });
        return;
    }
    completedKey_ = key;
    setState({});
    // A listener of the signal above may have reset the analysis, so the handle is dropped only if
    // it is still this loop's.
    if (generation_ == loop->generation && task_ == loop)
        task_.reset();
}

void TurnAnalysis::end(const LoopHandle& loop) {
    // A stale loop never touches the handle: it may be a newer loop's.
    if (generation_ == loop->generation && task_ == loop)
        task_.reset();
}

} // namespace corvella::app
