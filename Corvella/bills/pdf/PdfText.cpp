/*
 * Turns one JSON request about a PDF into one JSON answer holding either the document's text or
 * one page as a picture. answerRequest chooses by the presence of "page": such a request goes to
 * renderPage, any other through readText to readDocument, which unlocks the document, walks its
 * first pages and takes their text from poppler or from tesseract. The page texts are joined and
 * cut by firstGraphemes before they enter the answer. Outcomes start as unreadable, so a request
 * that fails its checks gets that answer without a file being opened. One tesseract engine serves
 * the whole process, so pages are recognised one after another.
 */
#include "bills/pdf/PdfText.h"

#include "bills/pdf/PdfPage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <vector>

namespace corvella::pdf {

namespace {

// Poppler writes its complaints about malformed files to standard error; they say nothing useful
// to the caller.
void quiet(const std::string&, void*) {}

// The newline stands between entries only, and empty entries keep their place: {"a", "", "b"}
// gives "a\n\nb", so a page without text still shows as a gap.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Tesseract set up once per process: Portuguese then English, the LSTM engine only, and without its
// dictionaries, which would "correct" amounts and codes into words.
std::unique_ptr<tesseract::TessBaseAPI> makeRecogniser() {
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract reads these two settings only while it loads its language data, so they go through
    // Init; set afterwards they would change nothing.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values{"0", "0"};
    if (made->Init(nullptr, "por+eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    return made;
}

// A failed Init is remembered as null: it is not tried again in this process, and every page
// recognised afterwards comes out empty.
tesseract::TessBaseAPI* recogniser() {
    // Made by its initialiser so that it is destroyed before the caches tesseract makes inside Init.
    static std::unique_ptr<tesseract::TessBaseAPI> api = makeRecogniser();
    return api.get();
}

// The text lines recognised on one page rendered in grey levels; empty when recognition fails.
std::string recognisePage(const poppler::image& picture) {
    tesseract::TessBaseAPI* api = recogniser();
    // SetImage below is told one byte per pixel, so a picture in another format would be read as
    // the wrong pixels.
    if (!api || !picture.is_valid() || picture.format() != poppler::image::format_gray8)
        return {};
    const int width = picture.width(), height = picture.height(), stride = picture.bytes_per_row();
    const auto* grey = reinterpret_cast<const unsigned char*>(picture.const_data());
    api->SetImage(grey, width, height, 1, stride);
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return {};
    }
    std::vector<std::string> lines;
    // The iterator reads results that the engine holds, so the text is copied out before Clear()
    // drops them.
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            // The text comes as an array the caller must delete[]. On null, continue jumps to the
            // loop's condition, so the iterator still advances.
            std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!line)
                continue;
            std::string text(line.get());
            // Tesseract ends a line with its own newline; left in place, it would double the one
            // joinLines adds.
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            lines.push_back(std::move(text));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // Drops the picture and its results but keeps the loaded languages, so the next page needs no
    // new Init.
    api->Clear();
    return joinLines(lines);
}

// Takes ownership of the document; null, which is how poppler reports a failed load, becomes the
// default unreadable Reading.
Reading readDocument(std::unique_ptr<poppler::document> document, const std::optional<std::string>& password,
                     bool recognize) {
    if (!document)
        return {};
    if (document->is_locked()) {
        const std::string pw = password.value_or(std::string());
        // unlock() answers whether the document is still locked. A locked document's pages are never
        // touched: poppler 22.12 crashes on them.
        if (document->unlock(pw, pw) || document->is_locked())
            return {Outcome::locked, {}};
    }
    // A document of 30 pages is read up to its 12th. One with no pages gives the outcome text with
    // an empty string, not unreadable.
    const int count = std::min(document->pages(), maxPages);
    std::vector<std::string> pages;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        // A page that cannot be opened leaves an empty entry and the others are still read.
        if (!page) {
            pages.emplace_back();
            continue;
        }
        if (!recognize) {
            const poppler::byte_array utf8 = page->text().to_utf8();
            pages.emplace_back(utf8.begin(), utf8.end());
            continue;
        }
        const poppler::rectf box = page->page_rect(poppler::media_box);
        const double scale = recognitionScale(box.width(), box.height());
        if (scale <= 0) {
            pages.emplace_back();
            continue;
        }
        // Grey levels straight from the renderer: the recogniser works on them anyway, and one byte
        // per pixel makes the page picture a quarter of the size to fill, scale and hand over.
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_gray8);
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        // A PDF point is 1/72 inch, so scale 3 means 216 dots per inch. A failed rendering gives
        // an invalid picture, which recognisePage answers with empty text.
        pages.push_back(recognisePage(renderer.render_page(page.get(), 72.0 * scale, 72.0 * scale)));
    }
    // The cut comes after joining, so the limit holds for the whole document and not for each
    // page.
    return {Outcome::text, firstGraphemes(joinLines(pages), maxGraphemes)};
}

} // namespace

// The negated comparisons also turn NaN away, which `<= 0` would let through. A page of 595 × 842
// points would allow 3000 / 842 ≈ 3.56 and is held to 3; one of 2000 × 1000 gets 1.5.
double recognitionScale(double pageWidth, double pageHeight) {
    if (!(pageWidth > 0) || !(pageHeight > 0))
        return 0;
    return std::min(3000.0 / std::max(pageWidth, pageHeight), 3.0);
}

// Adding 0.5 before the cast rounds positive sizes to the nearest pixel: 595 × 842 at scale 3
// gives 1785 × 2526.
PixelSize recognitionSize(double pageWidth, double pageHeight) {
    const double scale = recognitionScale(pageWidth, pageHeight);
    if (scale <= 0)
        return {};
    return {int(pageWidth * scale + 0.5), int(pageHeight * scale + 0.5)};
}

std::string firstGraphemes(const std::string& text, std::size_t count) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string out;
    // Without a break iterator the text is returned whole, beyond `count` if it is longer.
    if (U_FAILURE(status) || !graphemes) {
        unicode.toUTF8String(out);
        return out;
    }
    graphemes->setText(unicode);
    // `end` is an offset in UTF-16 units that moves only when another boundary exists, so a short
    // text is kept entire and a count of 0 gives an empty string. For "e", a combining accent and
    // "x", a count of 1 ends at offset 2, keeping the accent with its letter.
    int32_t end = graphemes->first();
    for (std::size_t n = 0; n < count; ++n) {
        const int32_t next = graphemes->next();
        if (next == icu::BreakIterator::DONE)
            break;
        end = next;
    }
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

Reading readText(const std::string& path, const std::optional<std::string>& password, bool recognize) {
    // The error function is global to poppler and is set before loading, since parsing the file
    // already produces complaints.
    poppler::set_debug_error_function(quiet, nullptr);
    const std::string pw = password.value_or(std::string());
    return readDocument(std::unique_ptr<poppler::document>(poppler::document::load_from_file(path, pw, pw)),
                        password, recognize);
}

// Poppler reads from `data` without copying it, so the bytes must stay alive and unchanged until
// this returns.
Reading readTextFromData(const std::string& data, const std::optional<std::string>& password,
                         bool recognize) {
    poppler::set_debug_error_function(quiet, nullptr);
    const std::string pw = password.value_or(std::string());
    return readDocument(std::unique_ptr<poppler::document>(
                            poppler::document::load_from_raw_data(data.data(), int(data.size()), pw, pw)),
                        password, recognize);
}

namespace {

// A page asked for as a picture: {"path", "page", "scale"}.
std::string answerPageRequest(const nlohmann::json& request) {
    RenderedPage rendered;
    // On a const object, operator[] requires the key to exist, so contains() comes before each
    // access; "page" was already tested by answerRequest.
    if (request.contains("path") && request["path"].is_string() && request["page"].is_number_integer() &&
        request.contains("scale") && request["scale"].is_number() &&
        (!request.contains("password") || request["password"].is_string() || request["password"].is_null())) {
        // Any index outside the pages that may be rendered stays outside them once clamped.
        const int index = int(std::clamp<std::int64_t>(request["page"].get<std::int64_t>(), -1, maxPages));
        std::optional<std::string> password;
        // A null password counts as none, while an empty string is passed on as a password.
        if (request.contains("password") && request["password"].is_string())
            password = request["password"].get<std::string>();
        rendered =
            renderPage(request["path"].get<std::string>(), index, request["scale"].get<double>(), password);
    }
    nlohmann::json answer;
    switch (rendered.outcome) {
    case PageOutcome::page:
        // PNG bytes are not valid UTF-8, which a JSON string must be, hence base64.
        answer = {{"outcome", "page"},
                  {"pages", rendered.pages},
                  {"width", rendered.width},
                  {"height", rendered.height},
                  {"png", base64(rendered.png)}};
        break;
    case PageOutcome::noPage:
        answer = {{"outcome", "noPage"}, {"pages", rendered.pages}};
        break;
    case PageOutcome::locked:
        answer = {{"outcome", "locked"}};
        break;
    case PageOutcome::unreadable:
        answer = {{"outcome", "unreadable"}};
        break;
    }
    return answer.dump();
}

} // namespace

std::string answerRequest(const std::string& requestJson) {
    Reading reading;
    // With exceptions switched off, malformed JSON gives a discarded value; it is not an object,
    // so both branches below pass it by.
    const nlohmann::json request = nlohmann::json::parse(requestJson, nullptr, false);
    if (request.is_object() && request.contains("page"))
        return answerPageRequest(request);
    // One field of the wrong type rejects the whole request instead of being ignored: "recognize":
    // 1 is answered as unreadable.
    if (request.is_object() && request.contains("path") && request["path"].is_string() &&
        (!request.contains("recognize") || request["recognize"].is_boolean()) &&
        (!request.contains("password") || request["password"].is_string() || request["password"].is_null())) {
        std::optional<std::string> password;
        if (request.contains("password") && request["password"].is_string())
            password = request["password"].get<std::string>();
        reading = readText(request["path"].get<std::string>(), password, request.value("recognize", false));
    }
    nlohmann::json answer;
    switch (reading.outcome) {
    case Outcome::text:
        answer = {{"outcome", "text"}, {"text", reading.text}};
        break;
    case Outcome::locked:
        answer = {{"outcome", "locked"}};
        break;
    case Outcome::unreadable:
        answer = {{"outcome", "unreadable"}};
        break;
    }
    // Bytes that are not UTF-8 become U+FFFD rather than ending the answer.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace corvella::pdf
