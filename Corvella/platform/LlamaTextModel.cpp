#include "platform/LlamaTextModel.h"

#include "platform/ChildSandbox.h"
#include "platform/DeliverableSettings.h"
#include "platform/ProcessTextModel.h"

#include <QCoreApplication>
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

} // namespace

// One started helper: its two streams, and a thread that reads its answers and hands each to the
// question with its id. Once the output ends the process is killed and reaped and every question
// still waiting learns that it died.
class LlamaTextModel::Process {
public:
    // `died` is called on the reader's thread once the helper ended and was reaped, however it ended.
    static std::shared_ptr<Process> start(const QString& helper, const QString& model,
                                          std::function<void(Process*)> died) {
        // The helper reads a file the user chose from anywhere with a parser that has had faults in
        // the wild: it runs in the children's sandbox, seeing its own folder (Node.js and
        // llama.cpp) and the model alone, with an environment of nothing but the search path its
        // launcher script needs. Its memory limit leaves room for the model read into memory where
        // it cannot be mapped, and for a context's cache and buffers. Its standard error stays the
        // application's: the helper's reasons land in the same log.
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
        return std::shared_ptr<Process>(new Process(model, pid, input, output, std::move(died)));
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
        if (!reaped_)
            ::kill(pid_, SIGKILL);
        dead_ = true;
        answered_.notify_all();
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
    Process(QString model, pid_t pid, int input, int output, std::function<void(Process*)> died)
        : model_(std::move(model)), pid_(pid), input_(input), output_(output), died_(std::move(died)),
          started_(Clock::now()) {
        reader_ = std::thread([this] { read(); });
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
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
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
        {
            std::lock_guard lock(mutex_);
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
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
        std::lock_guard lock(mutex_);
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
    std::function<void(Process*)> died_;

public:
    const Clock::time_point started_;

private:
    std::thread reader_;
    std::mutex writeMutex_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::map<qint64, std::optional<QByteArray>> waiting_;
    qint64 nextId_ = 1;
    bool dead_ = false;
    bool reaped_ = false;
};

struct LlamaTextModel::Exchange {
    std::expected<QByteArray, Failure> answer;
};

LlamaTextModel::LlamaTextModel(QString helper, std::function<QString()> modelPath, LlamaLimits limits)
    : helper_(std::move(helper)), modelPath_(std::move(modelPath)), limits_(limits) {
    if (!modelPath_)
        modelPath_ = [] { return deliverable::setting(deliverable::aiLocalModel); };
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

std::shared_ptr<LlamaTextModel::Process> LlamaTextModel::process(const QString& model) {
    std::shared_ptr<Process> replaced;
    std::lock_guard lock(mutex_);
    if (stopped_)
        return nullptr;
    if (process_ && !process_->dead() && process_->model() == model)
        return process_;
    if (process_ && !process_->dead())
        qInfo("corvella-llama: the model is now %s", qPrintable(model));
    replaced = std::move(process_);
    if (replaced)
        replaced->kill();
    process_ = Process::start(helper_, model, [this](Process* gone) { died(gone); });
    return process_;
}

void LlamaTextModel::died(Process* gone) {
    // On the dead helper's reader thread: the restart itself waits on the restarter's thread, which
    // may drop (and so join) this one.
    std::lock_guard lock(mutex_);
    if (stopped_ || process_.get() != gone)
        return; // stopped, or replaced by another model's helper
    // A helper that dies soon after its start again and again (a model that crashes llama.cpp as
    // it loads) is started after 1, 2, 4 … 60 s; one that lived a while comes back at once.
    const bool soon = Clock::now() - gone->started_ < std::chrono::seconds(10);
    quickDeaths_ = soon ? quickDeaths_ + 1 : 0;
    const auto wait =
        quickDeaths_ <= 1
            ? std::chrono::seconds(0)
            : std::min<std::chrono::seconds>(std::chrono::seconds(60),
                                             std::chrono::seconds(1 << std::min(quickDeaths_ - 2, 6)));
    restartAt_ = Clock::now() + wait;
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
        if (Clock::now() < restartAt_) {
            restartWake_.wait_until(lock, restartAt_);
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
    const auto process = this->process(model);
    if (!process)
        return {std::unexpected(stopped_ ? Failure::stopped : Failure::notStarted)};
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
    return {std::move(answer)};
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
    if (!exchange.answer)
        return QStringLiteral("unavailable");
    const auto reply = text_program::read(*exchange.answer);
    if (!reply)
        return QStringLiteral("unavailable");
    const QString word = QString::fromStdString(text_program::normalise(*reply).availability);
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
    if (prompt.isEmpty())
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
