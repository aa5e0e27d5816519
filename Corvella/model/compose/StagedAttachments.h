#pragma once

#include "model/session/EngineClient.h"
#include "model/session/SendRequests.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

// The files attached to one message while it is written. Each file is read off the main thread and
// handed to the engine, which keeps a copy until the message is sent or the file is taken off; from
// then on only its staging id travels. One list per composer. Only regular files are read, and never
// more than the limit allows, so a pipe or a device cannot hang the read.
namespace corvella::app {

class StagedAttachments : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList fileList READ fileList NOTIFY filesChanged)
    Q_PROPERTY(int adding READ adding NOTIFY addingChanged)
    Q_PROPERTY(QString error READ errorText WRITE setErrorText NOTIFY errorChanged)
    Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY filesChanged)
    Q_PROPERTY(QString totalSizeText READ totalSizeText NOTIFY filesChanged)
    Q_PROPERTY(QString spaceLine READ spaceLine NOTIFY filesChanged)

public:
    StagedAttachments(EngineClient client, QObject* parent = nullptr);

    const std::vector<StagedFile>& files() const { return files_; }
    void setFiles(std::vector<StagedFile> files);
    int adding() const { return adding_; }
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);
    QString errorText() const { return error_.value_or(QString()); }
    void setErrorText(const QString& text);
    qint64 totalSize() const;
    std::vector<QString> ids() const;

    // For the chips: id, name, mime, size and sizeText of each file.
    QVariantList fileList() const;
    QString totalSizeText() const;
    // "9,4 MB de 18,9 MB usados" once more than half the limit is used; empty before.
    QString spaceLine() const;

    // Stages the files one after the other; each lands in `files` or its failure in `error`.
    Q_INVOKABLE void add(const QList<QUrl>& urls);
    Q_INVOKABLE void removeId(const QString& id);
    void remove(const StagedFile& file) { removeId(file.id); }
    Q_INVOKABLE void discardAll();
    void append(const std::vector<StagedFile>& files);

signals:
    void filesChanged();
    void addingChanged();
    void errorChanged();

private:
    struct Batch;
    void next(std::shared_ptr<Batch> batch);
    void setAdding(int adding);
    void staged(const QByteArray& arguments, const QString& failure,
                const std::function<void(std::optional<QString>)>& finish);

    EngineClient client_;
    std::vector<StagedFile> files_;
    int adding_ = 0;
    std::optional<QString> error_;
};

} // namespace corvella::app
