/*
 * Stages local files with the engine and keeps the list of those it accepted. A call to add starts
 * a batch that next walks one file at a time: prepare reads and encodes the file in the
 * background, staged sends the result to the engine, and a finish callback moves on to the next
 * file. Files, error and the adding counter change through setters that signal only on a real
 * change. Failures travel as short codes and become user text just before they are stored.
 */
#include "model/compose/StagedAttachments.h"

#include "model/session/Commands.h"
#include "model/text/FileSize.h"
#include "model/text/SendTexts.h"
#include "platform/Background.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

namespace corvella::app {

// The progress of one add call, shared by the callbacks that carry it from file to file. index is
// the next URL to take; total starts at the staged size and grows by each file's size before it is
// read.
struct StagedAttachments::Batch {
    QList<QUrl> urls;
    qsizetype index = 0;
    qint64 total = 0;
};

namespace {

// What the worker hands back: the command's arguments as JSON text, or the failure code.
struct Prepared {
    QByteArray arguments;
    QString failure; // empty on success
};

// {"mime":…,"name":…,"data":"<Base64>"}. The file's Base64 goes into the text as it is (its
// alphabet needs no escaping in JSON) instead of through a QString and the JSON writer, which
// would copy the 24 MiB of an 18 MiB file into UTF-16 and escape it character by character.
QByteArray argumentsText(const QString& name, const QString& mime, const QByteArray& bytes) {
    // Name and mime go through the JSON writer because they may need escaping.
    QByteArray text =
        QJsonDocument(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("mime"), mime}})
            .toJson(QJsonDocument::Compact);
    // The object is reopened so that the data key can be appended as text; the last append closes
    // it again.
    text.chop(1); // the closing brace
    // Base64 turns every started group of 3 bytes into 4 characters: 4 bytes give (4 + 2) / 3 * 4
    // = 8. The 12 spare bytes cover the 11 characters of key, quotes and brace, so the large text
    // is not reallocated while it grows.
    const qsizetype encoded = (bytes.size() + 2) / 3 * 4;
    text.reserve(text.size() + encoded + 12);
    text.append(",\"data\":\"");
    text.append(bytes.toBase64());
    text.append("\"}");
    return text;
}

QString mediaType(const QString& name) {
    if (QFileInfo(name).suffix().isEmpty())
        return QStringLiteral("application/octet-stream");
    static const QMimeDatabase database;
    // Matches on the name alone, so the file's content is not opened for this.
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
}

Prepared prepare(const QString& path) {
    const QFileInfo info(path);
    // A pipe, socket or device may never end (or never start): only plain files are read.
    if (!info.isFile())
        return {{}, QStringLiteral("storage_failed")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("storage_failed")};
    // One byte more than the limit tells a file that grew past it since its size was read.
    const QByteArray bytes = file.read(attachmentLimitBytes + 1);
    if (bytes.size() > attachmentLimitBytes)
        return {{}, QStringLiteral("attachment_too_large")};
    // A failed read can return fewer bytes or none, which looks like a short or empty file; only
    // the error state tells them apart.
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("storage_failed")};
    const QString name = info.fileName();
    return {argumentsText(name, mediaType(name), bytes), {}};
}

} // namespace

StagedAttachments::StagedAttachments(EngineClient client, QObject* parent)
    : QObject(parent), client_(std::move(client)) {}

void StagedAttachments::setFiles(std::vector<StagedFile> files) {
    // An unchanged list emits nothing, so bindings to the sizes and the chips are not evaluated
    // again.
    if (files == files_)
        return;
    files_ = std::move(files);
    Q_EMIT filesChanged();
}

void StagedAttachments::setError(std::optional<QString> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

void StagedAttachments::setErrorText(const QString& text) {
    // Empty text stands for no error, matching what errorText returns when none is set.
    setError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void StagedAttachments::setAdding(int adding) {
    if (adding == adding_)
        return;
    adding_ = adding;
    Q_EMIT addingChanged();
}

qint64 StagedAttachments::totalSize() const {
    qint64 total = 0;
    for (const auto& f : files_)
        total += f.size;
    return total;
}

std::vector<QString> StagedAttachments::ids() const {
    std::vector<QString> out;
    out.reserve(files_.size());
    for (const auto& f : files_)
        out.push_back(f.id);
    return out;
}

QVariantList StagedAttachments::fileList() const {
    QVariantList out;
    for (const auto& f : files_)
        out.append(QVariantMap{{QStringLiteral("id"), f.id},
                               {QStringLiteral("name"), f.name},
                               {QStringLiteral("mime"), f.mime},
                               {QStringLiteral("size"), f.size},
                               {QStringLiteral("sizeText"), fileSizeText(f.size)}});
    return out;
}

QString StagedAttachments::totalSizeText() const {
    return fileSizeText(totalSize());
}

QString StagedAttachments::spaceLine() const {
    const qint64 total = totalSize();
    // Exactly half the limit still shows nothing.
    if (total <= attachmentLimitBytes / 2)
        return {};
    return fileSizeText(total) + QStringLiteral(" de ") + fileSizeText(attachmentLimitBytes) +
           QStringLiteral(" usados");
}

void StagedAttachments::add(const QList<QUrl>& urls) {
    // A new batch clears the message left by an earlier one.
    setError(std::nullopt);
    auto batch = std::make_shared<Batch>();
    batch->urls = urls;
    batch->total = totalSize();
    next(std::move(batch));
}

void StagedAttachments::next(std::shared_ptr<Batch> batch) {
    if (batch->index >= batch->urls.size())
        return;
    // A URL that is not a local file gives an empty path. It counts as 0 bytes here and then fails
    // in prepare with storage_failed.
    const QString path = batch->urls.at(batch->index++).toLocalFile();
    const QFileInfo info(path);
    batch->total += info.isFile() ? info.size() : 0;
    // Going over the limit ends the batch: this file and the ones after it are not read, while
    // those already staged stay. A total exactly at the limit passes.
    if (batch->total > attachmentLimitBytes) {
        setError(attachmentErrorMessage(QStringLiteral("attachment_too_large")));
        return;
    }
    setAdding(adding_ + 1);
    // Runs once per file, whatever the outcome. Unlike the limit above, a failure here does not
    // stop the batch, and a later failure replaces the earlier message.
    auto finish = [this, batch](std::optional<QString> failure) {
        if (failure)
            setError(attachmentErrorMessage(*failure));
        setAdding(adding_ - 1);
        next(batch);
    };
    inBackground(
        this, [path] { return prepare(path); },
        [this, finish](const Prepared& prepared) { staged(prepared.arguments, prepared.failure, finish); });
}

// Every path must end in finish, or adding_ would stay raised and the rest of the batch would not
// start.
void StagedAttachments::staged(const QByteArray& arguments, const QString& failure,
                               const std::function<void(std::optional<QString>)>& finish) {
    if (!failure.isEmpty())
        return finish(failure);
    client_.callWithText(
        command::mail_attachment_stage(), arguments, this, [this, finish](CallResult result) {
            // Uses the engine's own code when the error carries one, else the general storage
            // failure.
            if (!result)
                return finish(result.error().commandCode().value_or(QStringLiteral("storage_failed")));
            const auto file = decodeStagedFile(*result);
            if (!file)
                return finish(QStringLiteral("storage_failed"));
            // The list is copied when the answer arrives, not when the call is made, so files
            // added or removed in the meantime are respected.
            auto files = files_;
            files.push_back(*file);
            setFiles(std::move(files));
            finish(std::nullopt);
        });
}

void StagedAttachments::removeId(const QString& id) {
    auto files = files_;
    std::erase_if(files, [&](const StagedFile& f) { return f.id == id; });
    // The file leaves the list at once; the engine's answer is ignored. An id not in the list
    // changes nothing here but is still sent.
    setFiles(std::move(files));
    client_.call(command::mail_attachment_unstage(), {{QStringLiteral("id"), id}}, this, [](CallResult) {});
}

void StagedAttachments::discardAll() {
    // Works on a copy because each remove replaces files_, which would invalidate a loop over it.
    const auto files = files_;
    for (const auto& f : files)
        remove(f);
}

// Takes files that already have a staging id, so there is no read and no engine call. The whole
// group causes one filesChanged, and an empty group none.
void StagedAttachments::append(const std::vector<StagedFile>& files) {
    auto all = files_;
    all.insert(all.end(), files.begin(), files.end());
    setFiles(std::move(all));
}

} // namespace corvella::app
