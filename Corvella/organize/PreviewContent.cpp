/*
 * Shows the model's quick look file as a picture, text or PDF pages, and hands other kinds to
 * their default application. follow() starts over whenever the quick look changes. PDF pages come
 * one at a time: askPage() asks, showPage() stores the answer and asks for the next, and unlock()
 * restarts that chain with a password. generation_ guards it all, since an answer that carries an
 * older number is dropped. PreviewPage paints one page into a texture of bounded size and follows
 * the content's signals.
 */
#include "organize/PreviewContent.h"

#include "model/AppModel.h"
#include "platform/Background.h"
#include "platform/BillPDFReader.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace corvella::app {

namespace {
// Shared by all previews and not deleted here, so whoever sets it must keep it alive or set it
// back to null. While it is null, follow() treats a PDF like any other file.
PDFPageRenderer* defaultRenderer = nullptr;
}

void PreviewContent::setDefaultRenderer(PDFPageRenderer* renderer) {
    defaultRenderer = renderer;
}

PreviewContent::PreviewContent(QObject* parent) : QObject(parent) {}

QObject* PreviewContent::appModelObject() const {
    return model_;
}

void PreviewContent::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void PreviewContent::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            model_.connect(&m, &AppModel::quickLookChanged, this, &PreviewContent::follow);
        }))
        return;
    // Run at once, so a file already in quick look shows without waiting for the next change.
    follow();
}

void PreviewContent::follow() {
    // Raised before anything else, so page answers for the former file no longer match.
    ++generation_;
    kind_.clear();
    image_.clear();
    text_.clear();
    title_.clear();
    pdfPath_.clear();
    totalPages_ = 0;
    pages_.clear();
    password_.reset();
    wrongPassword_ = false;
    const auto path = model_ ? model_->quickLook() : std::nullopt;
    if (path) {
        title_ = QFileInfo(*path).fileName();
        // Tested before the image reader, because Qt's PDF image plugin, where installed, could
        // take the file for a picture.
        if (defaultRenderer && isPdf(*path)) {
            showPdf(*path);
            Q_EMIT changed();
            return;
        }
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(*path);
        QImageReader reader(*path);
        if (reader.canRead()) {
            const QSize size = reader.size();
            // The size is read without decoding the picture, and four bytes are counted per pixel:
            // 8000 by 6000 comes to 192,000,000 bytes. The 64-bit product keeps large sides from
            // overflowing. A picture that does not tell its size cannot be bounded and counts as
            // too large.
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
                // At most textLimit bytes are read, whatever the size of the file.
                text_ = QString::fromUtf8(file.read(textLimit));
            }
        }
        // Still empty when the file is neither picture nor text, or when a text file could not be
        // opened.
        if (kind_.isEmpty()) {
            leaveToDefaultApplication(*path);
            return;
        }
    }
    Q_EMIT changed();
}

bool PreviewContent::isPdf(const QString& path) {
    return QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("application/pdf"));
}

void PreviewContent::leaveToDefaultApplication(const QString& path) {
    // What the preview does not show opens in its default application, unless opening it would run
    // it: the same refusal as "Abrir".
    if (model_->platform().workspace && !isRunnableFile(path))
        model_->platform().workspace->openFile(path);
    Q_EMIT changed();
    // Clearing the quick look can lead back into follow() through quickLookChanged, so it comes
    // last, and follow() returns right after this call.
    model_->setQuickLook(std::nullopt);
}

void PreviewContent::showPdf(const QString& path) {
    kind_ = QStringLiteral("pdf");
    pdfPath_ = path;
    askPage(0);
}

void PreviewContent::askPage(int index) {
    PDFPageRenderer* renderer = defaultRenderer;
    if (!renderer)
        return;
    // The answer may come after the file changed or this object is gone; the number and the
    // guarded pointer let it find out.
    const quint64 generation = generation_;
    QPointer<PreviewContent> self(this);
    renderer->page(pdfPath_, index, pageScale, password_, [self, generation, index](PDFPage page) {
        if (!self || self->generation_ != generation || !self->model_)
            return;
        if (qint64(page.image.width()) * page.image.height() <= maxPagePixels) {
            self->showPage(index, std::move(page));
            return;
        }
        // Smoothing millions of pixels down takes a while: on a worker, and the page is shown once
        // back here if its file still is.
        inBackground(
            self,
            [page] {
                PDFPage shrunk = page;
                shrunk.image = withinPixels(page.image);
                return shrunk;
            },
            [self, generation, index](PDFPage shrunk) {
                if (self->generation_ == generation && self->model_)
                    self->showPage(index, std::move(shrunk));
            });
    });
}

bool PreviewContent::canUnlock(const QString& password) const {
    return kind_ == u"pdfLocked" && !password.isEmpty();
}

void PreviewContent::unlock(const QString& password) {
    if (!canUnlock(password))
        return;
    // Answers still on their way for the locked file are dropped.
    ++generation_;
    // Kept for the whole file, since askPage() sends it along with each page.
    password_ = password;
    wrongPassword_ = false;
    kind_ = QStringLiteral("pdf");
    totalPages_ = 0;
    pages_.clear();
    askPage(0);
    Q_EMIT changed();
}

QImage PreviewContent::withinPixels(const QImage& image) {
    const qint64 pixels = qint64(image.width()) * image.height();
    if (pixels <= maxPagePixels)
        return image;
    // The root spreads the cut over both sides: an image with four times the allowed pixels gets
    // 0.5, so half the width and half the height. The lower bound of 1 keeps a very thin image
    // from losing a side altogether.
    const double shrink = std::sqrt(double(maxPagePixels) / double(pixels));
    return image.scaled(
        QSize(std::max(1, int(image.width() * shrink)), std::max(1, int(image.height() * shrink))),
        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PreviewContent::showPage(int index, PDFPage page) {
    // The first page speaks for the whole file: if it is locked or fails, the kind changes and no
    // further page is asked for.
    if (index == 0) {
        if (page.outcome == PDFPage::Outcome::locked) {
            kind_ = QStringLiteral("pdfLocked");
            // Has to be read before the password is dropped: a locked answer to a request that
            // carried a password means it was wrong, while the first request carries none and
            // merely leads to the question.
            wrongPassword_ = password_.has_value();
            password_.reset();
            Q_EMIT changed();
            return;
        }
        if (page.outcome != PDFPage::Outcome::page) {
            kind_ = QStringLiteral("pdfFailed");
            Q_EMIT changed();
            return;
        }
        totalPages_ = page.pages;
        // Makes room for at most maxPages pages, and for at least one, so the first page has its
        // place even if the count is 0.
        pages_.resize(std::size_t(std::clamp(page.pages, 1, maxPages)));
        pages_[0].image = std::move(page.image);
        Q_EMIT changed();
    } else if (std::size_t(index) < pages_.size()) {
        Page& shown = pages_[std::size_t(index)];
        // A later page that fails is only marked, and the chain goes on to the next one.
        if (page.outcome == PDFPage::Outcome::page)
            shown.image = std::move(page.image);
        else
            shown.failed = true;
        Q_EMIT pageChanged(index);
    }
    // Asked only now that this page has arrived, so a long file does not queue all its pages at
    // once.
    if (std::size_t(index + 1) < pages_.size())
        askPage(index + 1);
}

QString PreviewContent::pagesNote() const {
    // A note is due only when pages were cut off: 50 shown of 120 gives one, 50 of 50 does not.
    if (pages_.empty() || totalPages_ <= int(pages_.size()))
        return {};
    return QStringLiteral("A prévia mostra as %1 primeiras das %2 páginas.")
        .arg(pages_.size())
        .arg(totalPages_);
}

QImage PreviewContent::pageImage(int index) const {
    return index >= 0 && std::size_t(index) < pages_.size() ? pages_[std::size_t(index)].image : QImage();
}

bool PreviewContent::pageFailed(int index) const {
    return index >= 0 && std::size_t(index) < pages_.size() && pages_[std::size_t(index)].failed;
}

double PreviewContent::boundedAspect(double aspect) {
    // Written as a negation so that zero and negative values both fail. The fallback is the height
    // over width of an upright A4 page, about 1.41.
    if (!std::isfinite(aspect) || !(aspect > 0))
        return 297.0 / 210.0;
    return std::clamp(aspect, 1.0 / maxAspect, maxAspect);
}

double PreviewContent::pageAspect(int index) const {
    // A page that has not arrived borrows the first page's shape, so the layout moves little when
    // it comes in.
    for (const QImage& image : {pageImage(index), pageImage(0)})
        if (!image.isNull())
            return boundedAspect(double(image.height()) / image.width());
    return 297.0 / 210.0;
}

void PreviewContent::close() {
    if (model_)
        model_->setQuickLook(std::nullopt);
}

} // namespace corvella::app

namespace corvella::app {

PreviewPage::PreviewPage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Painted into a texture of bounded size whatever the item's: see textureFor.
    connect(this, &QQuickItem::widthChanged, this, &PreviewPage::boundTexture);
    connect(this, &QQuickItem::heightChanged, this, &PreviewPage::boundTexture);
    boundTexture();
}

QSize PreviewPage::textureFor(QSizeF item, QSize picture) {
    // The negated comparisons also catch sizes that are not numbers. One pixel is the least a
    // texture gets.
    if (!(item.width() >= 1) || !(item.height() >= 1) || !std::isfinite(item.width()) ||
        !std::isfinite(item.height()))
        return QSize(1, 1);
    // More texture than the picture has pixels would add no detail, so the smaller of the picture
    // and the cap is the budget. For a picture of 1000 by 500 under the cap, an item of 2000 by
    // 1000 shrinks by the root of a quarter and gets 1000 by 500.
    const double budget = double(std::min<qint64>(
        PreviewContent::maxPagePixels,
        picture.isEmpty() ? PreviewContent::maxPagePixels : qint64(picture.width()) * picture.height()));
    const double pixels = item.width() * item.height();
    const double shrink = pixels > budget ? std::sqrt(budget / pixels) : 1.0;
    return QSize(std::max(1, int(item.width() * shrink)), std::max(1, int(item.height() * shrink)));
}

void PreviewPage::boundTexture() {
    // The item has no window until it is placed in one; until then it counts plain pixels.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    setTextureSize(textureFor(size() * ratio, content_ ? content_->pageImage(page_).size() : QSize()));
}

void PreviewPage::setContent(PreviewContent* content) {
    if (content_ == content)
        return;
    // Otherwise the former content would go on repainting this item.
    if (content_)
        disconnect(content_, nullptr, this, nullptr);
    content_ = content;
    if (content_) {
        connect(content_, &PreviewContent::changed, this, [this] {
            // A new picture changes the budget, so the texture is sized again before repainting.
            boundTexture();
            update();
            Q_EMIT changed();
        });
        connect(content_, &PreviewContent::pageChanged, this, [this](int index) {
            if (index != page_)
                return;
            boundTexture();
            update();
            Q_EMIT changed();
        });
    }
    boundTexture();
    update();
    Q_EMIT changed();
}

void PreviewPage::setPage(int page) {
    if (page_ == page)
        return;
    page_ = page;
    boundTexture();
    update();
    Q_EMIT changed();
}

bool PreviewPage::ready() const {
    return content_ && !content_->pageImage(page_).isNull();
}

bool PreviewPage::failed() const {
    return content_ && content_->pageFailed(page_);
}

double PreviewPage::aspect() const {
    return content_ ? content_->pageAspect(page_) : 297.0 / 210.0;
}

void PreviewPage::paint(QPainter* painter) {
    const QImage image = content_ ? content_->pageImage(page_) : QImage();
    // Nothing is drawn until the page arrives.
    if (image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // In its own proportions within the item, which is never beyond maxAspect.
    const QSizeF fitted = QSizeF(image.size()).scaled(boundingRect().size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    // What the kept proportions leave over is split evenly between both sides.
    target.moveCenter(boundingRect().center());
    painter->drawImage(target, image);
}

} // namespace corvella::app
