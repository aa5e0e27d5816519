#include "platform/LlamaTextModel.h"

#include "platform/ChildSandbox.h"
#include "platform/DeliverableSettings.h"
#include "platform/ProcessTextModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace corvella::app {

namespace {

using Clock = std::chrono::steady_clock;


void assertOffMainThread() {
    textmodel::assertOffMainThread("LlamaTextModel", "the local model is asked on the main thread");
}

// The helper's niceness: below the window's threads, a share of its own all the same.
constexpr int kHelperNice = 10;

// What the helper's child says in the application's log where the system gives no namespaces.
constexpr char kUncontained[] =
    "corvella-llama: this system gives no namespaces; the local model runs with the network and the "
    "user's files reachable, inside its system-call filter and limits and without the environment\n";

int pollMillis(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 50));
}

// What a process and all its descendants hold in memory (their resident sets), in bytes.
qint64 residentBytes(pid_t pid) {
    qint64 total = 0;
    QList<pid_t> pending{pid};
    for (int seen = 0; !pending.isEmpty() && seen < 256; ++seen) {
        const pid_t next = pending.takeLast();
        QFile status(QStringLiteral("/proc/%1/status").arg(next));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    total += line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(next));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task) + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& child : children.readAll().split(' '))
                if (const pid_t found = pid_t(child.trimmed().toInt()); found > 0)
                    pending.append(found);
        }
    }
    return total;
}

} // namespace

HelperRestarts::Clock::time_point HelperRestarts::ended(Clock::time_point now, bool loaded) {
    if (loaded) {
        inARow_ = 0;
        next_ = now;
        return next_;
    }
    ++inARow_;
    next_ = now + std::min<std::chrono::seconds>(std::chrono::seconds(60),
                                                 std::chrono::seconds(1 << std::min(inARow_ - 1, 6)));
    return next_;
}

void HelperRestarts::reset() {
    inARow_ = 0;
    next_ = {};
}

// One started helper: its two streams, and a thread that reads its answers and hands each to the
// question with its id. Once the output ends the process is killed and reaped and every question
// still waiting learns that it died.
class LlamaTextModel::Process {
public:
    // `died` is called on the reader's thread once the helper ended and was reaped, however it ended.
    static std::shared_ptr<Process> start(const QString& helper, const QString& model,
                                          const LlamaLimits& limits, std::function<void(Process*)> died) {
        // The helper reads a file the user chose from anywhere with a parser that has had faults in
        // the wild: it runs in the children's sandbox, seeing its own folder (Node.js and
        // llama.cpp) and the model alone, with an environment of nothing but the search path its
        // launcher script needs. Its memory limit leaves room for the model read into memory where
        // it cannot be mapped, and for a context's cache and buffers. Its standard error is a pipe the
        // sandbox passes on to the application's, escaped: the helper's reasons land in the same log,
        // and the helper never holds the terminal the program was started from.
        const QFileInfo script(helper);
        if (!script.isExecutable()) {
            qWarning("corvella-llama: %s cannot be started", qPrintable(helper));
            return nullptr;
        }
        const QString real = script.canonicalFilePath();
        const qint64 modelBytes = std::max<qint64>(0, QFileInfo(model).size());
        const children::Sandbox sandbox({QFileInfo(real).absolutePath(), model},
                                        {(rlim_t(4) << 30) + rlim_t(modelBytes) * 2, 128});
        // A fair share below the window's: the helper yields to the program when both want the
        // processor, and is never starved by it (the idle class gave it nothing while the window drew).
        const auto started = children::startSandboxed(
            sandbox,
            {real, {model}, {QStringLiteral("PATH=/usr/bin:/bin")}, false, kHelperNice, kUncontained});
        if (!started)
            return nullptr;
        const int input = started->input, output = started->output;
        const pid_t pid = started->pid;
        // The load's bounds grow with the file: a large model takes longer to read and maps more.
        constexpr qint64 gib = qint64(1) << 30;
        const auto load = limits.load.count() > 0
                              ? limits.load
                              : std::chrono::milliseconds(60'000 + 30'000 * modelBytes / gib);
        const qint64 memory = limits.loadMemory > 0 ? limits.loadMemory : 2 * gib + 2 * modelBytes;
        return std::shared_ptr<Process>(
            new Process(model, pid, input, output, load, memory, std::move(died)));
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        kill();
        reader_.join();
        ::close(input_);
        ::close(output_);
    }

    const QString& model() const { return model_; }
    pid_t pid() const { return pid_; }

    // True once it ended or was killed: a killed helper is never asked again, even in the moment
    // before its output ends.
    bool dead() {
        std::lock_guard lock(mutex_);
        return dead_;
    }

    void kill() {
        std::lock_guard lock(mutex_);
        killLocked();
    }

    // True once the helper said its model is ready.
    bool loaded() {
        std::lock_guard lock(mutex_);
        return loaded_;
    }

    // Whether it ended by a kill from outside (the person, the system), not by one of ours nor on
    // its own: such an end says nothing about its file.
    bool killedFromOutside() {
        std::lock_guard lock(mutex_);
        return reaped_ && !killedByUs_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    }

    // "tooSlow" or "tooLarge" when its load was killed for passing that bound; else empty.
    QString overrun() {
        std::lock_guard lock(mutex_);
        return overrun_;
    }

    // Sends `request` (a JSON object) with an id of its own and waits for the answer with that id.
    std::expected<QByteArray, Failure> exchange(const QByteArray& request, Clock::time_point deadline,
                                                const std::atomic<bool>& stopped) {
        qint64 id = 0;
        {
            std::lock_guard lock(mutex_);
            if (dead_)
                return std::unexpected(Failure::died);
            id = nextId_++;
            waiting_[id];
        }
        const auto forget = [&] {
            std::lock_guard lock(mutex_);
            waiting_.erase(id);
        };
        const QByteArray line = "{\"id\":" + QByteArray::number(id) + "," + request.mid(1) + "\n";
        if (const auto sent = write(line, deadline, stopped); !sent) {
            forget();
            return std::unexpected(sent.error());
        }
        std::unique_lock lock(mutex_);
        while (true) {
            auto& slot = waiting_[id];
            if (slot) {
                QByteArray answer = std::move(*slot);
                waiting_.erase(id);
                return answer;
            }
            if (dead_) {
                waiting_.erase(id);
                return std::unexpected(Failure::died);
            }
            if (stopped) {
                waiting_.erase(id);
                return std::unexpected(Failure::stopped);
            }
            if (Clock::now() >= deadline) {
                waiting_.erase(id);
                return std::unexpected(Failure::timedOut);
            }
            answered_.wait_for(lock, std::chrono::milliseconds(pollMillis(deadline)));
        }
    }

private:
    Process(QString model, pid_t pid, int input, int output, std::chrono::milliseconds load, qint64 memory,
            std::function<void(Process*)> died)
        : model_(std::move(model)), pid_(pid), input_(input), output_(output), loadLimit_(load),
          memoryLimit_(memory), died_(std::move(died)), started_(Clock::now()) {
        reader_ = std::thread([this] { read(); });
    }

    void killLocked() {
        if (!reaped_) {
            // A helper that already ended (a zombie until reaped) is not ended by this kill.
            siginfo_t info{};
            const bool ended =
                ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
            if (!ended) {
                killedByUs_ = true;
                ::kill(pid_, SIGKILL);
            }
        }
        dead_ = true;
        answered_.notify_all();
    }

    // While the model loads, the reader looks at the load every quarter second: a file that keeps
    // the loader busy (a header that claims more keys than any file holds) or makes it grow without
    // end is stopped here, where the helper's own event loop may be the thing stuck.
    void watchLoad() {
        std::lock_guard lock(mutex_);
        if (loaded_ || settled_ || dead_)
            return;
        if (Clock::now() - started_ > loadLimit_)
            overrun_ = QStringLiteral("tooSlow");
        else if (residentBytes(pid_) > memoryLimit_)
            overrun_ = QStringLiteral("tooLarge");
        else
            return;
        qWarning("corvella-llama: the model's load passed its %s bound; the helper is stopped",
                 overrun_ == QLatin1String("tooSlow") ? "time" : "memory");
        killLocked();
    }

    std::expected<void, Failure> write(const QByteArray& line, Clock::time_point deadline,
                                       const std::atomic<bool>& stopped) {
        // One request at a time on the stream, so that two questions' lines never interleave.
        std::lock_guard lock(writeMutex_);
        qsizetype written = 0;
        while (written < line.size()) {
            if (stopped)
                return std::unexpected(Failure::stopped);
            if (Clock::now() >= deadline)
                return std::unexpected(Failure::timedOut);
            pollfd fd{input_, POLLOUT, 0};
            if (::poll(&fd, 1, pollMillis(deadline)) <= 0)
                continue;
            const ssize_t sent =
                ::send(input_, line.constData() + written, size_t(line.size() - written), MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EINTR)
                return std::unexpected(Failure::died);
            if (sent > 0)
                written += sent;
        }
        return {};
    }

    void read() {
        QByteArray pending;
        char buffer[16384];
        while (true) {
            pollfd fd{output_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, 250);
            if (ready == 0 || (ready < 0 && errno == EINTR)) {
                watchLoad();
                continue;
            }
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                break;
            pending.append(buffer, got);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                deliver(pending.left(end));
                pending.remove(0, end + 1);
            }
            if (pending.size() > kTextProgramOutputLimit) {
                qWarning("corvella-llama: an answer past %lld bytes; the helper is stopped",
                         static_cast<long long>(kTextProgramOutputLimit));
                break;
            }
        }
        // Its output ended: it ended, or is about to. Its own way of ending is waited for a moment
        // (without reaping it yet), so that the status says how it ended; a helper that closed its
        // output and lives on is killed then.
        for (int i = 0; i < 20; ++i) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        {
            std::lock_guard lock(mutex_);
            killLocked();
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
            reaped_ = true;
            dead_ = true;
            answered_.notify_all();
        }
        if (died_)
            died_(this);
    }

    void deliver(const QByteArray& line) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const QJsonValue id = document.object().value(QLatin1String("id"));
        if (!id.isDouble())
            return;
        const QString availability = document.object().value(QLatin1String("availability")).toString();
        std::lock_guard lock(mutex_);
        // Every answer says how the load stands; the helper also says it unasked (id 0) once it ends.
        if (availability == QLatin1String("available"))
            loaded_ = true;
        else if (availability == QLatin1String("unavailable"))
            settled_ = true;
        const auto slot = waiting_.find(qint64(id.toDouble()));
        if (slot == waiting_.end())
            return; // a question that stopped waiting
        slot->second = line;
        answered_.notify_all();
    }

    QString model_;
    pid_t pid_;
    int input_;
    int output_;
    const std::chrono::milliseconds loadLimit_;
    const qint64 memoryLimit_;
    std::function<void(Process*)> died_;

public:
    const Clock::time_point started_;
    // Its end was counted by the restart gate (guarded by the model's mutex, not this one's).
    bool counted_ = false;

private:
    std::thread reader_;
    std::mutex writeMutex_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::map<qint64, std::optional<QByteArray>> waiting_;
    qint64 nextId_ = 1;
    bool dead_ = false;
    bool reaped_ = false;
    bool loaded_ = false;
    bool killedByUs_ = false;
    int status_ = 0;
    bool settled_ = false; // the load failed and the helper said so
    QString overrun_;
};

struct LlamaTextModel::Exchange {
    std::expected<QByteArray, Failure> answer;
    // Why no helper was there to ask, when the file is why.
    QString refused;
};

LlamaTextModel::LlamaTextModel(QString helper, std::function<QString()> modelPath, LlamaLimits limits,
                               std::function<Clock::time_point()> now)
    : helper_(std::move(helper)), modelPath_(std::move(modelPath)), limits_(limits), now_(std::move(now)) {
    if (!modelPath_)
        modelPath_ = [] { return deliverable::setting(deliverable::aiLocalModel); };
    if (!now_)
        now_ = [] {
            return Clock::now();
        };
}

LlamaTextModel::~LlamaTextModel() {
    stop();
    std::shared_ptr<Process> last;
    {
        std::unique_lock lock(mutex_);
        callsEnded_.wait(lock, [this] { return calls_ == 0; });
        restartWake_.notify_all();
        last = std::move(process_);
    }
    // Outside the lock: the helper's reader thread, joined here, takes it to say it died.
    last.reset();
    if (restarter_.joinable())
        restarter_.join();
}

// Counts a question while it is inside the model, so that the destructor can wait for it.
class LlamaTextModel::Call {
public:
    explicit Call(LlamaTextModel& model) : model_(model) {
        std::lock_guard lock(model_.mutex_);
        ++model_.calls_;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        std::lock_guard lock(model_.mutex_);
        if (--model_.calls_ == 0)
            model_.callsEnded_.notify_all();
    }

private:
    LlamaTextModel& model_;
};

void LlamaTextModel::stop() {
    stopped_ = true;
    std::lock_guard lock(mutex_);
    restartWake_.notify_all();
    if (process_)
        process_->kill();
}

pid_t LlamaTextModel::helperProcess() const {
    std::lock_guard lock(mutex_);
    return process_ && !process_->dead() ? process_->pid() : 0;
}

int LlamaTextModel::helperStarts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

QString LlamaTextModel::identity(const QString& model) {
    const QFileInfo file(model);
    return model + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n') +
           QString::number(file.lastModified().toMSecsSinceEpoch());
}

std::shared_ptr<LlamaTextModel::Process> LlamaTextModel::process(const QString& model, QString* why) {
    std::shared_ptr<Process> replaced;
    std::lock_guard lock(mutex_);
    if (stopped_)
        return nullptr;
    if (process_ && !process_->dead() && process_->model() == model)
        return process_;
    if (model != gateModel_) {
        // Another file: whatever the last one did, this one is tried at once.
        if (!gateModel_.isEmpty())
            qInfo("corvella-llama: the model is now %s", qPrintable(model));
        gateModel_ = model;
        restarts_.reset();
        restartPending_ = false;
        refusedFile_.clear();
        refusedWhy_.clear();
    }
    // A helper of this file that ended a moment ago, before its reader said so: counted here, so
    // that no question slips a start in before the wait it earned.
    if (process_ && process_->dead() && process_->model() == model)
        countEnd(*process_);
    replaced = std::move(process_);
    if (replaced)
        replaced->kill();
    if (!refusedFile_.isEmpty()) {
        if (refusedFile_ == identity(model)) {
            if (why)
                *why = refusedWhy_;
            return nullptr;
        }
        // The file changed since its load passed a bound: it is tried again, from the start.
        refusedFile_.clear();
        refusedWhy_.clear();
        restarts_.reset();
    }
    if (!restarts_.mayStart(now_())) {
        if (why)
            *why = QStringLiteral("ended");
        return nullptr;
    }
    process_ = Process::start(helper_, model, limits_, [this](Process* gone) { died(gone); });
    if (process_)
        ++starts_;
    return process_;
}

void LlamaTextModel::died(Process* gone) {
    // On the dead helper's reader thread: the restart itself waits on the restarter's thread, which
    // may drop (and so join) this one.
    std::lock_guard lock(mutex_);
    if (stopped_ || process_.get() != gone)
        return; // stopped, or replaced by another model's helper
    countEnd(*gone);
}

void LlamaTextModel::countEnd(Process& gone) {
    if (std::exchange(gone.counted_, true))
        return;
    if (const QString overrun = gone.overrun(); !overrun.isEmpty()) {
        // Loading it again would take as long, or as much, again: not until the file changes.
        refusedFile_ = identity(gone.model());
        refusedWhy_ = overrun;
        return;
    }
    // Killed from outside, it is started again at once as well: a load that runs out of memory is
    // stopped by its bound before the system kills it.
    const bool loaded = gone.loaded() || gone.killedFromOutside();
    restarts_.ended(now_(), loaded);
    if (!loaded)
        qWarning("corvella-llama: the helper ended before its model loaded (%d in a row)",
                 restarts_.endedInARow());
    restartPending_ = true;
    restartWake_.notify_all();
    if (!restarter_.joinable())
        restarter_ = std::thread([this] { restartWhenDue(); });
}

void LlamaTextModel::restartWhenDue() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (!restartPending_) {
            restartWake_.wait(lock);
            continue;
        }
        if (const auto now = now_(); !restarts_.mayStart(now)) {
            // Looked at again at least every tenth of a second, so that a clock a test moves is
            // followed too.
            restartWake_.wait_for(
                lock, std::min<Clock::duration>(restarts_.next() - now, std::chrono::milliseconds(100)));
            continue;
        }
        restartPending_ = false;
        lock.unlock();
        // Started with the model of the moment, loaded now, so that the next question finds it ready.
        const QString model = modelPath_();
        if (!model.isEmpty()) {
            qInfo("corvella-llama: the helper ended; it is started again");
            (void)process(model);
        }
        lock.lock();
    }
}

LlamaTextModel::Exchange LlamaTextModel::ask(const QString& model, const QByteArray& request,
                                             std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    QString why;
    const auto process = this->process(model, &why);
    if (!process)
        return {std::unexpected(stopped_ ? Failure::stopped : Failure::notStarted), why};
    auto answer = process->exchange(request, deadline, stopped_);
    if (!answer && answer.error() == Failure::timedOut && limit == limits_.generation && !loading(*process)) {
        // The helper answers generations in order: one stuck past the limit would hold every later
        // question. One still loading its model is not stuck, and keeps it for the next question.
        qWarning("corvella-llama: no answer within %lld ms; the helper is stopped",
                 static_cast<long long>(limit.count()));
        process->kill();
    }
    if (!answer && answer.error() == Failure::died)
        qWarning("corvella-llama: the helper ended before it answered");
    return {std::move(answer), {}};
}

bool LlamaTextModel::loading(Process& process) {
    const auto status = process.exchange(text_program::statusRequest(), Clock::now() + std::chrono::seconds(1),
                                         stopped_);
    const auto reply = status ? text_program::read(*status) : std::nullopt;
    return reply && reply->availability == "notReady";
}

QString LlamaTextModel::availability() {
    assertOffMainThread();
    const Call call(*this);
    if (stopped_)
        return QStringLiteral("unavailable");
    const QString model = modelPath_();
    if (model.isEmpty())
        return QStringLiteral("notEnabled");
    const auto exchange = ask(model, text_program::statusRequest(), limits_.status);
    const auto unavailable = [&](const QString& why) {
        std::lock_guard lock(mutex_);
        reason_ = why;
        return QStringLiteral("unavailable");
    };
    if (!exchange.answer)
        return unavailable(exchange.refused);
    const auto reply = text_program::read(*exchange.answer);
    if (!reply)
        return unavailable({});
    QString word = QString::fromStdString(text_program::normalise(*reply).availability);
    // A helper started again after its file ended the last one is not "loading" to the person:
    // the file ends it, until one load gets through.
    if (word == QLatin1String("notReady") && endedBeforeLoading())
        return unavailable(QStringLiteral("ended"));
    // The helper says why its file did not open; a word it does not know is no reason.
    static const QStringList reasons{QStringLiteral("notFound"), QStringLiteral("noPermission"),
                                     QStringLiteral("notGGUF"), QStringLiteral("unknownArchitecture"),
                                     QStringLiteral("damaged")};
    const QString said =
        QJsonDocument::fromJson(*exchange.answer).object().value(QLatin1String("reason")).toString();
    std::lock_guard lock(mutex_);
    reason_ = word == QLatin1String("unavailable") && reasons.contains(said) ? said : QString();
    return word;
}

bool LlamaTextModel::endedBeforeLoading() {
    std::lock_guard lock(mutex_);
    if (!refusedFile_.isEmpty())
        return true;
    return restarts_.endedInARow() > 0 && !(process_ && !process_->dead() && process_->loaded());
}

QString LlamaTextModel::unavailableReason() {
    std::lock_guard lock(mutex_);
    return reason_;
}

ffi::TextReply LlamaTextModel::generate(const QString& instructions, const QString& prompt) {
    return question(text_program::generateRequest(instructions, prompt), prompt);
}

ffi::TextReply LlamaTextModel::plan(const QString& instructions, const QString& prompt,
                                    const QByteArray& schema) {
    return question(text_program::planRequest(instructions, prompt, schema), prompt);
}

ffi::TextReply LlamaTextModel::question(const QByteArray& request, const QString& prompt) {
    assertOffMainThread();
    const Call call(*this);
    if (stopped_)
        return {textmodel::unavailable, std::nullopt, textmodel::unavailable};
    const QString model = modelPath_();
    if (model.isEmpty())
        return {"notEnabled", std::nullopt, textmodel::unavailable};
    // An empty prompt is never generated from; only the availability is asked, for the reply's word.
    if (prompt.isEmpty() || endedBeforeLoading())
        return {availability().toStdString(), std::nullopt, textmodel::unavailable};
    const auto exchange = ask(model, request, limits_.generation);
    if (!exchange.answer) {
        if (exchange.answer.error() == Failure::notStarted || exchange.answer.error() == Failure::stopped)
            return {textmodel::unavailable, std::nullopt, textmodel::unavailable};
        return {textmodel::available, std::nullopt, textmodel::failed};
    }
    const auto reply = text_program::read(*exchange.answer);
    if (!reply)
        return {textmodel::available, std::nullopt, textmodel::failed};
    return text_program::normalise(*reply);
}

} // namespace corvella::app
