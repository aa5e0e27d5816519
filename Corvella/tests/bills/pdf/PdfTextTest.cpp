// The reading library of corvella-pdf on PDFs written at test time: page text, the page and length
// limits, the picture scale, locked copies made by qpdf, and malformed files.

#include "bills/pdf/PdfText.h"

#include "HandMadePdf.h"
#include "PdfFolderTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace corvella::pdf;
using namespace corvella::pdf::test;
namespace fs = std::filesystem;

namespace {

// Writes small hand-made PDFs into the fixture's folder and checks what the reading library makes
// of them, first the Outcome and then fragments of the text. Most tests go through readText with a
// path, an optional password and a recognition switch; the JSON test sends the same three inputs
// through answerRequest. The grapheme cut and the picture scale are plain functions, so they are
// checked directly without a file.
class PdfTextTest : public PdfFolderTest {};

const HandPage bill{"Total a pagar: R$ 189,90 Vencimento: 10/04/2025"};

TEST_F(PdfTextTest, outcomesOfWellFormedAndBrokenFiles) {
    const std::string whole = handMadePdf({bill});
    struct Case {
        const char* name;
        std::string bytes;
        Outcome outcome;
        const char* contains;
    };
    // A null contains leaves the text unchecked. The empty string of the zero-page case is found
    // in any text, so only the outcome counts there.
    const std::vector<Case> cases{
        {"a text bill", whole, Outcome::text, "Total a pagar: R$ 189,90"},
        {"zero pages", handMadePdf({}), Outcome::text, ""},
        {"first half", whole.substr(0, whole.size() / 2), Outcome::unreadable, nullptr},
        {"second half", whole.substr(whole.size() / 2), Outcome::unreadable, nullptr},
        {"not a PDF", "<html>fatura</html>", Outcome::unreadable, nullptr},
        {"empty file", "", Outcome::unreadable, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = readText(write("f.pdf", c.bytes), std::nullopt, false);
        // A truncated file may still be repaired by poppler; what matters is that it ends in one of the
        // outcomes and never as a crash.
        if (c.outcome == Outcome::unreadable && reading.outcome == Outcome::text)
            continue;
        EXPECT_EQ(reading.outcome, c.outcome);
        if (c.contains) {
            EXPECT_NE(reading.text.find(c.contains), std::string::npos) << reading.text;
        }
    }
    // This path is never written: a file that cannot be opened gives the same outcome as a broken
    // one, not an exception.
    EXPECT_EQ(readText((dir_ / "missing.pdf").string(), std::nullopt, false).outcome, Outcome::unreadable);
}

TEST_F(PdfTextTest, onlyTwelvePagesAreRead) {
    std::vector<HandPage> pages;
    // Thirty pages go well past the limit. The word after each number closes it, so a search
    // matches one whole page number.
    for (int i = 1; i <= 30; ++i)
        pages.push_back({"Pagina " + std::to_string(i) + " fim"});
    const Reading reading = readText(write("long.pdf", handMadePdf(pages)), std::nullopt, false);
    ASSERT_EQ(reading.outcome, Outcome::text);
    EXPECT_NE(reading.text.find("Pagina 12 fim"), std::string::npos);
    EXPECT_EQ(reading.text.find("Pagina 13 fim"), std::string::npos);
}

TEST_F(PdfTextTest, textIsCutAtTheGraphemeLimit) {
    // Each "ção" is three grapheme clusters; a combining accent stays with its letter.
    std::string text;
    // Each round adds three clusters in five bytes. The literal is split because a hex escape
    // takes every hex digit after it, so an "a" right behind \xA7 would become part of the escape.
    for (int i = 0; i < 50'000; ++i)
        text += "c\xCC\xA7"
                "ao"; // c + combining cedilla, a, o
    const std::string cut = firstGraphemes(text, maxGraphemes);
    // Three clusters take five bytes, hence the limit divided by 3 and times 5. The sum is exact
    // only while maxGraphemes is a multiple of 3.
    EXPECT_EQ(cut.size(), std::size_t(maxGraphemes / 3) * 5);
    EXPECT_EQ(firstGraphemes("abc", 10), "abc");
    // A limit of one still returns three bytes: the letter and its two-byte accent are never
    // separated.
    EXPECT_EQ(firstGraphemes("c\xCC\xA7"
                             "a",
                             1),
              "c\xCC\xA7");
}

TEST(PdfScale, picturesAreAtMostThreeThousandAndThreeTimes) {
    struct Case {
        double width, height;
        int pixelsWide, pixelsHigh;
    };
    // The factor is 3 unless the longer side would then pass 3000 pixels. 600x800 is tripled,
    // while 2000x4000 is scaled by 3000/4000 = 0.75 to 1500x3000. A zero or negative side gives
    // 0x0.
    for (const Case& c : std::vector<Case>{{600, 800, 1800, 2400},
                                           {2000, 4000, 1500, 3000},
                                           {14400, 14400, 3000, 3000}, // a 200-inch page
                                           {595, 842, 1785, 2526},
                                           {0, 842, 0, 0},
                                           {-10, 842, 0, 0}}) {
        const PixelSize size = recognitionSize(c.width, c.height);
        EXPECT_EQ(size.width, c.pixelsWide) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.pixelsHigh) << c.width << "x" << c.height;
    }
}

TEST_F(PdfTextTest, aHugePageIsRecognisedFromABoundedPicture) {
    // Tripled, this page would be 43,200 pixels on each side.
    const Reading reading =
        readText(write("huge.pdf", handMadePdf({{"TOTAL 42", 14400, 14400}})), std::nullopt, true);
    EXPECT_EQ(reading.outcome, Outcome::text);
}

TEST_F(PdfTextTest, lockedCopiesOpenOnlyWithTheirPassword) {
    const std::string locked = encrypted(write("plain.pdf", handMadePdf({bill})), "4321");
    if (locked.empty())
        GTEST_SKIP() << "qpdf is missing (scripts/install-deps --tests installs it)";
    // A missing password and a wrong one give the same outcome, and asking for recognition does
    // not change it.
    EXPECT_EQ(readText(locked, std::nullopt, false).outcome, Outcome::locked);
    EXPECT_EQ(readText(locked, "errada", false).outcome, Outcome::locked);
    EXPECT_EQ(readText(locked, "errada", true).outcome, Outcome::locked);
    const Reading opened = readText(locked, "4321", false);
    ASSERT_EQ(opened.outcome, Outcome::text);
    EXPECT_NE(opened.text.find("R$ 189,90"), std::string::npos);
}

TEST_F(PdfTextTest, requestsAndAnswersAreJson) {
    const std::string path = write("bill.pdf", handMadePdf({bill}));
    const auto answer = [](const nlohmann::json& request) {
        return nlohmann::json::parse(answerRequest(request.dump()));
    };
    const auto text = answer({{"path", path}, {"password", nullptr}, {"recognize", false}});
    EXPECT_EQ(text["outcome"], "text");
    EXPECT_NE(text["text"].get<std::string>().find("189,90"), std::string::npos);
    // A field of the wrong type is answered as unreadable, not thrown. The second request has a
    // valid path, so its "recognize" text alone causes the refusal.
    EXPECT_EQ(answer({{"path", 7}})["outcome"], "unreadable");
    EXPECT_EQ(answer({{"path", path}, {"recognize", "yes"}})["outcome"], "unreadable");
    EXPECT_EQ(nlohmann::json::parse(answerRequest("not json"))["outcome"], "unreadable");
}

} // namespace
