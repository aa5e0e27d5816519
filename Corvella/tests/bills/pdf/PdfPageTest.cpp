// Pages of a PDF as PNG pictures, inside the reading library: the size at a scale and its bounds, the
// pages that may be asked for, locked and malformed files, the PNG itself read back, and the JSON
// request and answer.

#include "bills/pdf/PdfPage.h"

#include "HandMadePdf.h"
#include "PdfFolderTest.h"
#include "bills/pdf/PdfText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <zlib.h>

using namespace corvella::pdf;
using namespace corvella::pdf::test;
namespace fs = std::filesystem;

namespace {

// Reads four bytes, most significant first, as PNG stores its lengths, sizes and CRCs: 00 00 01 2C
// gives 300. The caller makes sure that at + 3 is inside the string.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    // Each byte goes through uint8_t first, since char may be signed and 0x89 would then spread
    // ones over the higher bytes.
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

// The RGB rows of a PNG as encodePng writes it (8-bit RGB, filters none or up), every chunk's CRC
// checked; empty on any mismatch.
struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Points to the three bytes of a pixel; rows are packed without padding, so (2, 1) in a
    // picture 300 wide starts at byte 906. Nothing is checked here, so tests compare the size
    // before they call it.
    const unsigned char* at(int x, int y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }
};
// Walks the chunks, gathers the compressed data, inflates it in one go and then undoes the row
// filters. A failure returns a Decoded of size 0 x 0, which the callers' size checks turn into a
// test failure.
Decoded decodePng(const std::string& png) {
    if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return {};
    std::size_t at = 8;
    Decoded out;
    std::string idat;
    bool ended = false;
    // Twelve bytes are a chunk's length, type and CRC; IEND has no data and is exactly that long,
    // hence <= and not <.
    while (at + 12 <= png.size() && !ended) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        // The whole chunk must fit before its data is cut out and the CRC behind it is read.
        if (at + 12 + length > png.size())
            return {};
        const std::string data = png.substr(at + 8, length);
        // The CRC covers the type and the data, but not the length field.
        const std::string body = png.substr(at + 4, 4 + length);
        if (bigEndian(png, at + 8 + length) !=
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())))
            return {};
        if (type == "IHDR") {
            out.width = int(bigEndian(data, 0));
            out.height = int(bigEndian(data, 4));
            // After the two sizes come bit depth 8, colour type 2 (RGB), and zeros for
            // compression, filter method and no interlacing. The literal holds zero bytes, so its
            // length is given.
            if (data.substr(8) != std::string("\x08\x02\x00\x00\x00", 5))
                return {};
        } else if (type == "IDAT") {
            // The IDAT chunks together form one zlib stream, which may be split anywhere, so they
            // are joined before inflating.
            idat += data;
        } else if (type == "IEND") {
            ended = true;
        }
        // Chunks of other types are passed over here, once their CRC has matched.
        at += 12 + length;
    }
    if (!ended || out.width <= 0 || out.height <= 0)
        return {};
    const std::size_t rowBytes = std::size_t(out.width) * 3;
    // Each row has one filter byte in front of its pixels: 300 x 400 needs 901 * 400 = 360400
    // bytes.
    std::string filtered((rowBytes + 1) * out.height, '\0');
    uLongf size = uLongf(filtered.size());
    // size goes in as the room available and comes back as the bytes produced. Too much data makes
    // uncompress fail and too little leaves size smaller, so only an exact fit passes.
    if (uncompress(reinterpret_cast<Bytef*>(filtered.data()), &size,
                   reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
        size != filtered.size())
        return {};
    out.rgb.resize(rowBytes * out.height);
    for (int y = 0; y < out.height; ++y) {
        const char filter = filtered[(rowBytes + 1) * y];
        for (std::size_t i = 0; i < rowBytes; ++i) {
            unsigned char value = std::uint8_t(filtered[(rowBytes + 1) * y + 1 + i]);
            // Filter 2 stores the difference from the byte above, modulo 256: 250 stored under a
            // 10 gives 4. The row above must already be decoded, so rows go from top to bottom;
            // the first row has none above and is taken as stored.
            if (filter == 2 && y > 0)
                value = std::uint8_t(value + out.rgb[rowBytes * (y - 1) + i]);
            else if (filter != 0 && filter != 2)
                return {};
            out.rgb[rowBytes * y + i] = value;
        }
    }
    return out;
}

// Collects six bits per character and emits a byte as soon as eight are waiting. "Zg==" gives 25
// and 32, so 1632 in twelve bits; shifted right by the four left over it is 102, "f". The text
// must hold only these digits and closing "=".
std::string unbase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        bits = bits << 6 | std::uint32_t(digits.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            // The mask drops the bits of bytes already emitted, which are still in the higher part
            // of bits.
            out += char((bits >> count) & 0xff);
        }
    }
    return out;
}

// Gives these tests a suite name of their own; the folder and its helpers come from the base
// class.
class PdfPageTest : public PdfFolderTest {};

TEST(PdfPageScale, theScaleAskedForWithinThePictureBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height, asked, applied;
    };
    // At 5, 600x800 is held to 3, where its longer side is 2400 and still under the other bound;
    // 2000x4000 is held by its side, 3000 / 4000 = 0.75. An applied scale of 0 means that none is
    // usable, and infinity gives that too instead of being cut to 3.
    for (const Case& c : std::vector<Case>{{600, 800, 0.5, 0.5},
                                           {600, 800, 2, 2},
                                           {600, 800, 5, 3},      // never more than three times
                                           {2000, 4000, 2, 0.75}, // the longer side at most 3000
                                           {14400, 14400, 1, 3000.0 / 14400},
                                           {0, 800, 1, 0},
                                           {600, 800, 0, 0},
                                           {600, 800, -1, 0},
                                           {600, 800, nan, 0},
                                           {600, 800, infinity, 0}}) {
        EXPECT_DOUBLE_EQ(renderScale(c.width, c.height, c.asked), c.applied)
            << c.width << "x" << c.height << " at " << c.asked;
    }
}

TEST_F(PdfPageTest, aPageBecomesAPngOfItsSizeAtTheScale) {
    const std::string path =
        write("two.pdf", handMadePdf({{"Primeira pagina", 600, 800}, {"Segunda", 300, 200}}));
    struct Case {
        int index;
        double scale;
        int width, height;
    };
    // The second page has a size of its own, so a wrong index shows in the result. A scale of 10
    // is held to 3, which gives 1800x2400.
    for (const Case& c :
         std::vector<Case>{{0, 0.5, 300, 400}, {0, 1, 600, 800}, {1, 2, 600, 400}, {0, 10, 1800, 2400}}) {
        SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.scale));
        const RenderedPage page = renderPage(path, c.index, c.scale);
        ASSERT_EQ(page.outcome, PageOutcome::page);
        EXPECT_EQ(page.pages, 2);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        const Decoded picture = decodePng(page.png);
        // These must stop the test on a mismatch, because the pixel reads below rely on the size.
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        // White paper, with the text drawn dark near the top left (18 pt text one inch from the top).
        const unsigned char* corner = picture.at(c.width - 1, c.height - 1);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
        int dark = 0;
        // Pixels per point, taken from the width obtained and not from the scale asked for, so it
        // also holds for the capped case. The baseline is 72 points below the top and the text
        // starts at 40; at 0.5 the search covers rows 25 to 36 and columns 20 to 49.
        const double s = double(c.width) / (c.index ? 300 : 600);
        for (int y = int(50 * s); y < int(75 * s); ++y)
            for (int x = int(40 * s); x < int(100 * s); ++x)
                dark += picture.at(x, y)[0] < 128;
        // One dark pixel is enough, so the test doesn't depend on the font or its smoothing.
        EXPECT_GT(dark, 0);
    }
}

TEST_F(PdfPageTest, onlyTheFirstTwelvePagesMayBeAskedFor) {
    std::vector<HandPage> pages;
    for (int i = 1; i <= 20; ++i)
        pages.push_back({"Pagina " + std::to_string(i)});
    const std::string twenty = write("twenty.pdf", handMadePdf(pages));
    const std::string one = write("one.pdf", handMadePdf({{"Pagina 1"}}));
    const std::string none = write("none.pdf", handMadePdf({}));
    struct Case {
        // A reference, so the paths must be named variables that outlive the loop.
        const std::string& path;
        int index;
        PageOutcome outcome;
        int pages;
    };
    // Indexes start at 0, so 11 is the twelfth page. Page 19 exists but is refused, and the answer
    // still reports all 20. A document without pages gives noPage, not unreadable.
    for (const Case& c : std::vector<Case>{{twenty, 11, PageOutcome::page, 20},
                                           {twenty, 12, PageOutcome::noPage, 20},
                                           {twenty, 19, PageOutcome::noPage, 20},
                                           {one, 1, PageOutcome::noPage, 1},
                                           {one, -1, PageOutcome::noPage, 1},
                                           {none, 0, PageOutcome::noPage, 0}}) {
        SCOPED_TRACE(c.path + " page " + std::to_string(c.index));
        const RenderedPage page = renderPage(c.path, c.index, 0.25);
        EXPECT_EQ(page.outcome, c.outcome);
        EXPECT_EQ(page.pages, c.pages);
        EXPECT_EQ(page.png.empty(), c.outcome != PageOutcome::page);
    }
}

TEST_F(PdfPageTest, brokenAndLockedFilesGiveNoPicture) {
    const std::string whole = handMadePdf({{"Fatura"}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{{"first half", whole.substr(0, whole.size() / 2)},
                                           {"second half", whole.substr(whole.size() / 2)},
                                           {"not a PDF", "<html>fatura</html>"},
                                           {"empty file", ""}}) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same broken.pdf, as opening the stream for writing empties the
        // file.
        const RenderedPage page = renderPage(write("broken.pdf", c.bytes), 0, 1);
        // poppler may repair a truncated file; what matters is an outcome and never a crash.
        if (page.outcome == PageOutcome::page)
            continue;
        EXPECT_TRUE(page.outcome == PageOutcome::unreadable || page.outcome == PageOutcome::noPage);
        EXPECT_TRUE(page.png.empty());
    }
    EXPECT_EQ(renderPage((dir_ / "missing.pdf").string(), 0, 1).outcome, PageOutcome::unreadable);
    // Stricter than the loop, which would also accept noPage or a page for these same bytes.
    EXPECT_EQ(renderPage(write("not.pdf", "<html>fatura</html>"), 0, 1).outcome, PageOutcome::unreadable);
    // The undamaged bytes do give a page, so the failures above come from the damage.
    EXPECT_EQ(renderPageFromData(whole, 0, 1).outcome, PageOutcome::page);

    // The part that needs qpdf comes last, because the skip leaves the test and would drop any
    // check after it.
    const std::string plain = write("plain.pdf", whole);
    const std::string locked = encrypted(plain, "4321");
    if (locked.empty())
        GTEST_SKIP() << "qpdf is missing (scripts/install-deps --tests installs it)";
    const RenderedPage page = renderPage(locked, 0, 1);
    EXPECT_EQ(page.outcome, PageOutcome::locked);
    EXPECT_TRUE(page.png.empty());
}

// A locked PDF's page comes with its password, through the request as the preview sends it; no
// password, a wrong one or one of the wrong type leave it locked.
TEST_F(PdfPageTest, aLockedPageOpensWithItsPassword) {
    const std::string locked = encrypted(write("plain.pdf", handMadePdf({{"Fatura", 600, 800}})), "4321");
    if (locked.empty())
        GTEST_SKIP() << "qpdf is missing (scripts/install-deps --tests installs it)";
    // A discarded value stands for a request without the password key, while nullptr sends the key
    // with a JSON null.
    const auto answer = [&](const nlohmann::json& password) {
        nlohmann::json request = {{"path", locked}, {"page", 0}, {"scale", 0.5}};
        if (!password.is_discarded())
            request["password"] = password;
        return nlohmann::json::parse(answerRequest(request.dump()));
    };
    const auto opened = answer("4321");
    // Stops the test unless there is a page: the other keys exist only then, and operator[] on a
    // const json must not be given a missing key.
    ASSERT_EQ(opened["outcome"], "page");
    EXPECT_EQ(opened["width"], 300);
    EXPECT_EQ(decodePng(unbase64(opened["png"].get<std::string>())).height, 400);
    // Compares the whole object, so a locked answer may carry no page count or other key.
    EXPECT_EQ(answer(nlohmann::json(nlohmann::json::value_t::discarded)),
              nlohmann::json({{"outcome", "locked"}}));
    EXPECT_EQ(answer(nullptr), nlohmann::json({{"outcome", "locked"}}));
    EXPECT_EQ(answer(""), nlohmann::json({{"outcome", "locked"}}));
    EXPECT_EQ(answer("1234"), nlohmann::json({{"outcome", "locked"}}));
    // The right digits as a number are answered as unreadable, unlike null and the empty string,
    // which give locked.
    EXPECT_EQ(answer(4321), nlohmann::json({{"outcome", "unreadable"}}));
    EXPECT_EQ(renderPage(locked, 0, 1, std::string("4321")).outcome, PageOutcome::page);
}

TEST(PdfPagePng, base64OfEveryRemainder) {
    struct Case {
        std::string bytes, text;
    };
    // Lengths 0 to 4 cover no padding, "==" and "=". The last case has a zero byte inside, bytes
    // above 127 and both "/" and "+" in its text.
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"f", "Zg=="},
                                           {"fo", "Zm8="},
                                           {"foo", "Zm9v"},
                                           {"foob", "Zm9vYg=="},
                                           {std::string("\xff\x00\xfe", 3), "/wD+"}}) {
        EXPECT_EQ(base64(c.bytes), c.text);
    }
}

TEST(PdfPagePng, rowsComeBackAsWritten) {
    // A gradient on a stride wider than its rows: each pixel read back is the one written.
    const int width = 5, height = 4, stride = 17;
    // Of the 17 bytes in a row 15 are pixels; the other two keep 0xAA, which would shift or spoil
    // the picture if the encoder copied them.
    std::vector<unsigned char> rgb(std::size_t(stride) * height, 0xAA);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            rgb[std::size_t(y) * stride + x] = std::uint8_t(y * 60 + x * 7);
    const Decoded picture = decodePng(encodePng(rgb.data(), width, height, stride));
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(picture.at(x, y)[k], std::uint8_t(y * 60 + (3 * x + k) * 7));
    // A width of zero gives an empty string, not a PNG without pixels.
    EXPECT_TRUE(encodePng(rgb.data(), 0, height, stride).empty());
}

TEST_F(PdfPageTest, pageRequestsAndAnswersAreJson) {
    const std::string path = write("bill.pdf", handMadePdf({{"Fatura", 600, 800}}));
    // Both directions pass through text, so the test sees what a caller of answerRequest would.
    const auto answer = [](const nlohmann::json& request) {
        return nlohmann::json::parse(answerRequest(request.dump()));
    };
    const auto page = answer({{"path", path}, {"page", 0}, {"scale", 0.5}});
    ASSERT_EQ(page["outcome"], "page");
    EXPECT_EQ(page["pages"], 1);
    EXPECT_EQ(page["width"], 300);
    EXPECT_EQ(page["height"], 400);
    const Decoded picture = decodePng(unbase64(page["png"].get<std::string>()));
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 400);

    const auto beyond = answer({{"path", path}, {"page", 1}, {"scale", 1}});
    // The answer has the page count but no size or picture keys.
    EXPECT_EQ(beyond, nlohmann::json({{"outcome", "noPage"}, {"pages", 1}}));
    // Page numbers that don't fit in 32 bits are whole numbers all the same, so they count as
    // pages out of range and not as malformed requests.
    EXPECT_EQ(answer({{"path", path}, {"page", 99'999'999'999LL}, {"scale", 1}})["outcome"], "noPage");
    EXPECT_EQ(answer({{"path", path}, {"page", -99'999'999'999LL}, {"scale", 1}})["outcome"], "noPage");
    // Wrong types, a fractional page, a missing key and a scale of 0 all get the same bare answer,
    // without a reason or a page count.
    for (const nlohmann::json& bad : {nlohmann::json{{"path", path}, {"page", "0"}, {"scale", 1}},
                                      nlohmann::json{{"path", path}, {"page", 0.5}, {"scale", 1}},
                                      nlohmann::json{{"path", path}, {"page", 0}},
                                      nlohmann::json{{"path", path}, {"page", 0}, {"scale", "1"}},
                                      nlohmann::json{{"path", path}, {"page", 0}, {"scale", 0}},
                                      nlohmann::json{{"page", 0}, {"scale", 1}}})
        EXPECT_EQ(answer(bad), nlohmann::json({{"outcome", "unreadable"}})) << bad.dump();
}

} // namespace
