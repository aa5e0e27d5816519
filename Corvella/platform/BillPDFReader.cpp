#include "platform/BillPDFReader.h"

#include "platform/Background.h"
#include "platform/ChildProcesses.h"
#include "platform/ChildSandbox.h"
#include "platform/Folders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::app {

namespace {

// The program's answer as a JSON object, or nothing where it is longer than its kind may be or no
// object at all.
std::optional<QJsonObject> answerObject(const QByteArray& output, qsizetype limit) {
    if (output.size() > limit)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void sayUncontainedOnce() {
    static std::atomic<bool> said = false;
    if (!said.exchange(true))
        qWarning("corvella-pdf: this system gives no network namespace; PDFs are read with the network "
                 "and the user's files reachable, inside the system-call filter and the resource limits "
                 "and without the environment");
}

// Tesseract on one thread (OpenMP reads this as it loads); the place of its language data where the
// user set one. Nothing else.
QStringList pdfEnvironment() {
    QStringList environment{QStringLiteral("OMP_THREAD_LIMIT=1")};
    const QByteArray tessdata = qgetenv("TESSDATA_PREFIX");
    if (!tessdata.isEmpty())
        environment << QStringLiteral("TESSDATA_PREFIX=") + QString::fromLocal8Bit(tessdata);
    return environment;
}

} // namespace

ProcessBillPDFReader::ProcessBillPDFReader(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

ProcessBillPDFReader::~ProcessBillPDFReader() {
    // The worker hands its answer over through the event queue, which a reader that is gone no
    // longer reads; the program is killed so that the worker ends now.
    if (running_)
        ::kill(running_, SIGKILL);
    if (worker_.joinable())
        worker_.join();
}

QString ProcessBillPDFReader::besideApplication() {
    return QDir(folders::helperDirectory(QCoreApplication::applicationDirPath()))
        .filePath(QStringLiteral("corvella-pdf"));
}

void ProcessBillPDFReader::text(const QString& path, const std::optional<QString>& password, bool recognize,
                                std::function<void(PDFReading)> done) {
    QJsonObject request{
        {QStringLiteral("path"), path},
        {QStringLiteral("password"), password ? QJsonValue(*password) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("recognize"), recognize}};
    enqueue({QJsonDocument(request).toJson(QJsonDocument::Compact), path, maxAnswerBytes,
             [done = std::move(done)](std::optional<QByteArray> output) -> std::function<void()> {
                 return [done, reading = output ? decodeAnswer(*output) : PDFReading{}] {
                     done(reading);
                 };
             },
             false});
}

void ProcessBillPDFReader::page(const QString& path, int index, double scale,
                                const std::optional<QString>& password, std::function<void(PDFPage)> done) {
    QJsonObject request{
        {QStringLiteral("path"), path}, {QStringLiteral("page"), index}, {QStringLiteral("scale"), scale}};
    if (password)
        request.insert(QStringLiteral("password"), *password);
    enqueue({QJsonDocument(request).toJson(QJsonDocument::Compact), path, maxPageAnswerBytes,
             [done = std::move(done)](std::optional<QByteArray> output) -> std::function<void()> {
                 return [done, page = output ? decodePageAnswer(*output) : PDFPage{}] {
                     done(page);
                 };
             },
             true});
}

void ProcessBillPDFReader::enqueue(Request request) {
    queue_.push_back(std::move(request));
    // Answers never come inline, even when the program cannot start.
    QPointer<ProcessBillPDFReader> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->startNext();
    });
}

PDFReading ProcessBillPDFReader::decodeAnswer(const QByteArray& output) {
    const std::optional<QJsonObject> parsed = answerObject(output, maxAnswerBytes);
    if (!parsed)
        return {};
    const QJsonObject& answer = *parsed;
    const QString outcome = answer.value(QStringLiteral("outcome")).toString();
    if (outcome == QLatin1String("text")) {
        const QJsonValue text = answer.value(QStringLiteral("text"));
        if (!text.isString())
            return {};
        return {PDFReading::Outcome::text, text.toString()};
    }
    if (outcome == QLatin1String("locked"))
        return {PDFReading::Outcome::locked, {}};
    return {};
}

PDFPage ProcessBillPDFReader::decodePageAnswer(const QByteArray& output) {
    const std::optional<QJsonObject> parsed = answerObject(output, maxPageAnswerBytes);
    if (!parsed)
        return {};
    const QJsonObject& answer = *parsed;
    const QString outcome = answer.value(QStringLiteral("outcome")).toString();
    const QJsonValue pages = answer.value(QStringLiteral("pages"));
    const auto count = [&pages]() -> std::optional<int> {
        if (!pages.isDouble() || pages.toDouble() < 0 || pages.toDouble() != double(pages.toInt()))
            return std::nullopt;
        return pages.toInt();
    };
    if (outcome == QLatin1String("locked"))
        return {PDFPage::Outcome::locked, 0, {}};
    if (outcome == QLatin1String("noPage")) {
        if (const auto n = count())
            return {PDFPage::Outcome::noPage, *n, {}};
        return {};
    }
    if (outcome != QLatin1String("page"))
        return {};
    const auto n = count();
    const int width = answer.value(QStringLiteral("width")).toInt(-1);
    const int height = answer.value(QStringLiteral("height")).toInt(-1);
    const QJsonValue png = answer.value(QStringLiteral("png"));
    if (!n || *n < 1 || width < 1 || height < 1 || width > 3001 || height > 3001 || !png.isString())
        return {};
    const auto bytes =
        QByteArray::fromBase64Encoding(png.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return {};
    // Only a PNG, and read only once its header agrees with the size given: the picture is never
    // larger than the renderer's bounds, whatever the bytes claim.
    if (!bytes.decoded.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    QBuffer buffer;
    buffer.setData(bytes.decoded);
    QImageReader reader(&buffer, "png");
    if (reader.size() != QSize(width, height))
        return {};
    const QImage image = reader.read();
    if (image.size() != QSize(width, height))
        return {};
    return {PDFPage::Outcome::page, *n, image};
}

namespace {

// One run of the program, on a thread of its own: the request written, the answer read up to its
// largest size, the error channel read for the child's word that it runs uncontained, the program
// killed past its deadline or its size, and reaped. The answer when it ended cleanly.
std::optional<QByteArray> runOnce(const children::SandboxedChild& child, const QByteArray& request,
                                  qint64 maxBytes, std::chrono::steady_clock::time_point deadline) {
    QByteArray output, error;
    qsizetype written = 0;
    bool inputOpen = true, outputOpen = true, errorOpen = true, bad = false;
    int input = child.input;
    while ((outputOpen || errorOpen) && !bad) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            bad = true;
            break;
        }
        pollfd fds[3] = {{outputOpen ? child.output : -1, POLLIN, 0},
                         {errorOpen ? child.error : -1, POLLIN, 0},
                         {inputOpen ? input : -1, POLLOUT, 0}};
        if (::poll(fds, 3, int(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR)
            break;
        char buffer[65536];
        if (fds[0].revents) {
            const ssize_t got = ::read(child.output, buffer, sizeof buffer);
            if (got > 0)
                output.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                outputOpen = false;
            if (output.size() > maxBytes)
                bad = true;
        }
        if (fds[1].revents) {
            const ssize_t got = ::read(child.error, buffer, sizeof buffer);
            if (got > 0 && error.size() < 4096)
                error.append(buffer, got);
            else if (got <= 0 && errno != EINTR)
                errorOpen = false;
        }
        if (fds[2].revents) {
            const ssize_t sent = written < request.size()
                                     ? ::send(input, request.constData() + written,
                                              size_t(request.size() - written), MSG_NOSIGNAL)
                                     : 0;
            if (sent > 0)
                written += sent;
            if (written >= request.size() || (sent < 0 && errno != EAGAIN && errno != EINTR)) {
                ::shutdown(input, SHUT_WR);
                inputOpen = false;
            }
        }
    }
    if (bad)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.input);
    ::close(child.output);
    ::close(child.error);
    if (error.contains(children::uncontainedMark))
        sayUncontainedOnce();
    if (bad || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace

void ProcessBillPDFReader::startNext() {
    if (running_ || decoding_ || queue_.empty())
        return;
    if (!QFileInfo(program_).isExecutable()) {
        finish(std::nullopt);
        return;
    }
    // A PDF from a stranger is read by a program that holds nothing of the user's: no environment
    // (the session bus's address would reach the keyring), no descriptor but its three channels,
    // and, in the children's sandbox, nothing in view but the program, the PDF and the language
    // data. Its memory and time limits it sets itself; it starts no process of its own (poppler and
    // tesseract run in it, on one thread), so that its address-space limit bounds all it takes.
    QStringList readable{program_, queue_.front().path};
    if (const QByteArray tessdata = qgetenv("TESSDATA_PREFIX"); !tessdata.isEmpty())
        readable << QFile::decodeName(tessdata);
    const children::Sandbox sandbox(readable, children::SandboxLimits{0, 32, false});
    const auto child = children::startSandboxed(
        sandbox,
        {QFileInfo(program_).absoluteFilePath(), {}, pdfEnvironment(), true, 0, children::uncontainedMark});
    if (!child) {
        finish(std::nullopt);
        return;
    }
    running_ = child->pid;
    if (worker_.joinable())
        worker_.join();
    QPointer<ProcessBillPDFReader> self(this);
    worker_ = std::thread(
        [self, child = *child, request = queue_.front().json, maxBytes = queue_.front().maxBytes,
         deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), guard = this] {
            auto output = runOnce(child, request, maxBytes, deadline);
            QMetaObject::invokeMethod(
                guard,
                [self, output = std::move(output)]() mutable {
                    if (self)
                        self->finish(std::move(output));
                },
                Qt::QueuedConnection);
        });
}

void ProcessBillPDFReader::finish(std::optional<QByteArray> output) {
    if (queue_.empty())
        return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    running_ = 0;
    if (!request.onWorker || !output) {
        request.answer(std::move(output))();
        startNext();
        return;
    }
    decoding_ = true;
    // A reader that is gone answers nothing more, as its queue went with it.
    QPointer<ProcessBillPDFReader> self(this);
    inBackground(
        this, [answer = std::move(request.answer), output = std::move(output)] { return answer(output); },
        [self](const std::function<void()>& handOver) {
            self->decoding_ = false;
            handOver();
            if (self)
                self->startNext();
        });
}

} // namespace corvella::app
