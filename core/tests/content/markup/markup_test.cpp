#include "content/compose/markup.h"

#include <gtest/gtest.h>
#include <string>

namespace markup = corvella::content::compose::markup;

namespace {

constexpr std::string_view open_div =
    R"(<div style="font-family: -apple-system, Helvetica, Arial, sans-serif; font-size: 14px; line-height: 1.5;">)";
const std::string p = R"(<p style="margin: 0 0 12px 0;">)";
const std::string ul = R"(<ul style="margin: 0 0 12px 0;">)";
const std::string ol = R"(<ol style="margin: 0 0 12px 0;">)";
const std::string image_cid = "cid:corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png";

std::string body(const std::string& inner) {
    return std::string(open_div) + inner + "</div>";
}

} // namespace

TEST(MarkupLineKind, ClassifiesByTheFirstCharacters) {
    struct Case {
        std::string line;
        markup::LineKind kind;
        std::string rest;
        std::string digits;
    };
    const Case cases[] = {
        {"# Title", markup::LineKind::heading1, "Title", ""},
        {"## Sub", markup::LineKind::heading2, "Sub", ""},
        {"### Three", markup::LineKind::text, "### Three", ""},
        {"#Title", markup::LineKind::text, "#Title", ""},
        {"- item", markup::LineKind::bullet, "item", ""},
        {"* item", markup::LineKind::bullet, "item", ""},
        {"\xE2\x80\xA2 item", markup::LineKind::bullet, "item", ""},
        {"-item", markup::LineKind::text, "-item", ""},
        {" - item", markup::LineKind::text, " - item", ""},
        {"1. one", markup::LineKind::numbered, "one", "1"},
        {"12) twelve", markup::LineKind::numbered, "twelve", "12"},
        {"123. x", markup::LineKind::numbered, "x", "123"},
        {"2024. year", markup::LineKind::text, "2024. year", ""},
        {"1.one", markup::LineKind::text, "1.one", ""},
        {"", markup::LineKind::text, "", ""},
    };
    for (const auto& c : cases) {
        const auto line = markup::line_kind(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.rest, c.rest) << c.line;
        EXPECT_EQ(line.digits, c.digits) << c.line;
    }
}

TEST(MarkupInline, RendersEmphasisLinksAndImages) {
    struct Case {
        std::string text;
        std::string html;
        std::string plain;
        std::size_t count;
    };
    const Case cases[] = {
        {"**bold**", "<strong>bold</strong>", "bold", 1},
        {"~~gone~~", "<s>gone</s>", "gone", 1},
        {"*it* and _it_", "<em>it</em> and <em>it</em>", "it and it", 2},
        {"snake_case_name", "snake_case_name", "snake_case_name", 0},
        {"_word_", "<em>word</em>", "word", 1},
        {"_word_s", "_word_s", "_word_s", 0},
        // Bold fails (space after the opening pair, or only a closing pair after a space); the
        // single "*" is tried next and pairs with the next asterisk that follows a non-space.
        {"** not bold**", "<em>* not bold</em>*", "* not bold*", 1},
        {"**not bold **", "<em>*not bold *</em>", "*not bold *", 1},
        {"a ** b", "a ** b", "a ** b", 0},
        // A closing marker after a space is passed over; a later one closes.
        {"*a *b*", "<em>a *b</em>", "a *b", 1},
        {"**", "**", "**", 0},
        {"***", "<em>*</em>", "*", 1},
        {"**a*b*c**", "<strong>a<em>b</em>c</strong>", "abc", 2},
        {"[site](https://example.com/a?b=1&c=2)", R"(<a href="https://example.com/a?b=1&amp;c=2">site</a>)",
         "site (https://example.com/a?b=1&c=2)", 1},
        {"[mail](MAILTO:a@b.c)", R"(<a href="MAILTO:a@b.c">mail</a>)", "mail (MAILTO:a@b.c)", 1},
        {"[x](ftp://host/f)", "[x](ftp://host/f)", "[x](ftp://host/f)", 0},
        {"[x](https://a b)", "[x](https://a b)", "[x](https://a b)", 0},
        {"[](https://a.b)", "[](https://a.b)", "[](https://a.b)", 0},
        {"[x] (https://a.b)", "[x] (https://a.b)", "[x] (https://a.b)", 0},
        {"[a **b**](https://a.b)", R"(<a href="https://a.b">a **b**</a>)", "a **b** (https://a.b)", 1},
        {"**[x](https://a.b)**", R"(<strong><a href="https://a.b">x</a></strong>)", "x (https://a.b)", 2},
        {"![pic](" + image_cid + ")",
         R"(<img src=")" + image_cid + R"(" alt="pic" style="max-width:100%;height:auto;">)", "[pic]", 1},
        // Only the composer's own images are images; a remote one is "!" and a link.
        {"![pic](https://x.y/p.png)", R"(!<a href="https://x.y/p.png">pic</a>)", "!pic (https://x.y/p.png)",
         1},
        {"![pic](cid:other.png)", "![pic](cid:other.png)", "![pic](cid:other.png)", 0},
        {R"(a & b < c > d "e" 'f')", "a &amp; b &lt; c &gt; d &quot;e&quot; 'f'", R"(a & b < c > d "e" 'f')",
         0},
        {"**<b>**", "<strong>&lt;b&gt;</strong>", "<b>", 1},
        {"[\"x\"](https://a.b/\"q)", "[&quot;x&quot;](https://a.b/&quot;q)", "[\"x\"](https://a.b/\"q)", 0},
        {"olá *ação*_", "olá <em>ação</em>_", "olá ação_", 1},
        {"é_x_", "é_x_", "é_x_", 0},
    };
    for (const auto& c : cases) {
        std::string html;
        std::string plain;
        EXPECT_EQ(markup::render_inline(c.text, html, false).total(), c.count) << c.text;
        markup::render_inline(c.text, plain, true);
        EXPECT_EQ(html, c.html) << c.text;
        EXPECT_EQ(plain, c.plain) << c.text;
    }
}

TEST(MarkupInline, AppendsToWhatTheOutputAlreadyHolds) {
    std::string out = "x";
    markup::render_inline("*y*", out, false);
    EXPECT_EQ(out, "x<em>y</em>");
}

TEST(MarkupInline, LongRunsOfUnmatchedOpenersStayLinear) {
    // Every opener looks for its partner; with a rescan per opener this line would take minutes.
    std::string unmatched;
    for (int i = 0; i < 100'000; ++i)
        unmatched += "*a [b ![c _d ";
    std::string html;
    EXPECT_EQ(markup::render_inline(unmatched, html, false).total(), 0u);
    EXPECT_EQ(html, unmatched);
}

TEST(MarkupEscape, ReplacesOnlyTheFourCharacters) {
    EXPECT_EQ(markup::escape(R"(&<>"')"), "&amp;&lt;&gt;&quot;'");
    EXPECT_EQ(markup::escape("&amp;"), "&amp;amp;");
}

TEST(MarkupToHtml, BuildsParagraphsListsAndHeadings) {
    struct Case {
        std::string text;
        std::string inner;
    };
    const Case cases[] = {
        {"", ""},
        {"one\ntwo", p + "one<br>two</p>"},
        {"one\n\ntwo", p + "one</p>" + p + "two</p>"},
        {"one\n   \ntwo", p + "one</p>" + p + "two</p>"},
        {"one\r\ntwo\r\n", p + "one<br>two</p>"},
        {"- a\n- b", ul + "<li>a</li><li>b</li></ul>"},
        {"- a\ntext\n- b", ul + "<li>a</li></ul>" + p + "text</p>" + ul + "<li>b</li></ul>"},
        {"1. a\n- b", ol + "<li>a</li></ol>" + ul + "<li>b</li></ul>"},
        {"7. a\n9) b", ol + "<li>a</li><li>b</li></ol>"},
        {"intro\n- a", p + "intro</p>" + ul + "<li>a</li></ul>"},
        {"# Big\n## Small **b**",
         R"(<p style="margin: 0 0 10px 0; font-size: 20px; font-weight: 600;">Big</p>)"
         R"(<p style="margin: 0 0 10px 0; font-size: 17px; font-weight: 600;">Small <strong>b</strong></p>)"},
        {"- a\n# H",
         ul + R"(<li>a</li></ul><p style="margin: 0 0 10px 0; font-size: 20px; font-weight: 600;">H</p>)"},
        {"x <script>", p + "x &lt;script&gt;</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markup::to_html(c.text), body(c.inner)) << c.text;
}

TEST(MarkupToPlain, NormalisesMarkersAndKeepsAddresses) {
    struct Case {
        std::string text;
        std::string plain;
    };
    const Case cases[] = {
        {"# Title\n- a\n* b\n12) c\n3. **d**", "Title\n\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n12. c\n3. d"},
        {"see [site](https://a.b)\r\nbye", "see site (https://a.b)\nbye"},
        {"2024. year", "2024. year"},
        {"a\n\nb\n", "a\n\nb"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markup::to_plain(c.text), c.plain) << c.text;
    EXPECT_EQ(markup::plain_item("5) five"), "5. five");
}
