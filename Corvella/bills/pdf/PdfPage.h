#pragma once

#include <optional>
#include <string>

// Pages of a PDF as pictures, for the attachment preview: rendered inside corvella-pdf like its text,
// because poppler may crash on a malformed file. Plain C++ over poppler-cpp and zlib, no Qt.
namespace corvella::pdf {

enum class PageOutcome { page, locked, noPage, unreadable };

struct RenderedPage {
    PageOutcome outcome = PageOutcome::unreadable;
    int pages = 0; // the document's page count (page and noPage)
    int width = 0; // pixels of the picture
    int height = 0;
    std::string png;
};

// The scale a page is rendered at: the one asked for, within the same bounds as the pictures that
// are recognised (the longer side at most 3000 pixels, never more than three times the page's own
// size). 0 for a page without area or a scale that is not a positive number.
double renderScale(double pageWidth, double pageHeight, double asked);

// Page `index` (from 0) of the PDF at `path` as a PNG at `scale` (72 × scale dots per inch). Only the
// first pages are ever rendered, as many as are read for their text (maxPages); a page beyond them or
// beyond the document is noPage. A locked document is opened only with `password`; without one, or
// with one that does not open it, the page is locked.
RenderedPage renderPage(const std::string& path, int index, double scale,
                        const std::optional<std::string>& password = std::nullopt);
// The same from bytes in memory.
RenderedPage renderPageFromData(const std::string& data, int index, double scale,
                                const std::optional<std::string>& password = std::nullopt);

// A PNG of 8-bit RGB rows (`stride` bytes apart), compressed with zlib.
std::string encodePng(const unsigned char* rgb, int width, int height, int stride);
std::string base64(const std::string& bytes);

} // namespace corvella::pdf
