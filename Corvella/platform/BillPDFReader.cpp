#include "platform/BillPDFReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace corvella::app {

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
    queue_.push_back({QJsonDocument(request).toJson(QJsonDocument::Compact), std::move(done)});
    // Answers never come inline, even when the program cannot start.
    QPointer<ProcessBillPDFReader> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->running_)
            self->startNext();
    });
}

PDFReading ProcessBillPDFReader::decodeAnswer(const QByteArray& output) {
    if (output.size() > maxAnswerBytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject answer = document.object();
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

void ProcessBillPDFReader::startNext() {
    if (running_ || queue_.empty())
        return;
    output_.clear();
    overflow_ = false;
    if (!QFileInfo(program_).isExecutable()) {
        finish({});
        return;
    }
    running_ = new QProcess(this);
    timer_ = new QTimer(running_);
    timer_->setSingleShot(true);
    QProcess* process = running_;
    connect(timer_, &QTimer::timeout, this, [process] { process->kill(); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        output_ += process->readAllStandardOutput();
        if (output_.size() > maxAnswerBytes) {
            overflow_ = true;
            process->kill();
        }
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        output_ += process->readAllStandardOutput();
        const bool clean = status == QProcess::NormalExit && code == 0 && !overflow_;
        finish(clean ? decodeAnswer(output_) : PDFReading{});
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish({});
        (void)process;
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    // Tesseract on one thread (OpenMP reads this as it loads).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    timer_->start(timeoutMs);
    process->start(program_, {});
    process->write(queue_.front().json);
    process->closeWriteChannel();
}

void ProcessBillPDFReader::finish(PDFReading reading) {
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
    request.done(std::move(reading));
    startNext();
}

} // namespace corvella::app
