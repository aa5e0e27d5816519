#pragma once

#include <optional>
#include <string>

// The reading library of corvella-pdf: plain C++ over poppler-cpp and tesseract, no Qt. It runs only
// inside corvella-pdf, a process of its own, because poppler may crash on a malformed file.
namespace corvella::pdf {

enum class Outcome { text, locked, unreadable };

struct Reading {
    Outcome outcome = Outcome::unreadable;
    std::string text; // UTF-8; text only
};

// At most this many pages are read, and a PDF's text is cut to this many grapheme clusters.
inline constexpr int maxPages = 12;
inline constexpr std::size_t maxGraphemes = 120'000;

// The page text (recognize false) or the text recognised on page pictures (recognize true) of the
// PDF at `path`, opened with `password` (or the empty text) when it is locked.
Reading readText(const std::string& path, const std::optional<std::string>& password, bool recognize);
// The same from bytes in memory (the fuzzer's road).
Reading readTextFromData(const std::string& data, const std::optional<std::string>& password, bool recognize);

// The picture size for recognising a page: the longer side becomes 3000, never more than three times
// the page's own size. Answers width and height in pixels; {0, 0} for a page without area.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize recognitionSize(double pageWidth, double pageHeight);
// The scale of that picture against the page (72 × scale dots per inch).
double recognitionScale(double pageWidth, double pageHeight);

// The first `count` grapheme clusters of UTF-8 text (invalid bytes become U+FFFD).
std::string firstGraphemes(const std::string& text, std::size_t count);

// One request of corvella-pdf, a JSON object on standard input, and its answer on standard output.
// A request that does not read is answered as unreadable. A request with a "page" asks for that page
// as a picture ({"path", "page", "scale"}; renderPage) and is answered with {"outcome": "page",
// "pages", "width", "height", "png": the PNG in base64}, {"outcome": "noPage", "pages"}, "locked" or
// "unreadable".
std::string answerRequest(const std::string& requestJson);

} // namespace corvella::pdf
