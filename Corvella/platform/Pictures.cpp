#include "platform/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace corvella::app {

namespace {

bool withinLimit(QSize size) {
    return size.isValid() && qint64(size.width()) * size.height() * 4 <= ImagePictures::allocationLimitBytes;
}

std::optional<CheckedPicture> decode(QIODevice* device, int maxPixelSize) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(ImagePictures::allocationLimitBytes / (1024 * 1024)));
    if (!reader.canRead())
        return std::nullopt;
    // The widest image of a file holding several (an icon file's sizes).
    int best = -1;
    QSize bestSize;
    const int count = std::max(1, reader.imageCount());
    if (count > 1 && reader.supportsOption(QImageIOHandler::Size)) {
        for (int i = 0; i < count && i < 64; ++i) {
            if (!reader.jumpToImage(i))
                break;
            const QSize s = reader.size();
            if (s.isValid() && (best < 0 || s.width() > bestSize.width())) {
                best = i;
                bestSize = s;
            }
        }
        if (best >= 0)
            reader.jumpToImage(best);
    }
    const QSize declared = reader.size();
    const bool scaledDecode = reader.format() == "jpeg" && maxPixelSize > 0;
    if (declared.isValid() && !withinLimit(declared) && !scaledDecode)
        return std::nullopt;
    if (scaledDecode && declared.isValid() && std::max(declared.width(), declared.height()) > maxPixelSize)
        reader.setScaledSize(declared.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(image))
        return std::nullopt;
    return CheckedPicture{png, image.width(), image.height()};
}

} // namespace

std::optional<CheckedPicture> ImagePictures::fromData(const QByteArray& data, int maxPixelSize) const {
    if (data.isEmpty())
        return std::nullopt;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, maxPixelSize);
}

std::optional<CheckedPicture> ImagePictures::fromFile(const QString& path, int maxPixelSize) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(&file, maxPixelSize);
}

const ImagePictures& ImagePictures::shared() {
    static const ImagePictures pictures;
    return pictures;
}

} // namespace corvella::app
