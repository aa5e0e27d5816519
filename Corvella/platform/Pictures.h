#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Pictures from outside (a web site's icon, the avatar service's answer, a file the user picked)
// are decoded here and handed on only as PNG bytes that this code wrote itself. Decoding stays under
// an allocation limit: a small file that declares a huge picture is refused before memory is taken
// for it, like a body that is no picture. Safe from any thread.
namespace corvella::app {

struct CheckedPicture {
    QByteArray png;
    int width = 0;
    int height = 0;
};

class Pictures {
public:
    virtual ~Pictures() = default;
    // The widest image in the bytes, turned by its orientation; when `maxPixelSize` is above 0 and
    // the picture is larger, scaled down so that its longer side is `maxPixelSize`.
    virtual std::optional<CheckedPicture> fromData(const QByteArray& data, int maxPixelSize) const = 0;
    virtual std::optional<CheckedPicture> fromFile(const QString& path, int maxPixelSize) const = 0;
};

// Qt's image readers (with the image-formats plugins for TIFF) and writer; HEIF files (HEIC) through
// libheif, which Debian's Qt lacks.
class ImagePictures : public Pictures {
public:
    // Pixels times four bytes above this are refused.
    static constexpr qint64 allocationLimitBytes = 256ll * 1024 * 1024;
    // A HEIF file is read whole before decoding; a larger one is refused.
    static constexpr qint64 heifFileLimitBytes = 64ll * 1024 * 1024;
    std::optional<CheckedPicture> fromData(const QByteArray& data, int maxPixelSize) const override;
    std::optional<CheckedPicture> fromFile(const QString& path, int maxPixelSize) const override;
    static const ImagePictures& shared();
};

} // namespace corvella::app
