#include "organize/PreviewContent.h"

#include "model/AppModel.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace corvella::app {

PreviewContent::PreviewContent(QObject* parent) : QObject(parent) {}

QObject* PreviewContent::appModelObject() const {
    return model_;
}

void PreviewContent::setAppModelObject(QObject* model) {
    setAppModel(qobject_cast<AppModel*>(model));
}

void PreviewContent::setAppModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_)
        connect(model_, &AppModel::quickLookChanged, this, &PreviewContent::follow);
    follow();
}

void PreviewContent::follow() {
    kind_.clear();
    image_.clear();
    text_.clear();
    title_.clear();
    const auto path = model_ ? model_->quickLook() : std::nullopt;
    if (path) {
        title_ = QFileInfo(*path).fileName();
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(*path);
        QImageReader reader(*path);
        if (reader.canRead()) {
            const QSize size = reader.size();
            if (!size.isValid() || qint64(size.width()) * size.height() * 4 > imageLimit) {
                kind_ = QStringLiteral("tooLarge");
            } else {
                kind_ = QStringLiteral("image");
                image_ = QUrl::fromLocalFile(*path);
            }
        } else if (mime.inherits(QStringLiteral("text/plain")) || mime.name().startsWith(u"text/")) {
            QFile file(*path);
            if (file.open(QIODevice::ReadOnly)) {
                kind_ = QStringLiteral("text");
                text_ = QString::fromUtf8(file.read(textLimit));
            }
        }
        if (kind_.isEmpty()) {
            // Pages of a PDF and every other kind open in their default application; the
            // application's own process never renders them.
            if (model_->platform().workspace)
                model_->platform().workspace->openFile(*path);
            Q_EMIT changed();
            model_->setQuickLook(std::nullopt);
            return;
        }
    }
    Q_EMIT changed();
}

void PreviewContent::close() {
    if (model_)
        model_->setQuickLook(std::nullopt);
}

} // namespace corvella::app
