#pragma once

#include "platform/TextModel.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

// The local language model: a GGUF model file run by llama.cpp in a resident helper,
// `corvella-llama` (Corvella/llama/), started on the first call (the on-device status the
// application asks at start-up) and kept while it runs, so that the model is loaded once per session and not
// once per question. The helper reads one JSON request a line and answers one JSON line with the same "id";
// its standard error is the application's, where it says why a model does not load.
//
// The model file is the setting "ai.local_model", read afresh on every question: none set is
// "notEnabled" without starting anything; another file than the helper's restarts it with the new
// one. While the helper loads the model it answers "notReady"; a file that does not load is
// "unavailable".
//
// A helper that dies (or is killed for passing a limit) fails the questions it was answering with
// "failed". One that had loaded its model is started again at once, so that the next question
// finds the model loaded; one that ends before its model loads (a file that makes llama.cpp abort)
// is started again after 1, 2, 4 … 60 s, and meanwhile the model is "unavailable" with the reason
// "ended". Every start goes through one gate: no question, status or restart starts a helper before
// that wait is over. A load that runs past its time or memory bound is killed and that file is not
// loaded again until it changes or another is chosen: "unavailable", "tooSlow" or "tooLarge".
// Every call blocks; none may run on the main thread. stop() kills the helper and makes every later
// question answer at once as a model that is not there.
namespace corvella::app {

struct LlamaLimits {
    // A status not answered within this (the helper itself answers at once, also while loading or
    // generating) is "unavailable".
    std::chrono::milliseconds status{10'000};
    // A generation or plan past this answers "failed" and kills the helper, unless the helper is still
    // loading the model (the wait includes the load on the first question): a model that takes long
    // to load is kept for the next question rather than loaded again and again.
    std::chrono::milliseconds generation{65'000};
    // A load (from the start to the model ready) past this is killed; zero: a minute, and half a
    // minute more a GiB of the model file.
    std::chrono::milliseconds load{0};
    // A loading helper whose processes hold more than this in memory is killed; zero: 2 GiB and
    // twice the model file (mapped, and read into memory where it cannot be mapped).
    qint64 loadMemory = 0;
};

// When a helper that ended may be started again. One that had loaded its model comes back at once
// (it ended in a question, not in its file); one that ended before its model loaded waits 1 s,
// then 2, 4 … up to 60 s for each further such end in a row.
class HelperRestarts {
public:
    using Clock = std::chrono::steady_clock;
    // A helper ended at `now`; answers the first time another may start.
    Clock::time_point ended(Clock::time_point now, bool loaded);
    bool mayStart(Clock::time_point now) const { return now >= next_; }
    Clock::time_point next() const { return next_; }
    // How many helpers in a row ended before their model loaded.
    int endedInARow() const { return inARow_; }
    // A model loaded, or another file was chosen: the next end starts the count again.
    void reset();

private:
    int inARow_ = 0;
    Clock::time_point next_{};
};

class LlamaTextModel : public TextModel {
public:
    // `modelPath` gives the model file on every question; by default the "ai.local_model" setting.
    // `now` is the clock of the restart waits (the steady clock by default; tests move their own).
    explicit LlamaTextModel(QString helper, std::function<QString()> modelPath = {}, LlamaLimits limits = {},
                            std::function<std::chrono::steady_clock::time_point()> now = {});
    ~LlamaTextModel() override;

    QString availability() override;
    ffi::TextReply generate(const QString& instructions, const QString& prompt) override;
    ffi::TextReply plan(const QString& instructions, const QString& prompt,
                        const QByteArray& schema) override;
    void stop() override;
    QString unavailableReason() override;

    const QString& helper() const { return helper_; }
    // The running helper's process, or 0 when none runs (for tests that kill it).
    pid_t helperProcess() const;
    // How many helpers were started so far.
    int helperStarts() const;

private:
    class Process;
    class Call;
    enum class Failure { notStarted, died, timedOut, stopped };
    struct Exchange;

    // The one road to a helper: the running one for `model`, else one started now when the restart
    // gate allows, else none (and `why` says "ended", "tooSlow" or "tooLarge" when the file is why).
    std::shared_ptr<Process> process(const QString& model, QString* why = nullptr);
    Exchange ask(const QString& model, const QByteArray& request, std::chrono::milliseconds limit);
    ffi::TextReply question(const QByteArray& request, const QString& prompt);
    // Whether the helper says it is still loading the model.
    bool loading(Process& process);
    // Whether the chosen file ended its last helper before its model loaded (or passed a load
    // bound), with no helper of it loaded since.
    bool endedBeforeLoading();
    // A helper that died is started again on a thread of its own when the gate allows.
    void died(Process* gone);
    // Counts a helper's end at the gate, once, under the mutex: a file refused for a bound, or a
    // restart when the gate allows.
    void countEnd(Process& gone);
    void restartWhenDue();
    // The model file as it is now: its path, size and modification time.
    static QString identity(const QString& model);

    QString helper_;
    std::function<QString()> modelPath_;
    LlamaLimits limits_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<Process> process_;
    std::condition_variable callsEnded_;
    int calls_ = 0;
    std::thread restarter_;
    std::condition_variable restartWake_;
    bool restartPending_ = false;
    std::function<std::chrono::steady_clock::time_point()> now_;
    HelperRestarts restarts_;
    int starts_ = 0;
    // The file the gate counts for; another file starts afresh.
    QString gateModel_;
    // A file whose load passed a bound, as it was then (identity()), and which bound.
    QString refusedFile_;
    QString refusedWhy_;
    // The helper's word on why its model file did not load, from its last status answer.
    QString reason_;
};

} // namespace corvella::app
