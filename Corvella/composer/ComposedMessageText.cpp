/*
 * Splits a composed body into text and picture rows, fetches the pictures from the engine and
 * paints them. A new body text starts a pass in loadFrom, which requests one picture and moves on
 * to the next from the reply's callback. Each decoded picture is stored by content id and
 * announced by imagesChanged, which makes a ComposedPicture bound to the store repaint.
 */
#include "composer/ComposedMessageText.h"

#include "model/AppModel.h"
#include "model/mail/OperationRecords.h"
#include "model/session/Commands.h"
#include "model/text/ComposedPieces.h"
#include "model/text/RichMarkup.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace corvella::app {

ComposedMessagePictures::ComposedMessagePictures(QObject* parent) : QObject(parent) {}

QObject* ComposedMessagePictures::appModelObject() const {
    return appModel_.object();
}

void ComposedMessagePictures::setAppModelObject(QObject* object) {
    // A client that comes later starts no pass by itself.
    if (!appModel_.take(object, [this](AppModel& model) { client_ = model.client(); }))
        return;
    Q_EMIT changed();
}

void ComposedMessagePictures::setBodyText(const QString& text) {
    if (text == bodyText_)
        return;
    bodyText_ = text;
    // Announced before loading, so the rows can be shown while their pictures are still on the
    // way.
    Q_EMIT changed();
    loadImages();
}

QVariantList ComposedMessagePictures::pieces() const {
    QVariantList out;
    for (const auto& piece : composedPieces(bodyText_)) {
        QVariantMap row{{QStringLiteral("id"), piece.id},
                        {QStringLiteral("cid"), piece.cid.value_or(QString())}};
        // A picture row carries its cid and no html key; a text row has html and an empty cid.
        if (!piece.cid)
            row.insert(QStringLiteral("html"), escapedRunsHtml(RichMarkup::attributed(piece.text)));
        out.append(row);
    }
    return out;
}

QImage ComposedMessagePictures::image(const QString& cid) const {
    const auto found = images_.find(cid);
    return found != images_.end() ? found->second : QImage();
}

void ComposedMessagePictures::loadImages() {
    if (!client_)
        return;
    std::vector<QString> ids = composedPictureIds(bodyText_);
    if (ids.empty())
        return;
    loadFrom(std::move(ids), 0);
}

void ComposedMessagePictures::loadFrom(std::vector<QString> ids, size_t index) {
    // Pictures already held are not requested again: with a and b stored, the ids a, b, c start at
    // index 2. The test runs at each step, so it also sees what another pass has stored meanwhile.
    while (index < ids.size() && images_.count(ids[index]))
        ++index;
    if (index >= ids.size())
        return;
    // A copy, because ids is moved into the callback that still needs this id.
    const QString cid = ids[index];
    client_->call(command::mail_inline_image_load(), {{QStringLiteral("cid"), cid}}, this,
                  [this, ids = std::move(ids), index, cid](CallResult reply) mutable {
                      const auto text =
                          reply ? decodeOptionalText(*reply) : Decoded<std::optional<QString>>(std::nullopt);
                      // The call can fail, its reply can fail to decode, or it can hold no text.
                      // Each case stores nothing, so a later pass asks for the picture again.
                      if (reply && text && *text) {
                          const auto bytes = QByteArray::fromBase64Encoding(
                              (*text)->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                          QBuffer buffer;
                          buffer.setData(bytes.decoded);
                          // QImageReader keeps to its allocation limit: a huge declared size is refused.
                          QImageReader reader(&buffer);
                          QImage picture;
                          // bytes tests false when the Base64 text was malformed, so a partly
                          // decoded picture is never read.
                          if (bytes && buffer.open(QIODevice::ReadOnly) && reader.read(&picture)) {
                              images_[cid] = picture;
                              // Raised before the signal, so a binding that reads revision sees a
                              // new number and can call hasImage again.
                              ++revision_;
                              Q_EMIT imagesChanged();
                          }
                      }
                      // Runs after a failure too, so one bad picture does not hold up the rest.
                      loadFrom(std::move(ids), index + 1);
                  });
}

ComposedPicture::ComposedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ComposedPicture::setPictures(QObject* pictures) {
    // An object of another type casts to null and unbinds the item.
    auto* p = qobject_cast<ComposedMessagePictures*>(pictures);
    if (p == pictures_)
        return;
    if (pictures_)
        disconnect(pictures_, nullptr, this, nullptr);
    pictures_ = p;
    if (pictures_)
        connect(pictures_, &ComposedMessagePictures::imagesChanged, this, [this] {
            Q_EMIT changed();
            update();
        });
    Q_EMIT changed();
    update();
}

void ComposedPicture::setCid(const QString& cid) {
    if (cid == cid_)
        return;
    cid_ = cid;
    Q_EMIT changed();
    update();
}

bool ComposedPicture::loaded() const {
    return pictures_ && pictures_->hasImage(cid_);
}

qreal ComposedPicture::aspect() const {
    const QImage picture = pictures_ ? pictures_->image(cid_) : QImage();
    // Zero stands for no picture yet and also avoids dividing by a zero height; 400 by 200 gives
    // 2.
    return picture.isNull() || picture.height() == 0 ? 0 : qreal(picture.width()) / picture.height();
}

void ComposedPicture::paint(QPainter* painter) {
    const QImage picture = pictures_ ? pictures_->image(cid_) : QImage();
    if (picture.isNull())
        return;
    // As large as fits, proportions kept, centred: small pictures are enlarged too.
    QSizeF size = picture.size();
    // A 100 by 50 picture in a 300 by 300 item becomes 300 by 150 and is drawn from (0, 75).
    size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, picture);
}

} // namespace corvella::app
