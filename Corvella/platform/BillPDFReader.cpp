#include "platform/BillPDFReader.h"

#include "platform/Background.h"
#include "platform/ChildProcesses.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <optional>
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

// Written by the child on its error channel when the namespaces could not be had.
constexpr char uncontainedMark[] = "corvella: no network namespace\n";

void sayUncontainedOnce() {
    static std::atomic<bool> said = false;
    if (!said.exchange(true))
        qWarning("corvella-pdf: this system gives no network namespace; PDFs are read with the network "
                 "reachable, inside the resource limits and without the environment");
}

// Tesseract on one thread (OpenMP reads this as it loads); the place of its language data where the
// user set one. Nothing else.
QProcessEnvironment pdfEnvironment() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const QByteArray tessdata = qgetenv("TESSDATA_PREFIX");
    if (!tessdata.isEmpty())
        environment.insert(QStringLiteral("TESSDATA_PREFIX"), QString::fromLocal8Bit(tessdata));
    return environment;
}

} // namespace

ProcessBillPDFReader::ProcessBillPDFReader(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

ProcessBillPDFReader::~ProcessBillPDFReader() {
    if (running_) {
        running_->disconnect(this);
        running_->kill();
        running_->waitForFinished(2000);
    }
}

QString ProcessBillPDFReader::besideApplication() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvella-pdf"));
}

void ProcessBillPDFReader::text(const QString& path, const std::optional<QString>& password, bool recognize,
                                std::function<void(PDFReading)> done) {
    QJsonObject request{
        {QStringLiteral("path"), path},
        {QStringLiteral("password"), password ? QJsonValue(*password) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("recognize"), recognize}};
    enqueue({QJsonDocument(request).toJson(QJsonDocument::Compact), maxAnswerBytes,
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
    enqueue({QJsonDocument(request).toJson(QJsonDocument::Compact), maxPageAnswerBytes,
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

void ProcessBillPDFReader::startNext() {
    if (running_ || decoding_ || queue_.empty())
        return;
    output_.clear();
    overflow_ = false;
    if (!QFileInfo(program_).isExecutable()) {
        finish(std::nullopt);
        return;
    }
    const qint64 maxBytes = queue_.front().maxBytes;
    running_ = new QProcess(this);
    timer_ = new QTimer(running_);
    timer_->setSingleShot(true);
    QProcess* process = running_;
    connect(timer_, &QTimer::timeout, this, [process] { process->kill(); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, maxBytes] {
        output_ += process->readAllStandardOutput();
        if (output_.size() > maxBytes) {
            overflow_ = true;
            process->kill();
        }
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        output_ += process->readAllStandardOutput();
        const bool clean = status == QProcess::NormalExit && code == 0 && !overflow_;
        finish(clean ? std::optional<QByteArray>(output_) : std::nullopt);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(std::nullopt);
        (void)process;
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Its error channel is read only for the child's word that it could not leave the network.
    connect(process, &QProcess::readyReadStandardError, this, [process] {
        if (process->readAllStandardError().contains(uncontainedMark))
            sayUncontainedOnce();
    });
    // A PDF from a stranger is read by a program that holds nothing of the user's: no environment
    // (the session bus's address would reach the keyring), no descriptor but its three channels,
    // no network. Its resource limits it sets itself.
    process->setProcessEnvironment(pdfEnvironment());
    process->setChildProcessModifier([] {
        children::keepOnlyStandardChannels();
        if (!children::leaveTheNetwork())
            (void)!::write(STDERR_FILENO, uncontainedMark, sizeof uncontainedMark - 1);
    });
    timer_->start(timeoutMs);
    process->start(program_, {});
    process->write(queue_.front().json);
    process->closeWriteChannel();
}

void ProcessBillPDFReader::finish(std::optional<QByteArray> output) {
    if (queue_.empty())
        return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    if (running_) {
        running_->disconnect(this);
        running_->deleteLater();
        running_ = nullptr;
        timer_ = nullptr;
    }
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
