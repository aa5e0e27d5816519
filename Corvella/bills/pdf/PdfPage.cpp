/*
 * Renders one page of a PDF through poppler into a PNG held in memory, and offers the PNG and
 * base64 encoders as functions of their own. Both entry points, by path and by raw bytes, load a
 * document and pass it to renderDocument, which checks lock, page index and scale in that order
 * before drawing. The picture's pixels are then repacked as RGB and encoded. Failures come back as
 * a RenderedPage without a picture or as an empty string, not as an error message.
 */
#include "bills/pdf/PdfPage.h"

#include "bills/pdf/PdfText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <vector>
#include <zlib.h>

namespace corvella::pdf {

namespace {

// Installed as poppler's error function so that its messages about damaged PDFs are dropped
// instead of printed.
void quiet(const std::string&, void*) {}

// Also the starting point of a successful result, which adds size and PNG to it.
RenderedPage without(PageOutcome outcome, int pages = 0) {
    RenderedPage page;
    page.outcome = outcome;
    page.pages = pages;
    return page;
}

// PNG stores numbers with the highest byte first, whatever the machine's order; shifting gives
// that everywhere. 258 becomes 00 00 01 02.
void appendBigEndian(std::string& out, std::uint32_t value) {
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// The type must have at least four characters, since exactly four are read.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian(out,
                    std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

RenderedPage renderDocument(std::unique_ptr<poppler::document> document, int index, double scale,
                            const std::optional<std::string>& password) {
    if (!document)
        return {};
    // A locked document's pages are never touched: poppler 22.12 crashes on them. unlock() answers
    // whether the document is still locked; the preview asks the user for the password.
    if (document->is_locked()) {
        const std::string pw = password.value_or(std::string());
        // The tests run left to right: without a password no unlock is tried. The one password is
        // offered as both owner and user password.
        if (!password || document->unlock(pw, pw) || document->is_locked())
            return without(PageOutcome::locked);
    }
    const int pages = document->pages();
    // The index counts from zero and must lie below both the document's page count and maxPages.
    // The page count is still reported, so a caller can tell an index out of range from a document
    // that did not open.
    if (index < 0 || index >= std::min(pages, maxPages))
        return without(PageOutcome::noPage, std::max(pages, 0));
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page)
        return {};
    const poppler::rectf box = page->page_rect(poppler::media_box);
    const double applied = renderScale(box.width(), box.height(), scale);
    if (applied <= 0)
        return {};
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // PDF units are 1/72 inch, so the scale is pixels per unit: a page 612 units wide at scale 2
    // is drawn at 144 dpi and comes out about 1224 pixels wide.
    const poppler::image picture = renderer.render_page(page.get(), 72.0 * applied, 72.0 * applied);
    // The bounds hold for the picture itself too, whatever box poppler rendered.
    if (!picture.is_valid() || picture.format() != poppler::image::format_argb32 || picture.width() <= 0 ||
        picture.height() <= 0 || picture.width() > 3001 || picture.height() > 3001)
        return {};
    const int width = picture.width(), height = picture.height();
    // ARGB words in the machine's order, on white paper: their colour bytes become RGB rows.
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Rows are found through bytes_per_row, as a row may be longer in memory than its visible
        // pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(picture.const_data() +
                                                                 std::size_t(y) * picture.bytes_per_row());
        unsigned char* out = rgb.data() + std::size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // The word 0xFF336699 gives the bytes 33, 66, 99; the top byte, alpha, is dropped.
            const std::uint32_t argb = row[x];
            out[3 * x] = (argb >> 16) & 0xff;
            out[3 * x + 1] = (argb >> 8) & 0xff;
            out[3 * x + 2] = argb & 0xff;
        }
    }
    RenderedPage rendered = without(PageOutcome::page, pages);
    rendered.width = width;
    rendered.height = height;
    rendered.png = encodePng(rgb.data(), width, height, width * 3);
    if (rendered.png.empty())
        return {};
    return rendered;
}

} // namespace

// Zero means "do not render" and covers a request that is NaN, infinite, zero or negative, and a
// page without a usable bound. Otherwise the smaller value wins: asked 4 with a bound of 2.5 gives
// 2.5, asked 1 gives 1.
double renderScale(double pageWidth, double pageHeight, double asked) {
    if (!std::isfinite(asked) || !(asked > 0))
        return 0;
    const double bound = recognitionScale(pageWidth, pageHeight);
    // Written as a negation so that a NaN bound is refused too; bound <= 0 would let it through.
    if (!(bound > 0))
        return 0;
    return std::min(asked, bound);
}

RenderedPage renderPage(const std::string& path, int index, double scale,
                        const std::optional<std::string>& password) {
    poppler::set_debug_error_function(quiet, nullptr);
    return renderDocument(std::unique_ptr<poppler::document>(poppler::document::load_from_file(path)), index,
                          scale, password);
}

RenderedPage renderPageFromData(const std::string& data, int index, double scale,
                                const std::optional<std::string>& password) {
    poppler::set_debug_error_function(quiet, nullptr);
    // Poppler reads from the caller's bytes without copying them, so they must outlive the
    // document, which is gone once renderDocument has finished.
    return renderDocument(std::unique_ptr<poppler::document>(
                              poppler::document::load_from_raw_data(data.data(), int(data.size()))),
                          index, scale, password);
}

// The stride is the distance in bytes between row starts and may exceed width * 3; the extra bytes
// are skipped.
std::string encodePng(const unsigned char* rgb, int width, int height, int stride) {
    if (width <= 0 || height <= 0)
        return {};
    // Each row starts with its filter: "Up" (the difference from the row above), which leaves the
    // runs of blank paper and of repeated lines that deflate compresses best.
    const std::size_t rowBytes = std::size_t(width) * 3;
    std::string filtered((rowBytes + 1) * height, '\0');
    for (int y = 0; y < height; ++y) {
        char* out = filtered.data() + (rowBytes + 1) * y;
        const unsigned char* row = rgb + std::size_t(y) * stride;
        const unsigned char* above = y ? rgb + std::size_t(y - 1) * stride : nullptr;
        out[0] = 2;
        // Differences wrap at 256: 10 below 250 is stored as 16, and the reader gets 250 + 16 =
        // 266, which is 10 again. The first row has nothing above it and is stored as it is.
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[1 + i] = char(above ? row[i] - above[i] : row[i]);
    }
    // The worst-case size, so the output has room even if the data does not shrink. compress2
    // replaces it with the real length, to which the buffer is then cut.
    uLongf compressedSize = compressBound(uLong(filtered.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(filtered.data()), uLong(filtered.size()), 6) != Z_OK)
        return {};
    compressed.resize(compressedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, std::uint32_t(width));
    appendBigEndian(header, std::uint32_t(height));
    // The explicit length is needed: the bytes include zeros, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, standard filters, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

// Three bytes become four digits: "Man" gives "TWFu". A shorter tail is filled up with "=": "Ma"
// gives "TWE=" and "M" gives "TQ==". Empty input gives an empty text.
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to an unsigned byte comes first because char may be signed; a byte such as 0xFF
        // would otherwise spread ones into the upper bits and push the digit index out of range.
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += digits[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace corvella::pdf
