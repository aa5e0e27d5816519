/*
 * Turns picture bytes or a file into PNG, with an empty optional for any failure. Both entry
 * points look at the first 64 bytes to pick a route: libheif for HEIF data, Qt's image reader for
 * the rest. Each route checks the declared size before decoding pixels, and both end in the same
 * step, which scales down and writes the PNG. No state is kept between calls beyond libheif's
 * one-time setup.
 */
#include "platform/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <libheif/heif.h>
#include <memory>

namespace corvella::app {

namespace {

bool withinLimit(QSize size) {
    // Widened to 64 bits before multiplying, since a large declared size would overflow an int.
    // 8192 x 8192 x 4 is exactly 256 MiB and passes; one more column is refused.
    return size.isValid() && qint64(size.width()) * size.height() * 4 <= ImagePictures::allocationLimitBytes;
}

// The picture scaled down to `maxPixelSize` when asked and larger, written as PNG.
std::optional<CheckedPicture> encode(QImage image, int maxPixelSize) {
    // Never enlarges: with a limit of 1000, 4000 x 3000 becomes 1000 x 750, while 800 x 600 stays
    // as it is. Zero or less keeps the full size.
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

// HEIF files (a phone's HEIC photos): Debian's Qt has no reader for them, so libheif decodes them.
bool isHeif(QByteArrayView head) {
    if (head.size() < 12)
        return false;
    const auto result = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), int(head.size()));
    // A HEIF brand that libheif reports as unsupported still counts, so such a file goes to
    // libheif and not to Qt's readers.
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

// The primary image, turned and mirrored as the file says, refused when its declared size is over
// the allocation limit before any pixel is decoded.
std::optional<CheckedPicture> decodeHeif(const QByteArray& data, int maxPixelSize) {
    struct Library {
        Library() { heif_init(nullptr); }
        ~Library() { heif_deinit(); }
    };
    // Set up once, by the first HEIF decode on whichever thread, and released at program exit.
    static Library library;
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                        heif_context_free);
    if (!context)
        return std::nullopt;
    // The context only refers to `data`, so the bytes must outlive it; it is freed before this
    // function returns.
    if (heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()),
                                                   nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        rawHandle, heif_image_handle_release);
    if (!withinLimit(
            QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))))
        return std::nullopt;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                .code != heif_error_Ok ||
        !rawImage)
        return std::nullopt;
    std::unique_ptr<heif_image, decltype(&heif_image_release)> decoded(rawImage, heif_image_release);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // Checked again because the decoded image states its own size, which need not match what the
    // handle declared.
    if (!pixels || width <= 0 || height <= 0 || !withinLimit(QSize(width, height)))
        return std::nullopt;
    // A deep copy: the pixels belong to the decoded image, released on the way out.
    const QImage image = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
    if (image.isNull())
        return std::nullopt;
    return encode(image, maxPixelSize);
}

std::optional<CheckedPicture> decode(QIODevice* device, int maxPixelSize) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    // Qt takes this limit in megabytes: 256 here.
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
            // Strictly wider, so the first of equally wide images wins: widths 16, 48, 48 pick
            // index 1.
            if (s.isValid() && (best < 0 || s.width() > bestSize.width())) {
                best = i;
                bestSize = s;
            }
        }
        // The loop leaves the reader on the last image it visited, so it has to go back to the
        // chosen one before size and pixels are read.
        if (best >= 0)
            reader.jumpToImage(best);
    }
    const QSize declared = reader.size();
    // A JPEG can be shrunk while it is decoded, so a declared size over the limit does not rule it
    // out: 20000 x 10000 with a limit of 512 is read as 512 x 256.
    const bool scaledDecode = reader.format() == "jpeg" && maxPixelSize > 0;
    if (declared.isValid() && !withinLimit(declared) && !scaledDecode)
        return std::nullopt;
    if (scaledDecode && declared.isValid() && std::max(declared.width(), declared.height()) > maxPixelSize)
        reader.setScaledSize(declared.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return encode(std::move(image), maxPixelSize);
}

} // namespace

std::optional<CheckedPicture> ImagePictures::fromData(const QByteArray& data, int maxPixelSize) const {
    if (data.isEmpty())
        return std::nullopt;
    if (isHeif(QByteArrayView(data).first(std::min<qsizetype>(data.size(), 64))))
        return decodeHeif(data, maxPixelSize);
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, maxPixelSize);
}

std::optional<CheckedPicture> ImagePictures::fromFile(const QString& path, int maxPixelSize) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Peeking leaves the position at the start, so either decoder still sees the file from its
    // first byte.
    if (isHeif(file.peek(64))) {
        // Read whole: libheif decodes from memory. Larger files are no photo anyone picks.
        if (file.size() > heifFileLimitBytes)
            return std::nullopt;
        return decodeHeif(file.readAll(), maxPixelSize);
    }
    return decode(&file, maxPixelSize);
}

const ImagePictures& ImagePictures::shared() {
    static const ImagePictures pictures;
    return pictures;
}

} // namespace corvella::app
