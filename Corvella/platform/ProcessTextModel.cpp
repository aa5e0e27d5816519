#include "platform/ProcessTextModel.h"

#include "platform/DeliverableSettings.h"
#include "platform/LlamaTextModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <expected>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace corvella::app {

namespace {

using Clock = std::chrono::steady_clock;


void assertOffMainThread() {
    textmodel::assertOffMainThread("ProcessTextModel", "the text program is asked on the main thread");
}

QByteArray jsonText(const QString& text) {
    // A one-element array is the shortest way to Qt's own string escaping.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

// A started program; killed and reaped on the way out unless it was reaped already, so no run
// leaves a process or a zombie behind.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // True once the program has exited and was reaped.
    std::expected<bool, int> exited() {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done < 0)
            return errno == EINTR ? std::expected<bool, int>(false) : std::unexpected(errno);
        if (done == 0)
            return false;
        pid_ = -1;
        return true;
    }

private:
    pid_t pid_;
};

enum class RunFailure { notStarted, timedOut, failed, stopped };

int pollMillis(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 50));
}

// Starts `program`, writes `input` and closes its standard input, reads its output to the end and
// reaps it, all within `limit`. Once `stopped` is set the program is killed and reaped within one
// pause of the loop (50 ms at most).
std::expected<QByteArray, RunFailure> run(const QString& program, const QByteArray& input,
                                          std::chrono::milliseconds limit, const std::atomic<bool>& stopped) {
    const auto deadline = Clock::now() + limit;
    if (stopped)
        return std::unexpected(RunFailure::stopped);
    // Standard input is a socket so that writing to a program that quit without reading fails with
    // EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE in the application.
    int inputPair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
        return std::unexpected(RunFailure::notStarted);
    Descriptor oursIn(inputPair[0]), theirsIn(inputPair[1]);
    int outputPipe[2];
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        return std::unexpected(RunFailure::notStarted);
    Descriptor oursOut(outputPipe[0]), theirsOut(outputPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirsIn.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirsOut.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Whatever else is open here (the engine's sockets, the database) stays ours, also a descriptor
    // some library opened without O_CLOEXEC.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, piped;
    sigemptyset(&none);
    sigemptyset(&piped);
    sigaddset(&piped, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &piped);
    // A session of its own: the program reads mail from strangers, and holds no controlling
    // terminal to type into where the application was started from one.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    QByteArray path = QFile::encodeName(program);
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return std::unexpected(RunFailure::notStarted);
    Child child(pid);
    theirsIn.reset();
    theirsOut.reset();
    ::fcntl(oursIn.get(), F_SETFL, ::fcntl(oursIn.get(), F_GETFL) | O_NONBLOCK);
    ::fcntl(oursOut.get(), F_SETFL, ::fcntl(oursOut.get(), F_GETFL) | O_NONBLOCK);

    qsizetype written = 0;
    QByteArray output;
    bool outputDone = false;
    while (oursIn || !outputDone) {
        if (stopped)
            return std::unexpected(RunFailure::stopped);
        if (Clock::now() >= deadline)
            return std::unexpected(RunFailure::timedOut);
        pollfd fds[2];
        nfds_t count = 0;
        if (oursIn)
            fds[count++] = {oursIn.get(), POLLOUT, 0};
        if (!outputDone)
            fds[count++] = {oursOut.get(), POLLIN, 0};
        const int ready = ::poll(fds, count, pollMillis(deadline));
        if (ready < 0 && errno != EINTR)
            return std::unexpected(RunFailure::failed);
        if (ready <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (oursIn && fds[i].fd == oursIn.get()) {
                const ssize_t sent = ::send(fds[i].fd, input.constData() + written,
                                            size_t(input.size() - written), MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                    // It stopped reading: its answer, if any, still counts.
                    oursIn.reset();
                    continue;
                }
                if (sent > 0)
                    written += sent;
                if (written == input.size())
                    oursIn.reset(); // the end of the request
            } else {
                char buffer[16384];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got < 0 && errno != EAGAIN && errno != EINTR)
                    return std::unexpected(RunFailure::failed);
                if (got == 0)
                    outputDone = true;
                if (got > 0) {
                    output.append(buffer, got);
                    if (output.size() > kTextProgramOutputLimit)
                        return std::unexpected(RunFailure::failed);
                }
            }
        }
    }
    // The output ends as the program exits, a moment before it can be reaped: wait for the exit
    // itself through a descriptor of the process rather than looking again after fixed pauses.
    // (glibc 2.36's <sys/pidfd.h> cannot be included from C++: the system call directly.)
    Descriptor exit(int(::syscall(SYS_pidfd_open, pid, 0)));
    while (true) {
        const auto exited = child.exited();
        if (!exited)
            return std::unexpected(RunFailure::failed);
        if (*exited)
            return output;
        if (stopped)
            return std::unexpected(RunFailure::stopped);
        if (Clock::now() >= deadline)
            return std::unexpected(RunFailure::timedOut);
        if (exit) {
            pollfd fd{exit.get(), POLLIN, 0};
            ::poll(&fd, 1, pollMillis(deadline));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMillis(deadline) / 5 + 1));
        }
    }
}

bool isKnownAvailability(const std::string& word) {
    return word == "available" || word == "notEnabled" || word == "notEligible" || word == "notReady" ||
           word == "unavailable";
}

bool isKnownError(const std::string& word) {
    return word == "unavailable" || word == "too_long" || word == "guardrail" || word == "language" ||
           word == "failed";
}

// The top-level keys of one JSON object, in order, as they are written (escapes left as they are:
// a key spelt two ways with escapes is not caught, which no program does by accident). Only used
// after the text parsed as an object.
QList<QByteArrayView> topLevelKeys(QByteArrayView text) {
    QList<QByteArrayView> keys;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype start = i + 1;
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            if (depth == 1 && expectKey)
                keys.append(text.sliced(start, i - start));
            expectKey = false;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}

} // namespace

namespace text_program {

QByteArray statusRequest() {
    return QByteArrayLiteral(R"({"mode":"status"})");
}

QByteArray generateRequest(const QString& instructions, const QString& prompt) {
    return QByteArrayLiteral(R"({"mode":"generate","instructions":)") + jsonText(instructions) +
           QByteArrayLiteral(R"(,"prompt":)") + jsonText(prompt) +
           QByteArrayLiteral(R"(,"temperature":0.1})");
}

QByteArray planRequest(const QString& instructions, const QString& prompt, const QByteArray& schema) {
    return QByteArrayLiteral(R"({"mode":"plan","instructions":)") + jsonText(instructions) +
           QByteArrayLiteral(R"(,"prompt":)") + jsonText(prompt) + QByteArrayLiteral(R"(,"schema":)") +
           schema + QByteArrayLiteral(R"(,"temperature":0})");
}

std::optional<ffi::TextReply> read(QByteArrayView output) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QList<QByteArrayView> keys = topLevelKeys(output);
    for (qsizetype i = 0; i < keys.size(); ++i)
        for (qsizetype j = i + 1; j < keys.size(); ++j)
            if (keys[i] == keys[j])
                return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue availability = object.value(QLatin1String("availability"));
    if (!availability.isString())
        return std::nullopt;
    ffi::TextReply reply{availability.toString().toStdString(), std::nullopt, std::nullopt};
    for (auto [key, slot] : {std::pair{"error", &reply.error}, std::pair{"text", &reply.text}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        *slot = value.toString().toStdString();
    }
    return reply;
}

ffi::TextReply normalise(ffi::TextReply reply) {
    if (!isKnownAvailability(reply.availability))
        reply.availability = textmodel::unavailable;
    if (reply.availability != textmodel::available)
        return {reply.availability, std::nullopt, textmodel::unavailable};
    if (reply.error) {
        if (!isKnownError(*reply.error))
            reply.error = textmodel::failed;
        reply.text.reset();
    } else if (!reply.text) {
        reply.error = textmodel::failed;
    }
    return reply;
}

QString choose(const QString& applicationDir) {
    auto runnable = [](const QString& path) {
        const QFileInfo info(path);
        return !path.isEmpty() && info.isFile() && info.isExecutable();
    };
    const QString setting = deliverable::setting(deliverable::aiTextProgram);
    if (runnable(setting))
        return QFileInfo(setting).absoluteFilePath();
    const QString beside = applicationDir + QStringLiteral("/corvella-ai");
    if (!applicationDir.isEmpty() && runnable(beside))
        return beside;
    return {};
}

} // namespace text_program

// Counts a question while it is inside the model, so that the destructor can wait for it.
class ProcessTextModel::Call {
public:
    explicit Call(ProcessTextModel& model) : model_(model) {
        std::lock_guard lock(model_.callsMutex_);
        ++model_.calls_;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        std::lock_guard lock(model_.callsMutex_);
        if (--model_.calls_ == 0)
            model_.callsEnded_.notify_all();
    }

private:
    ProcessTextModel& model_;
};

ProcessTextModel::ProcessTextModel(QString program, TextProgramLimits limits)
    : program_(std::move(program)), limits_(limits) {}

ProcessTextModel::~ProcessTextModel() {
    stop();
    std::unique_lock lock(callsMutex_);
    callsEnded_.wait(lock, [this] { return calls_ == 0; });
}

void ProcessTextModel::stop() {
    stopped_ = true;
}

QString ProcessTextModel::availability() {
    assertOffMainThread();
    const Call call(*this);
    const auto output = run(program_, text_program::statusRequest(), limits_.status, stopped_);
    if (!output)
        return QStringLiteral("unavailable");
    const auto reply = text_program::read(*output);
    if (!reply)
        return QStringLiteral("unavailable");
    return QString::fromStdString(text_program::normalise(*reply).availability);
}

ffi::TextReply ProcessTextModel::generate(const QString& instructions, const QString& prompt) {
    return ask(text_program::generateRequest(instructions, prompt), prompt);
}

ffi::TextReply ProcessTextModel::plan(const QString& instructions, const QString& prompt,
                                      const QByteArray& schema) {
    return ask(text_program::planRequest(instructions, prompt, schema), prompt);
}

ffi::TextReply ProcessTextModel::ask(QByteArray request, const QString& prompt) {
    assertOffMainThread();
    const Call call(*this);
    // An empty prompt is never generated from; only the availability is asked, for the reply's word.
    if (prompt.isEmpty())
        return {availability().toStdString(), std::nullopt, textmodel::unavailable};
    const auto output = run(program_, request, limits_.generation, stopped_);
    if (!output) {
        if (output.error() == RunFailure::notStarted || output.error() == RunFailure::stopped)
            return {textmodel::unavailable, std::nullopt, textmodel::unavailable};
        return {textmodel::available, std::nullopt, textmodel::failed};
    }
    const auto reply = text_program::read(*output);
    if (!reply)
        return {textmodel::available, std::nullopt, textmodel::failed};
    return text_program::normalise(*reply);
}

std::unique_ptr<TextModel> chooseTextModel(const QString& applicationDir) {
    const QString program = text_program::choose(applicationDir);
    if (program.isEmpty()) {
        const QString helper = applicationDir + QStringLiteral("/corvella-llama");
        const QFileInfo info(helper);
        if (!applicationDir.isEmpty() && info.isFile() && info.isExecutable())
            return std::make_unique<LlamaTextModel>(helper);
        return std::make_unique<UnavailableTextModel>();
    }
    return std::make_unique<ProcessTextModel>(program);
}

} // namespace corvella::app
