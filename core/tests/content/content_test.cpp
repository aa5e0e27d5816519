#include "content/readable/text.h"
#include "content/readable/trim.h"

#include <gtest/gtest.h>

namespace corvella::content::readable {
namespace {

Segment plain(std::string text) {
    return {std::move(text), std::nullopt};
}
Segment linked(std::string text, std::string href) {
    return {std::move(text), std::move(href)};
}

std::vector<Line> lines_of(std::initializer_list<const char*> texts) {
    std::vector<Line> lines;
    for (const char* text : texts) {
        Line line;
        push_segment(line, plain(text));
        lines.push_back(std::move(line));
    }
    return lines;
}

TEST(LooksLikeHtml, CountsDistinctMarkersIgnoringAsciiCase) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"Hello<BR>there<P>x", true},         {"<div>a</div>", true},       {"<div><div><div>", false},
        {"<b>bold</b> and <i>it</i>", false}, {"<a href=x>link</a>", true}, {"plain text", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looks_like_html(c.text), c.expected) << c.text;
    }
}

TEST(PushSegment, MergesRunsWithTheSameLinkAndDropsEmptyTexts) {
    Line line;
    push_segment(line, plain("a"));
    push_segment(line, plain("b"));
    EXPECT_EQ(line, (Line{plain("ab")}));

    line.clear();
    push_segment(line, linked("a", "L"));
    push_segment(line, linked("b", "L"));
    EXPECT_EQ(line, (Line{linked("ab", "L")}));

    line.clear();
    push_segment(line, linked("a", "L"));
    push_segment(line, linked("b", "M"));
    push_segment(line, plain("c"));
    EXPECT_EQ(line.size(), 3u);

    push_segment(line, linked("", "M"));
    EXPECT_EQ(line.size(), 3u);
}

TEST(LineTexts, CutsFromTheIndexAndJoinsWithLineFeeds) {
    auto lines = lines_of({" one", "two", "three "});
    EXPECT_EQ(line_texts(lines, 1), "two\nthree");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(line_texts(lines, 1), "");
    EXPECT_EQ(lines.size(), 1u);
}

TEST(JoinedLower, JoinsTrimsAndLowerCasesUnicode) {
    EXPECT_EQ(joined_lower(Line{plain("  -----Original "), linked("MESSAGE-----  ", "https://x")}),
              "-----original message-----");
    EXPECT_EQ(joined_lower(Line{plain("ÉNVIADO DO MEU IPHONE")}), "énviado do meu iphone");
    // Full case mapping in context: a word-final capital sigma lowers to the final form.
    EXPECT_EQ(joined_lower(Line{plain("ΣΟΦΟΣ ΣΤΟ:")}), "σοφος στο:");
}

TEST(SafeLink, AcceptsOnlyWebAndMailAddressesWithoutSpaceOrControls) {
    EXPECT_EQ(safe_link("  https://a.example/x "), "https://a.example/x");
    EXPECT_EQ(safe_link("MAILTO:a@b.example"), "MAILTO:a@b.example");
    EXPECT_EQ(safe_link("javascript:alert(1)"), std::nullopt);
    EXPECT_EQ(safe_link("https://a.example/a b"), std::nullopt);
    EXPECT_EQ(safe_link("https://a.example/\x7f"), std::nullopt);
    EXPECT_EQ(safe_link("https://a.example/\xc2\x85x"), std::nullopt); // NEL, a C1 control
    EXPECT_EQ(safe_link("ftp://a.example"), std::nullopt);
    EXPECT_EQ(safe_link("   "), std::nullopt);
}

struct SplitCase {
    const char* name;
    std::vector<Line> lines;
    std::string body;
    std::optional<std::string> quoted;
    std::optional<std::string> signature;
};

TEST(SplitReply, CutsQuotesForwardsAndSignatures) {
    const SplitCase cases[] = {
        {"attribution before a trailing quote",
         lines_of({"Sounds good.", "", "On Mon, 3 Jun 2024, Ana wrote:", "> first", "> second"}),
         "Sounds good.", "On Mon, 3 Jun 2024, Ana wrote:\n> first\n> second", std::nullopt},
        {"attribution broken over two lines",
         lines_of({"Ok.", "Em seg., 3 de jun. de 2024 às 10:00, Ana", "<ana@x.example> escreveu:", "> oi"}),
         "Ok.", "Em seg., 3 de jun. de 2024 às 10:00, Ana\n<ana@x.example> escreveu:\n> oi", std::nullopt},
        {"line ending with a colon without attribution words",
         lines_of({"Text.", "Notes follow", "see below:", "> quoted"}), "Text.\nNotes follow",
         "see below:\n> quoted", std::nullopt},
        {"quote in the middle is kept", lines_of({"Hi", "> earlier", "my answer"}),
         "Hi\n> earlier\nmy answer", std::nullopt, std::nullopt},
        {"forward separator in mixed case",
         lines_of({"FYI", "---------- Forwarded MESSAGE ---------", "From: X", "body"}), "FYI",
         "---------- Forwarded MESSAGE ---------\nFrom: X\nbody", std::nullopt},
        {"header block from the From line",
         lines_of({"See below", "From: A", "Sent: today", "To: B", "Subject: C", "old"}), "See below",
         "From: A\nSent: today\nTo: B\nSubject: C\nold", std::nullopt},
        {"From line with a single header line is not a cut", lines_of({"See", "From: A", "To: B", "x"}),
         "See\nFrom: A\nTo: B\nx", std::nullopt, std::nullopt},
        {"message that is only a quote stays whole", lines_of({"On Mon, A wrote:", "> x"}),
         "On Mon, A wrote:\n> x", std::nullopt, std::nullopt},
        {"message that begins with a forward header stays whole",
         lines_of({"-----Original Message-----", "From: A", "hello"}),
         "-----Original Message-----\nFrom: A\nhello", std::nullopt, std::nullopt},
        {"signature delimiter near the end", lines_of({"Hello", "-- ", "Ana", "Company"}), "Hello",
         std::nullopt, "Ana\nCompany"},
        {"mobile signature as the last line", lines_of({"Yes", "", "Sent from my iPhone"}), "Yes",
         std::nullopt, "Sent from my iPhone"},
        {"separator rows become empty lines", lines_of({"a", "==========", "b", "======="}),
         "a\n\nb\n=======", std::nullopt, std::nullopt},
        {"blank runs collapse and blank ends vanish",
         lines_of({"", "\u200b ", "a", "", "", "", "b", "  ", ""}), "a\n\nb", std::nullopt, std::nullopt},
        {"blanks of several byte lengths leave both ends",
         lines_of({"\ufeff\u034f a\u00a0b\u200c\u3000\u200b"}), "a\u00a0b", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Readable result = trim::split_reply(c.lines);
        EXPECT_EQ(result.text(), c.body) << c.name;
        EXPECT_EQ(result.quoted, c.quoted) << c.name;
        EXPECT_EQ(result.signature, c.signature) << c.name;
    }
}

// A separator row may come in several runs (a link, a blank run trimmed away first), and may be
// drawn with box characters; a row that only begins like one stays.
TEST(SplitReply, SeparatorRowsAcrossRuns) {
    const Line split = {{"", std::nullopt}, {" =====", std::nullopt}, {"=====", "https://a.example"}};
    const Line boxes = {{"\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500", std::nullopt}};
    const Line begins = {{"-----", std::nullopt}, {"----x", std::nullopt}};
    const Readable result =
        trim::split_reply({Line{{"a", std::nullopt}}, split, boxes, begins, Line{{"b", std::nullopt}}});
    EXPECT_EQ(result.text(), "a\n\n---------x\nb");
}

TEST(SplitReply, SignatureDelimiterCountsOnlyInTheLastTwelveLines) {
    std::vector<Line> near = lines_of({"body", "x", "--  ", "sig"});
    EXPECT_EQ(trim::split_reply(near).signature, "sig");

    // "--" as the 13th line from the end is no signature; only a mobile line at the end is.
    std::vector<Line> far = lines_of({"body", "--"});
    for (int i = 0; i < 11; ++i) {
        far.push_back(Line{plain("line " + std::to_string(i))});
    }
    far.push_back(Line{plain("Sent from my iPhone")});
    const Readable result = trim::split_reply(far);
    EXPECT_EQ(result.signature, "Sent from my iPhone");
    EXPECT_NE(result.text().find("--"), std::string::npos);
}

TEST(SplitReply, FindsWebAddressesInPlainRuns) {
    auto result = trim::split_reply(lines_of({"see (https://a.example/x), or <http://b.example/y>."}));
    EXPECT_EQ(result.segments,
              (std::vector<Segment>{plain("see ("), linked("https://a.example/x", "https://a.example/x"),
                                    plain("), or "), linked("http://b.example/y", "http://b.example/y"),
                                    plain(".")}));

    // A link the renderer found keeps its target; an unsafe target was already dropped.
    std::vector<Line> lines{Line{linked("click", "https://c.example/")}, Line{plain("javascript:alert(1)")}};
    result = trim::split_reply(lines);
    EXPECT_EQ(result.segments,
              (std::vector<Segment>{linked("click", "https://c.example/"), plain("\njavascript:alert(1)")}));
}

TEST(HtmlLines, RendersHeadingsListsLinksAndQuotes) {
    const auto lines =
        html_lines("<h2>Title</h2><ul><li>one</li><li>two</li></ul>"
                   "<p>Go <a href=\" https://x.example/a \">here</a> or <a href=\"javascript:x\">there"
                   "</a> or <a href=\"https://x.example/a b\">space</a></p>"
                   "<blockquote>quoted<br>text</blockquote><script>bad()</script>");
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        std::string text;
        for (const auto& segment : line) {
            text += segment.text;
        }
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Title", "", "\u2022 one", "\u2022 two", "",
                                               "Go here or there or space", "", "> quoted", "> text"}));
    const Line& links = lines[5];
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1], linked("here", "https://x.example/a"));
    EXPECT_EQ(links[2], plain(" or there or space"));
}

TEST(Readable, PrefersNonBlankPlainTextThenHtml) {
    auto message = [](std::vector<message::Part> parts, std::vector<std::size_t> html,
                      std::vector<std::size_t> text) {
        message::Message m;
        m.parts = std::move(parts);
        m.html_body = std::move(html);
        m.text_body = std::move(text);
        return m;
    };
    message::Part plain_part{.type = "text", .subtype = "plain", .body = "from the text part"};
    message::Part blank_part{.type = "text", .subtype = "plain", .body = " \n "};
    message::Part html_part{.type = "text", .subtype = "html", .body = "<p>from <b>html</b></p>"};
    message::Part html_as_plain{.type = "text", .subtype = "plain", .body = "<p>declared plain</p><br>"};

    EXPECT_EQ(readable(message({plain_part, html_part}, {1}, {0})).text(), "from the text part");
    EXPECT_EQ(readable(message({blank_part, html_part}, {1}, {0})).text(), "from html");
    EXPECT_EQ(readable(message({html_as_plain}, {0}, {0})).text(), "declared plain");
    EXPECT_EQ(readable(message({}, {}, {})), Readable{});
}

} // namespace
} // namespace corvella::content::readable
