/*
 * Tests how HTML mail becomes the markup shown to a reader, from single filters up to the whole
 * path. The lower tests call the style filter, the attribute filter and clean directly and compare
 * exact strings; a FilterContext carries inline images in and the count of cleaned links out. The
 * Present tests build a message and run it through present, which yields the designed verdict and
 * an optional rich view with the final HTML and the names of the trackers cut from it. Many are
 * tables of cases, in which ordinary images and rules guard against cutting too much.
 */
#include "content/rich/document.h"
#include "content/rich/sanitize.h"
#include "content/rich/styles.h"
#include "content/rich/view.h"
#include "message/mime.h"
#include "support/hostile_markup.h"

#include <gtest/gtest.h>

namespace corvella::content::rich {
namespace {

// Parses first, so these tests find style elements where the document parser finds them and not
// where a text search would. The parse result is a temporary that lives until the returned string
// has been built, so this helper must not hand out a view into the tree.
std::string collect_styles(std::string_view html) {
    return styles::collect_styles(*document::parse(html));
}

// Each sheet is followed by one newline, which keeps the last rule of one from running into the
// first rule of the next. Tag names match in either case, and a type attribute does not exclude a
// sheet.
TEST(Styles, CollectsStyleElementsAsTheParserReadsThem) {
    EXPECT_EQ(collect_styles("<style>a{}</style><STYLE type=x>b{}</Style><style>c{}</style>"),
              "a{}\nb{}\nc{}\n");
    // A style element that is never closed runs to the end of the text, as a browser reads it.
    EXPECT_EQ(collect_styles("<style>a{}</style><style>b{} never closed"), "a{}\nb{} never closed\n");
}

// The removed block runs to the brace that balances the one after the media query, past the inner
// pairs of .x and .y. Just the block goes: the space before it and the space after it both stay,
// hence the two spaces between a{} and z{}.
TEST(Styles, RemovesDarkSchemeBlocksOnly) {
    EXPECT_EQ(styles::remove_dark_blocks("a{} @media (prefers-color-scheme: dark) { .x { b: c } .y{} } z{}"),
              "a{}  z{}");
    // A light-scheme query first stops the removal: every later block stays.
    const std::string light =
        "@media (prefers-color-scheme: light){a{}} @media (prefers-color-scheme: dark){b{}}";
    EXPECT_EQ(styles::remove_dark_blocks(light), light);
}

// Patterns are cut out and the rest is kept, so the result may be broken CSS. The match for
// expression takes its opening parenthesis along, which is why "width: EXPRESSION(alert(1))" ends
// with one closing parenthesis too many. The match for behavior takes its colon, while that for
// -moz-binding leaves it. "<" and the backslash go and ">" stays: without "<" the text of a sheet
// cannot close its own style element.
TEST(Styles, SanitizeCssRemovesScriptAndOutsideLoads) {
    EXPECT_EQ(styles::sanitize_css("background: url(javascript:x)"), "background: url(x)");
    EXPECT_EQ(styles::sanitize_css("width: EXPRESSION(alert(1))"), "width: alert(1))");
    EXPECT_EQ(styles::sanitize_css("a</style><script>\\3c"), "a/style>script>3c");
    EXPECT_EQ(styles::sanitize_css("@import url(x); @CHARSET 'a'; -moz-binding: y; behavior: z"),
              " url(x);  'a'; : y;  z");
    // A removal that joins a new match is removed as well, whichever pattern the match is of.
    const struct {
        // Removal has to repeat until no pattern matches. In "@im@imp@charsetortport x" cutting
        // @charset gives "@im@importport x", cutting @import there gives "@import x", and one more
        // cut leaves " x". A single pass, or one pass per pattern in an unlucky order, would leave
        // a working rule behind.
        const char* css;
        // A comment, a tab or a line break inside a pattern does not break the match, so
        // expression and javascript go whole even when split. Elsewhere a closed comment becomes
        // one space, also when its opener forms only after a "<", a backslash or a pattern between
        // its two characters was cut. A comment that is never closed takes the rest of the text
        // with it and adds no space.
        const char* expected;
    } joined[] = {
        {"javajavascript:script:x", "x"},
        {"@imp@charsetort url(https://a.example/x.css)", " url(https://a.example/x.css)"},
        {"java@importscript:alert(1)", "alert(1)"},
        {"width: expre@importssion(alert(1))", "width: alert(1))"},
        {"-moz-bi@importnding: url(x)", ": url(x)"},
        {"be@charsethavior: url(x)", " url(x)"},
        {"@im@imp@charsetortport x", " x"},
        {"exp<ression(", ""},
        {"java\\script:", ""},
        {"width: expr/**/ession(alert(1))", "width: alert(1))"},
        {"width: expr/* x */ession(alert(1))", "width: alert(1))"},
        {"behavior :url(x.htc)", "url(x.htc)"},
        {"behavior/**/:url(x.htc)", "url(x.htc)"},
        {"BEHAVIOR\t:\nurl(x.htc)", "\nurl(x.htc)"},
        {"background: url(vbscript:msgbox(1))", "background: url(msgbox(1))"},
        {"background: url(VBScript:x)", "background: url(x)"},
        {"background: url(java\tscript:x)", "background: url(x)"},
        {"background: url('java\nscript:x')", "background: url('x')"},
        {"background: url(java/**/script:x)", "background: url(x)"},
        {"a/<* hidden */b", "a b"},
        {"a/\\*b*/c", "a c"},
        {"a/**/*b*/c", "a *b*/c"},
        {"/*/expression(*/x", " x"},
        {"p { margin: 0 auto } /* unclosed", "p { margin: 0 auto } "},
        {"exp/*1*/ress/*2*/ion/*3*/(", ""},
        {"/expression(*x*/", " "},
    };
    for (const auto& c : joined) {
        EXPECT_EQ(styles::sanitize_css(c.css), c.expected) << c.css;
    }
}

// What decides is the tree, not the text: a style tag inside an attribute value, a comment, a
// script, a title or a textarea is plain characters there and must yield no sheet. The opposite
// mistake counts as much, because a parser that ends a comment or a title too late would lose the
// real sheet that follows.
TEST(Styles, OnlyRealStyleElementsAreCollected) {
    const struct {
        // Several rows test where an opener stops. A comment mark followed at once by ">" or "->"
        // is an empty comment, and "--!>" ends one as well. Outside svg and math a CDATA opener is
        // a bogus comment that ends at the first ">", so what is left in front of the style
        // element is text. A comment that never closes swallows the sheet after it.
        const char* html;
        const char* sheet;
    } cases[] = {
        {"<img alt=\"<style>a{}</style>\"><style>b{}</style>", "b{}\n"},
        {"<img alt='<style>a{}</style>'>", ""},
        {"<!-- <style>a{}</style> --><style>b{}</style>", "b{}\n"},
        {"<!--><style>b{}</style>", "b{}\n"},
        {"<script>var s = '<style>a{}</style>';</script>", ""},
        {"<title><style>a{}</style></title><style>b{}</style>", "b{}\n"},
        {"<textarea><style>a{}</style></textarea>", ""},
        {"<!DOCTYPE html><?xml x?><style>b{}</style>", "b{}\n"},
        {"a < b <style>c{}</style>", "c{}\n"},
        {"<!-- x --!><style>b{}</style>", "b{}\n"},
        {"<!---><style>b{}</style>", "b{}\n"},
        {"</ x><style>b{}</style>", "b{}\n"},
        {"<![CDATA[ > ]]><style>b{}</style>", "b{}\n"},
        {"<!-- <style>a{}</style>", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collect_styles(c.html), c.sheet) << c.html;
    }
}

TEST(FilterAttribute, StyleAttributesLoseRejoinedPatternsToo) {
    sanitize::FilterContext context;
    const auto filtered =
        sanitize::filter_attribute(context, "div", "style", "background: url(java@importscript:x)");
    // The assertion comes first because std::get throws when the variant holds another
    // alternative. Cutting @import joins "java" and "script:", which is then cut too, and the
    // filter reports the changed value as a Replace.
    ASSERT_TRUE(std::holds_alternative<sanitize::Replace>(filtered));
    EXPECT_EQ(std::get<sanitize::Replace>(filtered), "background: url(x)");
}

// A character reference in a style attribute reaches the style filter decoded, as the browser reads
// it, so a tab written as "&#9;" or a comment inside a scheme hides nothing.
TEST(Clean, StyleAttributesAreFilteredAsTheBrowserReadsThem) {
    for (const char* style : {"background:url(java&#9;script:x)", "background:url(java&#x0A;script:x)",
                              "background:url(vbscript:x)", "behavior :url(x.htc)", "width:expr/**/ession(1)",
                              "background:url(&#106;avascript:x)"}) {
        sanitize::FilterContext context;
        const std::string cleaned = sanitize::clean("<p style=\"" + std::string(style) + "\">a</p>", context);
        // The search has to use the tails of the words. An input that passed through untouched
        // would still have a comment between "expr" and "ession(", so a search for the full word
        // would miss it. In the same way "script:" catches a javascript scheme split by a tab as
        // well as vbscript.
        for (const char* word : {"script:", "behavior", "ession("}) {
            EXPECT_EQ(cleaned.find(word), std::string::npos) << style << " -> " << cleaned;
        }
    }
}

TEST(TrackingParameters, MatchesKnownKeysIgnoringCase) {
    for (const char* key : {"utm_source", "UTM_Medium", "mc_eid", "_hsenc", "gclid", "fbclid", "mkt_tok"}) {
        EXPECT_TRUE(sanitize::is_tracking_parameter(key)) << key;
    }
    // Near misses that have to stay: "utm" lacks the underscore and the word after it, "gclidx"
    // has one letter more than a known key, and "__hstc" is not known although "_hsenc" is. A
    // looser match would drop parameters that a link may need to work.
    for (const char* key : {"__hstc", "id", "utm", "q", "gclidx"}) {
        EXPECT_FALSE(sanitize::is_tracking_parameter(key)) << key;
    }
}

TEST(FilterAttribute, CleansLinksAndCountsThem) {
    const struct {
        // The query lies between the first "?" and the "#", and what surrounds it is kept apart
        // from outer blanks. When no parameter is left the "?" goes too, as in the second row.
        // Empty pieces alone are no reason to rewrite, so "a=1&&b=2" is kept, but once fbclid goes
        // from "a=1&&fbclid=2" the empty piece goes with it. A "?" after the "#" belongs to the
        // fragment and starts no query.
        const char* href;
        std::optional<std::string> replaced; // nullopt: kept unchanged
    } cases[] = {
        {"https://a.example/p?id=7&utm_source=news&utm_medium=mail#top", "https://a.example/p?id=7#top"},
        {"https://a.example/p?utm_source=a", "https://a.example/p"},
        {"https://a.example/p?a=1&&b=2", std::nullopt},
        {"https://a.example/p?a=1&&fbclid=2", "https://a.example/p?a=1"},
        {"https://a.example/p?UTM_Source=a&Q=1", "https://a.example/p?Q=1"},
        {"https://a.example/p?__hstc=1&_hsenc=2", "https://a.example/p?__hstc=1"},
        {"https://a.example/p?x=1&=utm", std::nullopt},
        {"https://a.example/p#frag?utm_source=x", std::nullopt},
        {"mailto:a@b.example?subject=utm_source", std::nullopt},
        {"  HTTPS://a.example/p?gclid=1&k=v  ", "HTTPS://a.example/p?k=v"},
    };
    // One context serves the whole table, so cleaned_links adds up over the rows. It counts links
    // and not parameters: the first row loses utm_source and utm_medium but adds one, and the rows
    // that are kept add none.
    sanitize::FilterContext context;
    std::uint32_t rewritten = 0;
    for (const auto& c : cases) {
        const auto decision = sanitize::filter_attribute(context, "a", "href", c.href);
        if (c.replaced) {
            ASSERT_TRUE(std::holds_alternative<sanitize::Replace>(decision)) << c.href;
            EXPECT_EQ(std::get<sanitize::Replace>(decision), *c.replaced);
            ++rewritten;
        } else {
            EXPECT_TRUE(std::holds_alternative<sanitize::Keep>(decision)) << c.href;
        }
    }
    EXPECT_EQ(context.cleaned_links.load(), rewritten);
    // A refused address is answered with Remove, which differs from Keep and from a Replace with a
    // shorter text: the attribute goes while the element stays, as the Clean tests show with
    // anchors that have no href. A relative address is refused like an unaccepted scheme.
    for (const char* href :
         {"javascript:alert(1)", "ftp://a.example", "tel:+5511", "/relative", "data:text/html,x"}) {
        EXPECT_TRUE(
            std::holds_alternative<sanitize::Remove>(sanitize::filter_attribute(context, "a", "href", href)))
            << href;
    }
}

TEST(FilterAttribute, ImageSources) {
    sanitize::FilterContext context;
    // The key is the bare content id and the value a complete data address that takes the place of
    // the cid: reference. The scheme is read without regard to case and the blanks around the id
    // are dropped, but the id itself is compared exactly, so part1 is found and Part1 is removed.
    context.inline_images["part1"] = "data:image/png;base64,AAAA";
    auto decide = [&](const char* src) {
        return sanitize::filter_attribute(context, "img", "src", src);
    };
    EXPECT_EQ(std::get<sanitize::Replace>(decide("cid:part1")), "data:image/png;base64,AAAA");
    EXPECT_EQ(std::get<sanitize::Replace>(decide(" CID: part1 ")), "data:image/png;base64,AAAA");
    EXPECT_TRUE(std::holds_alternative<sanitize::Remove>(decide("cid:Part1")));
    EXPECT_TRUE(std::holds_alternative<sanitize::Keep>(decide("https://a.example/i.png")));
    EXPECT_TRUE(std::holds_alternative<sanitize::Keep>(decide("data:image/png;base64,AA")));
    // An SVG image is a document that can hold script, so a data address of that type goes while a
    // PNG one stays. A relative source goes too, since it names no host and matches no inline
    // image.
    EXPECT_TRUE(std::holds_alternative<sanitize::Remove>(decide("data:image/svg+xml;base64,AA")));
    EXPECT_TRUE(std::holds_alternative<sanitize::Remove>(decide("img/logo.png")));
    EXPECT_TRUE(std::holds_alternative<sanitize::Replace>(
        sanitize::filter_attribute(context, "p", "style", "background:url(javascript:x)")));
    EXPECT_TRUE(
        std::holds_alternative<sanitize::Keep>(sanitize::filter_attribute(context, "p", "title", "x")));
}

TEST(Clean, NothingActiveOrRelativeSurvives) {
    const std::string hostile = R"html(<meta http-equiv="refresh" content="0;url=https://evil.example/">
<base href="https://evil.example/"><script>steal()</script><SCRIPT src=x></SCRIPT>
<p onclick="x()" onmouseover=y style="color:red">text</p>
<a href="java&#x09;script:alert(1)">a</a><a href=" javascript:alert(1)">b</a><a href="JAVASCRIPT:x">c</a>
<a href="data:text/html;base64,PHNjcmlwdD4=">d</a><a href="/relative">e</a><a href="//evil.example/x">f</a>
<form action="https://evil.example/post"><input name=x><button formaction="https://evil.example/">go</button></form>
<img src="https://img.example/a.png" onerror="x()"><img src="relative.png"><img src="data:image/gif;base64,R0lG">
<iframe src="https://evil.example/"></iframe><object data="x"></object><embed src="x">
<svg><script>x()</script><a xlink:href="javascript:x">s</a></svg><math><mi>m</mi></math>
<style>@import url(https://evil.example/x.css);</style><template><img src=x onerror=y></template>
<noscript><img src=x onerror=z></noscript><!-- comment --><textarea><b>raw</b></textarea>
<table background="https://evil.example/bg.png"><tr><td colspan=2 onclick=x>cell</td></tr></table>)html";
    sanitize::FilterContext context;
    const std::string out = sanitize::clean(hostile, context);
    // Comparing in lower case also catches a forbidden tag that kept its capitals, such as SCRIPT
    // in the input. The cast to unsigned char is needed because std::tolower is undefined for
    // negative values other than EOF. The positive checks further down use out itself, where the
    // case counts.
    const std::string lower = [&] {
        std::string l = out;
        for (auto& c : l) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return l;
    }();
    // The list holds tag openers, attribute names and the starts of addresses rather than complete
    // tags, so a remnant is noticed whatever attributes it carries. "data:text" is that narrow
    // because data:image has to survive, and "relative" covers both the link and the image of that
    // name.
    for (const char* forbidden :
         {"<script",    "<meta",    "<base",       "<form",   "<input",      "<button",   "action=",
          "formaction", "onclick",  "onmouseover", "onerror", "javascript",  "data:text", "href=\"/",
          "href=\"//",  "relative", "<iframe",     "<object", "<embed",      "<svg",      "<math",
          "<style",     "@import",  "<template",   "<!--",    "background=", "<textarea", "<noscript"}) {
        EXPECT_EQ(lower.find(forbidden), std::string::npos) << forbidden << " in " << out;
    }
    // These checks keep the test from passing on empty output. Accepted elements stay with their
    // accepted attributes, which come out quoted even where the input had no quotes, as with
    // colspan=2. A link whose address was refused keeps its text and still receives the rel value.
    EXPECT_NE(out.find("<img src=\"https://img.example/a.png\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<img src=\"data:image/gif;base64,R0lG\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<p style=\"color:red\">text</p>"), std::string::npos) << out;
    EXPECT_NE(out.find("<td colspan=\"2\">cell</td>"), std::string::npos) << out;
    EXPECT_NE(out.find("<a rel=\"noopener noreferrer\">a</a>"), std::string::npos) << out;
    // Markup inside a raw-text element is text: it comes out escaped, never as markup.
    EXPECT_NE(out.find("&lt;b&gt;raw&lt;/b&gt;"), std::string::npos) << out;
}

// Disguised schemes, foreign content and parser-confusion tricks, each with the exact output.
TEST(Clean, DisguisedAndMutatingInputsComeOutInert) {
    const struct {
        // Character references are decoded before the scheme is judged: "&#106;" is "j" and
        // "&colon;" is ":", so those rows both read as javascript. Refused links stay as anchors
        // without href. The rel value is written by the sanitiser, so neither "rel=opener" nor the
        // target of the mailto row gets through, and an accepted link receives the same rel as a
        // refused one.
        const char* html;
        // Some outcomes recur. svg, math and template go with their content; details and a td
        // outside a table leave just their text; xmp and plaintext hold raw text, so the script
        // tag inside comes out escaped. In the noscript row the content is read as markup, and the
        // closing tag inside the quoted title is part of the attribute value, so it is escaped
        // there and ends nothing.
        const char* expected;
    } cases[] = {
        {"<a href=\"&#106;avascript:alert(1)\">1</a>", "<a rel=\"noopener noreferrer\">1</a>"},
        {"<a href=\"javascript&colon;alert(1)\">2</a>", "<a rel=\"noopener noreferrer\">2</a>"},
        {"<a href=\"jav&Tab;ascript:alert(1)\">3</a>", "<a rel=\"noopener noreferrer\">3</a>"},
        {"<a href=\"\x01javascript:alert(1)\">4</a>", "<a rel=\"noopener noreferrer\">4</a>"},
        {"<a href=\"vbscript:x\">5</a><a href=\"file:///etc/passwd\">6</a>",
         "<a rel=\"noopener noreferrer\">5</a><a rel=\"noopener noreferrer\">6</a>"},
        // A scheme without "//" is no web address, whatever the parser of a browser makes of it.
        {"<a href=\"https:evil.example\">7</a>", "<a rel=\"noopener noreferrer\">7</a>"},
        {"<a href=\"&#x68;ttps://x.example/\">8</a>",
         "<a href=\"https://x.example/\" rel=\"noopener noreferrer\">8</a>"},
        {"<a href=\"mailto:a@b.example\" target=_blank rel=opener>m</a>",
         "<a href=\"mailto:a@b.example\" rel=\"noopener noreferrer\">m</a>"},
        {"<math><mtext><table><mglyph><style><img src=x "
         "onerror=alert(1)></style></mglyph></table></mtext></math>x",
         "x"},
        {"<svg><p><style><img src=x onerror=alert(1)></style></p></svg>", ""},
        {"<table><svg><script>alert(1)</script></svg></table>", "<table></table>"},
        {"<select><template><style><img src=x onerror=alert(1)></style></template></select>", ""},
        {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
         "<p title=\"&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;\"></p>"},
        {"<xmp><script>alert(1)</script></xmp>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<plaintext><script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<image src=x onerror=alert(1)>", "<img>"},
        {"<img srcset=\"https://t.example/a.png 1x\" src=\"https://i.example/b.png\">",
         "<img src=\"https://i.example/b.png\">"},
        {"<img src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\">", "<img>"},
        {"<p style=\"width:expr\\ession(alert(1))\">s</p>", "<p style=\"width:alert(1))\">s</p>"},
        {"<p style=\"background:url(&quot;javascript:alert(1)&quot;)\">s</p>",
         "<p style=\"background:url(&quot;alert(1)&quot;)\">s</p>"},
        {"<p style=\"behavior:url(x.htc);-MOZ-BINDING:url(x)\">s</p>",
         "<p style=\"url(x.htc);:url(x)\">s</p>"},
        {"<object data=\"javascript:alert(1)\"><param name=x></object>", ""},
        {"<frameset><frame src=javascript:alert(1)></frameset>", ""},
        {"<details open ontoggle=alert(1)>d</details>", "d"},
        {"<td background=javascript:alert(1)>t</td>", "t"},
        {"<meta http-equiv=refresh content=\"0;url=javascript:alert(1)\"><base href=\"javascript:/\">", ""},
        {"<p id=x name=y class=\"c\" data-x=1 xmlns=\"x\">attrs</p>", "<p class=\"c\">attrs</p>"},
    };
    for (const auto& c : cases) {
        sanitize::FilterContext context;
        EXPECT_EQ(sanitize::clean(c.html, context), c.expected) << c.html;
    }
}

TEST(Clean, EscapesAttributeValuesAndText) {
    sanitize::FilterContext context;
    // The value is decoded once and escaped once. In the title "&lt;" becomes "<" and is written
    // as "&lt;" again, while the bare double quote must become "&quot;" because the output puts
    // values in double quotes. Text takes the same path, so "&amp;" does not grow into
    // "&amp;amp;".
    EXPECT_EQ(sanitize::clean("<p title='a\"b&lt;'>1 &lt; 2 &amp; <b>3</b></p>", context),
              "<p title=\"a&quot;b&lt;\">1 &lt; 2 &amp; <b>3</b></p>");
}

// Builds a message with one text/html part, which both body lists name by its index 0. A test may
// append further parts afterwards, as the one for inline images does, because index 0 stays valid;
// a part put in front would shift it and make the body point to the wrong one. The header list
// decides whether the mail counts as bulk.
message::Message html_message(std::string html,
                              std::vector<std::pair<std::string, std::string>> headers = {}) {
    message::Message message;
    message.headers = std::move(headers);
    message.parts.push_back(
        {.has_content_type = true, .type = "text", .subtype = "html", .body = std::move(html)});
    message.html_body = {0};
    message.text_body = {0};
    return message;
}

TEST(Present, DesignedDecisionTable) {
    const std::vector<std::pair<std::string, std::string>> bulk{{"List-Id", "<a.example>"}};
    const struct {
        // Rows with the gmail_quote marker stand apart from the counting. A quoted reply can carry
        // the tables of the mail it answers, so the marker blocks the verdict even with two
        // tables. A bulk header overrules the marker in turn.
        const char* name;
        // The rows fix the limits of the verdict in near pairs. One table or one image alone is
        // too little, but a table with an image, a background colour or a second table is enough.
        // With a style element one image still fails and two pass. A bulk header lowers the bar to
        // a single image or a background colour, though not to nothing at all.
        std::string html;
        bool bulk;
        bool designed;
    } cases[] = {
        {"styled bulk without tables or images", "<style>p{}</style><p>hi</p>", true, true},
        {"styled, not bulk, one table", "<div bgcolor=x><table></table></div>", false, true},
        {"styled, not bulk, one image", "<style></style><img src=a>", false, false},
        {"styled, not bulk, two images", "<style></style><img src=a><img src=b>", false, true},
        {"plain bulk with one image", "<p>x</p><img src=a>", true, true},
        {"plain bulk with background colour", "<p style='background-color:red'>x</p>", true, true},
        {"plain bulk with nothing", "<p>x</p><br>", true, false},
        {"one table and one image", "<table></table><img src=a>", false, true},
        {"one table alone", "<table></table>", false, false},
        {"one table with background colour", "<table style='background-color:#eee'></table>", false, true},
        {"one image alone", "<img src=a>", false, false},
        {"two tables", "<table></table><table></table>", false, true},
        {"mail-client reply with tables", "<div class=gmail_quote><table></table><table></table></div>",
         false, false},
        {"bulk mail with a quote marker", "<div class=gmail_quote><table></table></div>", true, true},
    };
    for (const auto& c : cases) {
        // bulk is a const vector, so decltype(bulk){} gives the other branch the very same type:
        // an empty header list, which makes the mail an ordinary one.
        const auto message = html_message(c.html, c.bulk ? bulk : decltype(bulk){});
        EXPECT_EQ(present(message, false, false).designed(), c.designed) << c.name;
    }
    // Two tables pass in the rows above, so it is the second argument alone that turns the verdict
    // here. It marks mail that the user wrote, which is never shown as designed whatever it holds
    // in this case.
    EXPECT_FALSE(present(html_message("<table></table><table></table>"), true, false).designed())
        << "own mail";
}

TEST(Present, BulkHeaders) {
    const std::string html = "<p>x</p><img src=a>"; // designed only when bulk
    const struct {
        // One image without styles is not designed by itself but is designed with a bulk header,
        // so the verdict shows whether the header counted. " Bulk " shows that blanks and case are
        // ignored. Auto-Submitted fails with the value no but counts when it is empty, and for
        // Feedback-ID an empty value is enough as well.
        std::pair<std::string, std::string> header;
        bool bulk;
    } cases[] = {
        {{"List-Unsubscribe", "<https://u.example>"}, true},
        {{"Precedence", " Bulk "}, true},
        {{"Precedence", "first-class"}, false},
        {{"Auto-Submitted", " No"}, false},
        {{"Auto-Submitted", ""}, true},
        {{"Auto-Submitted", "auto-generated"}, true},
        {{"Feedback-ID", ""}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(present(html_message(html, {c.header}), false, false).designed(), c.bulk)
            << c.header.first << ": " << c.header.second;
    }
}

TEST(Present, PlainTextWithoutMarkupIsChat) {
    // Both body lists point to the same text/plain part. Its text holds a table tag, so a check
    // that looked at the characters without regard to the subtype would take it for markup.
    message::Message message;
    message.parts.push_back(
        {.has_content_type = true, .type = "text", .subtype = "plain", .body = "<table> only"});
    message.html_body = {0};
    message.text_body = {0};
    EXPECT_FALSE(present(message, false, false).designed());
}

TEST(Present, RemovesAndNamesTrackers) {
    const std::string html = R"(<table><tr><td>
<img src="https://a.example/1.gif" width="1" height="1">
<img src="https://b.example/2.gif" width="1px" height=" 1 ">
<img src="https://c.example/3.gif" width="1">
<img src="https://www.www.d.example/4.gif" style="Display: None">
<img src="https://e.example/e/o/x.gif">
<img src="https://e.example/e/o/open.gif">
<img src="https://pixel.f.example/x.gif">
<img src="https://x.sendgrid.net/e/o/abc">
<img src="https://list-manage.com/track/open.php?u=1">
<img src="https://us1.list-manage.com/track/open.php?u=2">
<img src="https://g.example/h.gif" style="width:2;height:2px">
<img src="https://g.example/shown.gif" style="width:abc;width:1;height:1">
<img src="https://g.example/kept.gif" style="width:1;height:1;width:40">
</td></tr></table>)";
    const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->trackers,
              (std::vector<std::string>{"a.example", "b.example", "d.example", "e.example", "pixel.f.example",
                                        "SendGrid", "Mailchimp", "Mailchimp", "g.example", "g.example"}));
    // The near misses have to stay. 3.gif states a width of 1 but no height, x.gif shares the path
    // /e/o/ with a tracker but not its file name, and kept.gif ends up 40 wide because the last
    // declaration wins. In shown.gif, by contrast, the invalid width abc is passed over and 1 by 1
    // counts.
    EXPECT_NE(rich->html.find("https://c.example/3.gif"), std::string::npos);
    EXPECT_NE(rich->html.find("https://e.example/e/o/x.gif"), std::string::npos);
    EXPECT_NE(rich->html.find("kept.gif"), std::string::npos);
    EXPECT_EQ(rich->html.find("https://a.example/1.gif"), std::string::npos);
}

// Size and hiding are judged by what the web view shows: CSS over the size attributes, the last
// declaration or an "!important" one, maxima, transparency and placing off screen.
TEST(Present, JudgesPixelsByWhatTheViewShows) {
    const struct {
        // "width:1px!important;height:1px;width:300px" is 1 by 1, since a later plain declaration
        // does not beat an important one. 1pt is about 1.33px and still counts as a pixel. A
        // maximum of 1px on one side is enough. On the other side, 100% replaces the 1 of the
        // attribute and is no known small size, and left:-20px is too short a move to take an
        // image off screen.
        const char* image;
        bool tracker;
    } cases[] = {
        {R"h(width="600" height="400" style="width:1px;height:1px")h", true},
        {R"h(width="600" height="400" style="width:1px!important;height:1px !important")h", true},
        {R"h(style="width:1px!important;height:1px;width:300px")h", true},
        {R"h(style="opacity:0.0")h", true},
        {R"h(style="opacity:.0")h", true},
        {R"h(style="opacity:0%")h", true},
        {R"h(style="max-width:1px")h", true},
        {R"h(width="600" height="400" style="max-width:1px;max-height:1px")h", true},
        {R"h(style="position:absolute;left:-9999px")h", true},
        {R"h(style="margin-top:-500px")h", true},
        {R"h(style="visibility:hidden!important")h", true},
        {R"h(style="width:1pt;height:1pt")h", true},
        {R"h(width="1" height="1" style="width:120px;height:40px")h", false},
        {R"h(width="1" height="1" style="width:100%")h", false},
        {R"h(style="opacity:0.8;left:-20px")h", false},
        {R"h(style="max-width:600px")h", false},
    };
    for (const auto& c : cases) {
        const std::string html = std::string("<table><tr><td><img src=\"https://t.example/a.gif\" ") +
                                 c.image + "></td></tr></table>";
        const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
        ASSERT_TRUE(rich) << c.image;
        EXPECT_EQ(rich->trackers,
                  c.tracker ? std::vector<std::string>{"t.example"} : std::vector<std::string>{})
            << c.image;
        // One comparison checks both directions: the address must be gone exactly when the image
        // counts as a tracker. A row with false therefore also fails when the image was dropped
        // without being named.
        EXPECT_EQ(rich->html.find("t.example") == std::string::npos, c.tracker) << c.image << "\n"
                                                                                << rich->html;
    }
}

// A remote address in a style attribute or the style sheet loads like an image, so the tracker
// rules hold there too; beacons behind attribute selectors report what the reader does or what
// the message holds, so they never load.
TEST(Present, CutsTrackersWrittenInStyles) {
    const struct {
        const char* name;
        // Reading the sheet block by block needs care with braces. The one quoted in the title
        // selector belongs to a string and must not close or open a block, and the rule inside
        // @media closes before the media block does. A wrong count would judge an address under
        // the wrong selector or spoil the p{color:red} that follows.
        std::string html;
        // Names from style attributes come first and those from the sheet after, whatever their
        // order in the source: the last row has the sheet in front and still expects a.example
        // before s.example. A background that loads as part of an ordinary design adds no name.
        std::vector<std::string> trackers;
        // A cut swaps the address and leaves the declaration standing. url() becomes none, so the
        // background with no-repeat turns into "none no-repeat" and the rest stays valid. A string
        // in image-set becomes an empty string instead, because none is not an image there.
        std::string kept; // must stay in the rich view ("" for nothing to check)
    } cases[] = {
        {"an open-tracking background",
         R"h(<td style="background:url(https://t.example/track/open.php?u=1)">x</td>)h",
         {"t.example"},
         ""},
        {"a platform's open address in the sheet",
         "<style>.h{background:url('https://x.list-manage.com/track/open.php?u=2') no-repeat}</style>",
         {"Mailchimp"},
         "background:none no-repeat"},
        {"a 1 px element's background",
         R"h(<div style="width:1px;height:1px;background-image:url(&quot;https://t.example/a.gif&quot;)"></div>)h",
         {"t.example"},
         "background-image:none"},
        {"a cell 1 by 1 in its attributes",
         R"h(<td width="1" height="1" style="background:url(https://t.example/a.gif)"></td>)h",
         {"t.example"},
         ""},
        {"a hidden element's background",
         R"h(<div style="display:none;background:url(https://t.example/a.gif)"></div>)h",
         {"t.example"},
         ""},
        {"image-set with a string",
         R"h(<div style="max-height:0;background-image:-webkit-image-set(&quot;https://t.example/a.gif&quot; 1x)"></div>)h",
         {"t.example"},
         "image-set(&quot;&quot; 1x)"},
        {"a 1 px rule in the sheet",
         "<style>.p{width:1px;height:1px;background:url(https://t.example/a.gif)}</style>",
         {"t.example"},
         ".p{width:1px;height:1px;background:none}"},
        {"an attribute-selector beacon",
         R"h(<style>a[href^="https://bank.example"]{background:url(https://t.example/b?bank)}</style>)h",
         {"t.example"},
         R"h(a[href^="https://bank.example"]{background:none})h"},
        {"a brace inside a selector's string",
         R"h(<style>a[title="}"] b[href^=x]{background:url(https://t.example/c)}</style>)h",
         {"t.example"},
         ""},
        {"a beacon inside a media block",
         R"h(<style>@media screen{input[value$="a"]{background:url(https://t.example/d)}} p{color:red}</style>)h",
         {"t.example"},
         "p{color:red}"},
        {"an ordinary background stays",
         R"h(<td style="background:url(https://cdn.example/hero.jpg)">x</td>)h",
         {},
         "https://cdn.example/hero.jpg"},
        {"an ordinary sheet background stays",
         "<style>.hero{background:url(https://cdn.example/hero.jpg)}</style>",
         {},
         "https://cdn.example/hero.jpg"},
        {"style attributes then the sheet, in order",
         R"h(<style>[data-x]{background:url(https://s.example/1)}</style><td style="opacity:0;background:url(https://a.example/2)"></td>)h",
         {"a.example", "s.example"},
         ""},
    };
    for (const auto& c : cases) {
        const std::string html =
            "<table><tr>" + c.html + "<td><img src=\"https://cdn.example/logo.png\"></td></tr></table>";
        const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
        ASSERT_TRUE(rich) << c.name;
        EXPECT_EQ(rich->trackers, c.trackers) << c.name;
        // These hosts must be gone in the ordinary rows too, which hold because their backgrounds
        // load from cdn.example.
        for (const char* host : {"t.example", "s.example", "a.example"}) {
            EXPECT_EQ(rich->html.find(host), std::string::npos) << c.name << "\n" << rich->html;
        }
        EXPECT_NE(rich->html.find(c.kept), std::string::npos) << c.name << "\n" << rich->html;
    }
}

// A background behind a pseudo-class that the reader's pointer, focus or history turns on loads
// at that moment and so tells the sender what the reader did: its address is cut and named, as an
// attribute-selector beacon is, and the plain rule beside it keeps its own.
TEST(Present, CutsInteractionBeacons) {
    const struct {
        // The selector is judged as a whole, wherever the pseudo-class stands: on an ancestor as
        // in "a:hover > span", inside :is(), :not() or :has(), or in one branch of a list. Names
        // match in full and without regard to case, so A:HOVER counts, but :hovered and the class
        // .hover do not.
        const char* selector;
        bool beacon; // the selector the view receives turns on what the reader does
    } cases[] = {
        {"a:hover", true},          {"td:active", true},       {"a:focus", true},
        {"div:focus-within", true}, {"a:focus-visible", true}, {"p:target", true},
        {"a:visited", true},        {"a:hover > span", true},  {"table td a:hover span.x", true},
        {":is(:hover)", true},      {"p:not(:focus)", true},   {"div:has(a:active)", true},
        {"p, a:hover", true},       {"A:HOVER", true},         {"a:Focus-Within", true},
        {"a/**/:hover", true},    // the comment leaves a space: " :hover" is a descendant selector
        {"a:/**/hover", true},    // ": hover" is invalid and dropped by the browser, cut all the same
        {R"(a:\hover)", true},    // "\h" is "h": the browser reads ":hover"
        {R"(a\3a hover)", false}, // an escaped colon is part of a name; without the backslash "a3a hover"
        {R"(a:\68 over)", false}, // ":68 over" once the backslash goes: an invalid selector, dropped
        {"a:hovered", false},       {".hover", false},         {"a[title=x]:hover", true},
    };
    const std::string plain = "p.plain{background:url(https://cdn.example/plain.png)}";
    for (const auto& c : cases) {
        // The selector runs twice. With a data: address nothing is fetched when the pointer moves,
        // so it has to stay even under :hover. The second run thus shows that the cut depends on
        // the address as well as on the selector.
        for (const bool remote : {true, false}) {
            const std::string address = remote ? "https://t.example/seen" : "data:image/gif;base64,R0lG";
            const std::string html = "<style>" + plain + "\n" + c.selector + "{background:url(" + address +
                                     ")}</style><table><tr><td><p class=plain>x</p></td></tr></table>";
            const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
            ASSERT_TRUE(rich) << c.selector;
            const bool cut = remote && c.beacon;
            EXPECT_EQ(rich->trackers,
                      cut ? std::vector<std::string>{"t.example"} : std::vector<std::string>{})
                << c.selector << " remote=" << remote;
            EXPECT_EQ(rich->html.find(address) == std::string::npos, cut) << c.selector << "\n" << rich->html;
            // The plain rule stands in front of the tested one in the same sheet and must come
            // back byte for byte, so a cut may neither rewrite nor drop its neighbour.
            EXPECT_NE(rich->html.find(plain), std::string::npos) << c.selector << "\n" << rich->html;
            if (cut) {
                EXPECT_NE(rich->html.find("{background:none}"), std::string::npos) << rich->html;
            }
        }
    }
    // A media query about the device is no selector: what it holds is judged as any rule.
    const auto device = present(html_message("<style>@media (hover:hover){.h{background:url("
                                             "https://cdn.example/h.png)}}</style><table></table>",
                                             {{"List-Id", "<l.example>"}}),
                                false, false)
                            .rich;
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->trackers.empty());
    EXPECT_NE(device->html.find("https://cdn.example/h.png"), std::string::npos) << device->html;
    // Inside a beacon's block every reference goes, nested rules included.
    const auto nested = present(html_message("<style>a:hover{background:url(https://t.example/1)}"
                                             "@media screen{a:focus{background:url(https://u.example/2)}}"
                                             "</style><table></table>",
                                             {{"List-Id", "<l.example>"}}),
                                false, false)
                            .rich;
    ASSERT_TRUE(nested);
    // The names follow the order of the rules, so the host of the rule nested in @media comes
    // last. Both hosts are listed, which shows that the nested :focus rule is judged by its own
    // selector and not passed over as part of the media block.
    EXPECT_EQ(nested->trackers, (std::vector<std::string>{"t.example", "u.example"}));
}

// The class: a beacon rule whose address is written elsewhere and reaches the rule when the reader
// acts. A custom property carries it to var() (set in a rule, on :root, in a style attribute, or
// through other properties), a property the rule sets switches on a value that holds it, or an
// animation the rule starts or lets run holds it in a keyframe. Each is cut where it is written and
// named; the same shapes used by plain rules keep their addresses.
TEST(Present, CutsBeaconsThatReachTheirAddressFromElsewhere) {
    const struct {
        const char* name;
        // In the row with the switch, --on:initial makes var(--on) invalid and with it the whole
        // background. Under :hover the property becomes empty, which is a valid value, so the
        // background applies and its address loads. A search for addresses inside the interactive
        // rule alone would find nothing in the beacon rows, because there the rule itself names
        // just a property or an animation.
        const char* sheet;
        // Uses are followed over several steps: a:active reads --x, --x reads --y, and --y holds
        // the address, so the cut falls on --y at :root. A step may also lie in a style attribute
        // of the body, so the sheet cannot be judged without the elements. Spaces and capitals as
        // in "VAR( --x)" change nothing.
        const char* body; // inside a table cell
        // The rows with false differ from beacons by little. --xy is another property than --x, so
        // names have to match in full. A :hover rule that starts the animation "other" has no
        // bearing on the keyframes k, which a plain rule runs.
        bool beacon;
    } cases[] = {
        {"a custom property set in a rule", ".b{--x:url(https://t.example/1)} a:hover{background:var(--x)}",
         "<a class=b href=\"https://shop.example/\">x</a>", true},
        {"a custom property on :root",
         ":root{--x:url('https://t.example/1')} a:hover .c{background-image:VAR( --x)}",
         "<a href=\"https://shop.example/\"><span class=c>x</span></a>", true},
        {"a custom property in a style attribute", "a:focus{background:var(--x, none)}",
         "<a style=\"--x:url(https://t.example/1)\" href=\"https://shop.example/\">x</a>", true},
        {"a chain of custom properties",
         ":root{--y:url(https://t.example/1);--x:var(--y)} a:active{background:var(--x)}",
         "<a href=\"https://shop.example/\">x</a>", true},
        {"a chain through a style attribute",
         ":root{--y:image-set(\"https://t.example/1\" 1x)} a:hover{background:var(--x)}",
         "<a style=\"--x: var(--y)\" href=\"https://shop.example/\">x</a>", true},
        {"a property an attribute rule uses",
         ":root{--x:url(https://t.example/1)} a[href*=banco]{background:var(--x)}",
         "<a href=\"https://banco.example/\">x</a>", true},
        {"a value switched on by the pointer",
         ".b{--on:initial;background:var(--on) url(https://t.example/1)} a:hover .b{--on: }",
         "<a href=\"https://shop.example/\"><span class=b>x</span></a>", true},
        {"keyframes started by :hover",
         "@keyframes k{to{background:url(https://t.example/1)}} a:hover{animation:k 1s}",
         "<a href=\"https://shop.example/\">x</a>", true},
        {"vendor keyframes named by :hover",
         "@-webkit-keyframes k2{50%{background-image:url(https://t.example/1)}}"
         " a:hover{-webkit-animation-name:k2}",
         "<a href=\"https://shop.example/\">x</a>", true},
        {"a paused animation that :hover runs",
         "@keyframes k{50%{background:url(https://t.example/1)}}"
         " .b{animation:k 1s paused} a:hover .b{animation-play-state:running}",
         "<a href=\"https://shop.example/\"><span class=b>x</span></a>", true},
        {"keyframes named through a custom property",
         ":root{--a:k 1s} @keyframes k{to{background:url(https://t.example/1)}}"
         " a:hover{animation:var(--a)}",
         "<a href=\"https://shop.example/\">x</a>", true},
        // What a plain rule uses loads as it always did.
        {"a custom property a plain rule uses", ".b{--x:url(https://t.example/1)} .c{background:var(--x)}",
         "<p class=\"b c\">x</p>", false},
        {"another property under :hover", ".b{--x:url(https://t.example/1)} a:hover{background:var(--xy)}",
         "<a class=b href=\"https://shop.example/\">x</a>", false},
        {"keyframes a plain rule runs",
         "@keyframes k{to{background:url(https://t.example/1)}} .c{animation:k 1s}"
         " a:hover{animation:other 1s}",
         "<p class=c>x</p>", false},
    };
    for (const auto& c : cases) {
        const std::string html = std::string("<style>") + c.sheet + "</style><table><tr><td>" + c.body +
                                 "<img src=\"https://cdn.example/logo.png\"></td></tr></table>";
        const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
        ASSERT_TRUE(rich) << c.name;
        EXPECT_EQ(rich->trackers,
                  c.beacon ? std::vector<std::string>{"t.example"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(rich->html.find("t.example") == std::string::npos, c.beacon) << c.name << "\n"
                                                                               << rich->html;
        EXPECT_NE(rich->html.find("https://cdn.example/logo.png"), std::string::npos) << c.name;
    }
}

// An address that begins with two slashes (or names the web scheme without them) takes the host
// it names: it is as remote as one written in full, in url(), in image-set() and in the inline
// style, beacon and pixel alike.
TEST(Present, ReadsSchemeRelativeAddressesAsRemote) {
    const struct {
        const char* name;
        // A browser drops tabs inside an address, so a tab between the two slashes still leaves
        // "//t.example". The first five rows are beacons and the last two are a small and a hidden
        // element, so both ways of judging have to recognise the host. In each case the name
        // reported is the bare host, as for an address written in full.
        const char* html;
    } cases[] = {
        {"image-set's url()", "<style>a:hover{background:image-set(url(//t.example/h.gif) 1x)}</style>"},
        {"image-set's string",
         "<style>a:hover{background:-webkit-image-set(\"//t.example/h.gif\" 1x)}</style>"},
        {"url() under an attribute rule", "<style>a[href^=x]{background:url( '//t.example/h.gif' )}</style>"},
        {"a tab between the slashes", "<style>a:hover{background:url(\"/\t/t.example/h.gif\")}</style>"},
        {"the scheme without slashes", "<style>a:hover{background:url(https:t.example/h.gif)}</style>"},
        {"a 1 px element's inline background",
         "<div style=\"width:1px;height:1px;background:url(//t.example/p.gif)\"></div>"},
        {"a hidden element's inline image-set",
         "<div style=\"opacity:0;background-image:image-set(&quot;//t.example/p.gif&quot; 1x)\"></div>"},
    };
    for (const auto& c : cases) {
        const std::string html =
            std::string(c.html) + "<table><tr><td><a href=\"https://shop.example/\">x</a></td></tr></table>";
        const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
        ASSERT_TRUE(rich) << c.name;
        EXPECT_EQ(rich->trackers, std::vector<std::string>{"t.example"}) << c.name;
        EXPECT_EQ(rich->html.find("t.example"), std::string::npos) << c.name << "\n" << rich->html;
    }
}

// With images shown, a pixel is judged by what the view will make of it once the sheet, its own
// style and its ancestors apply. Each shape sits beside an ordinary image of the same host, which
// stays and is not counted.
TEST(Present, JudgesPixelsByTheirSurroundings) {
    const struct {
        const char* name;
        // Sizes are put together from several places before they are judged: .w gives the width
        // and img.h the height. Inline style beats the sheet, and !important in the sheet beats
        // inline style. Between rules the more specific one wins, so img.p, a type and a class,
        // holds against a later .p; at equal weight the later rule wins.
        const char* sheet;
        // Ancestors count as well. A child cannot undo display:none or opacity:0 of its parent,
        // but it can undo visibility, so the image with visibility:visible stays. A clipping
        // parent may still show something through its padding: with max-height:0 and 12px above
        // and below, a band 24px high is left.
        const char* pixel; // holds one image of https://t.example/o.gif
        // Height 0 is enough even at 600px wide, whereas a strip 2px high and 600px wide can be
        // seen and stays. inset(50%) cuts half from each side and leaves nothing. Conditions that
        // hold just at times, such as a narrow screen or a pointer resting on the link, are not
        // taken as hiding.
        bool tracker;
    } cases[] = {
        {"the size in a rule of the sheet", ".p{width:1px;height:1px}",
         R"h(<img class="p" src="https://t.example/o.gif">)h", true},
        {"width and height in two rules", ".w{width:1px}\nimg.h{height:1px}",
         R"h(<img class="h w" src="https://t.example/o.gif">)h", true},
        {"the inline width against the sheet's height", ".p{height:1px}",
         R"h(<img class="p" style="width:1px" src="https://t.example/o.gif">)h", true},
        {"the sheet's !important over the inline size", "img.p{width:1px!important;height:1px !important}",
         R"h(<img class="p" style="width:600px;height:300px" src="https://t.example/o.gif">)h", true},
        {"a parent that clips it to 1 by 1", "",
         R"h(<div style="width:1px;height:1px;overflow:hidden"><img src="https://t.example/o.gif" width="600" height="300"></div>)h",
         true},
        {"the preheader parent", ".pre{display:block;max-height:0;overflow:hidden;mso-hide:all}",
         R"h(<div class="pre"><span>Veja as ofertas</span><img src="https://t.example/o.gif" width="600" height="200"></div>)h",
         true},
        {"no height and a wide width", "",
         R"h(<img src="https://t.example/o.gif" style="width:600px;height:0">)h", true},
        {"scaled to nothing", ".s img{transform:scale(0)}",
         R"h(<p class="s"><img src="https://t.example/o.gif" width="40" height="40"></p>)h", true},
        {"clipped by its clip path", "",
         R"h(<img src="https://t.example/o.gif" style="clip-path:inset(50%)">)h", true},
        {"placed past the right edge", "",
         R"h(<img src="https://t.example/o.gif" style="position:absolute;left:9999px">)h", true},
        {"inside a display:none parent", "",
         R"h(<div style="display:none"><img src="https://t.example/o.gif"></div>)h", true},
        {"inside a visibility:hidden parent", "div.v{visibility:hidden}",
         R"h(<div class="v"><p><img src="https://t.example/o.gif"></p></div>)h", true},
        {"inside an opacity:0 parent", "td > .o{opacity:0}",
         R"h(<span class="o"><a href="https://t.example/"><img src="https://t.example/o.gif"></a></span>)h",
         true},
        // The same readings keep what a reader does see.
        {"the inline size over the sheet's", ".p{width:1px;height:1px}",
         R"h(<img class="p" style="width:600px;height:300px" src="https://t.example/o.gif">)h", false},
        {"a later rule over an earlier one", ".p{width:1px;height:1px}\n.p{width:600px;height:300px}",
         R"h(<img class="p" src="https://t.example/o.gif">)h", false},
        {"a more specific rule over a later one", "img.p{width:600px;height:300px}\n.p{width:1px;height:1px}",
         R"h(<img class="p" src="https://t.example/o.gif">)h", false},
        {"made visible again inside a hidden parent", ".v{visibility:hidden}",
         R"h(<div class="v"><img style="visibility:visible" src="https://t.example/o.gif"></div>)h", false},
        {"a table cell grows to what it holds", "",
         R"h(<table><tr><td style="width:1px;height:1px;overflow:hidden"><img src="https://t.example/o.gif" width="600" height="300"></td></tr></table>)h",
         false},
        {"a strip of the image shows", "",
         R"h(<div style="height:2px;overflow:hidden"><img src="https://t.example/o.gif" width="600" height="300"></div>)h",
         false},
        {"a hidden parent's padding shows it", "",
         R"h(<div style="max-height:0;overflow:hidden;padding:12px 0"><img src="https://t.example/o.gif" width="40" height="40"></div>)h",
         false},
        {"hidden on narrow screens only", "@media screen and (max-width:480px){.m{display:none}}",
         R"h(<div class="m"><img src="https://t.example/o.gif"></div>)h", false},
        {"hidden while pointed at", "a:hover img{display:none}",
         R"h(<a href="https://t.example/"><img src="https://t.example/o.gif"></a>)h", false},
        {"a rule of another class", ".q{display:none}", R"h(<img class="p" src="https://t.example/o.gif">)h",
         false},
    };
    for (const auto& c : cases) {
        const std::string html =
            std::string("<style>") + c.sheet + "</style><table><tr><td>" + c.pixel +
            R"h(<img src="https://t.example/visible.png" width="600" height="300"></td></tr></table>)h";
        const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
        ASSERT_TRUE(rich) << c.name;
        EXPECT_EQ(rich->trackers,
                  c.tracker ? std::vector<std::string>{"t.example"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(rich->html.find("https://t.example/o.gif") == std::string::npos, c.tracker)
            << c.name << "\n"
            << rich->html;
        EXPECT_NE(rich->html.find("https://t.example/visible.png"), std::string::npos) << c.name;
    }
}

// The class: a remote background is judged as an image is, through the same cascade, and what a
// static reading can tell of small or hidden counts for both: units of a font size of 0, rules
// through :root and html, filters and zoom that leave nothing, transforms and clips that move or
// cut it away, media features every screen has. A cut background is named among the trackers.
TEST(Present, JudgesBackgroundsAsImagesAndReadsMoreOfTheCascade) {
    const std::string bg = "background:url(https://t.example/b.gif)";
    // An explicit, clearly visible size. Put on an element beside bg, it makes sure that a cut
    // comes from the hiding rule of that row and not from a small size or one that is not stated.
    // The row with bg and big alone is the control and must stay.
    const std::string big = "width:600px;height:300px;";
    const struct {
        const char* name;
        // Units are worked out before a size is judged. 40em under font-size:0 is 0, while 600px
        // there stays 600px. zoom:0.01 leaves 600 by 300 at 6 by 3, which still counts as nothing.
        // The conditions (min-width:0) and "not print" hold on every screen, so their rules apply;
        // max-width:480px may not hold, so its rule hides nothing.
        std::string sheet;
        // var() takes the value of the property before its fallback: --h:0 from the parent wins
        // over 300px, while --none is not set and gives 1px. With neither value nor fallback the
        // declaration has no effect, so "width:var(--none)" leaves the width open and the box,
        // though 1px high, is kept.
        std::string body; // inside a table cell
        // The declared width of a cell acts as a minimum. An empty cell of width 1 stays that
        // narrow, and so does a box that fills it; text or an image makes the cell grow and its
        // background visible. An absolutely positioned box is not bound to the cell, so its own
        // 600 by 300 count. padding-bottom:50% depends on a width that the markup does not give,
        // and the background is then kept.
        bool tracker;
    } cases[] = {
        {"the size in another rule", ".b{" + bg + "} .s{width:1px;height:1px}", "<div class=\"b s\"></div>",
         true},
        {"the inline size against the sheet's background",
         ".b{background-image:url(https://t.example/b.gif)}",
         "<div class=b style=\"width:1px;height:1px\"></div>", true},
        {"the sheet's size against the inline background", ".s{width:1px;height:1px}",
         "<div class=s style=\"" + bg + "\"></div>", true},
        {"a clipping parent", "",
         "<div style=\"width:1px;height:1px;overflow:hidden\"><div style=\"" + big + bg + "\"></div></div>",
         true},
        {"no height and a wide width", "", "<div style=\"width:600px;height:0;" + bg + "\"></div>", true},
        {"scaled to nothing", ".b{transform:scale(0);" + bg + "}",
         "<div class=b style=\"" + big + "\"></div>", true},
        {"clipped by its clip path", "", "<div style=\"clip-path:inset(50%);" + big + bg + "\"></div>", true},
        {"hidden by a parent", ".h{display:none}", "<div class=h><p style=\"" + big + bg + "\"></p></div>",
         true},
        {"a scheme-relative address", "", "<div style=\"opacity:0;background:url(//t.example/b.gif)\"></div>",
         true},
        {"em of a font size of 0", ".f{font-size:0} .f div{width:40em;height:20em;" + bg + "}",
         "<div class=f><div></div></div>", true},
        {"an image in ex of a font size of 0", "p.f{font-size:0px}",
         "<p class=f><img src=\"https://t.example/i.gif\" style=\"width:30ex;height:30ex\"></p>", true},
        {"a rule through :root", ":root .b{display:none}", "<div class=b style=\"" + big + bg + "\"></div>",
         true},
        {"a rule through html", "html .b{opacity:0}", "<div class=b style=\"" + big + bg + "\"></div>", true},
        {"an image under :root", ":root img.p{visibility:hidden}",
         "<img class=p src=\"https://t.example/i.gif\" width=600 height=300>", true},
        {"a filter of no opacity", "", "<div style=\"filter:opacity(0);" + big + bg + "\"></div>", true},
        {"an image behind a filter", ".o{filter: opacity(0%)}",
         "<img class=o src=\"https://t.example/i.gif\" width=600 height=300>", true},
        {"a zoom to nothing", "", "<div style=\"zoom:0.01;" + big + bg + "\"></div>", true},
        {"moved far off by a transform", "",
         "<div style=\"transform:translateX(-9999px);" + big + bg + "\"></div>", true},
        {"an absolute box clipped to nothing", "",
         "<div style=\"position:absolute;clip:rect(0 0 0 0);" + big + bg + "\"></div>", true},
        {"a media query every screen meets", "@media (min-width:0){.b{display:none}}",
         "<div class=b style=\"" + big + bg + "\"></div>", true},
        {"a media query of every screen", "@media not print{.b{visibility:hidden}}",
         "<div class=b style=\"" + big + bg + "\"></div>", true},
        // Sizes through custom properties, set on the element, on :root or inherited from a parent.
        {"a size through a custom property", "",
         "<div style=\"--w:0;width:var(--w);height:300px;" + bg + "\"></div>", true},
        {"sizes through custom properties on :root", ":root{--s:1px} .b{width:var(--s);height:var(--s)}",
         "<div class=b style=\"" + bg + "\"></div>", true},
        {"an inherited custom property and a fallback", ".p{--h:0}",
         "<div class=p><div style=\"width:600px;height:var(--h, 300px);" + bg + "\"></div></div>", true},
        {"an image sized through a custom property", ".p{--one:1px}",
         "<p class=p><img src=\"https://t.example/i.gif\" style=\"width:var(--one);height:var(--one)\"></p>",
         true},
        {"a custom property's fallback when it is not set", "",
         "<div style=\"width:var(--none, 1px);height:1px;" + bg + "\"></div>", true},
        // A table cell is as wide as its declared width when it holds nothing to widen it.
        {"an empty cell of width 1", "",
         "<table><tr><td width=1 height=1 style=\"" + bg + "\"></td></tr></table>", true},
        {"an empty cell of no width", "", "<table><tr><td style=\"width:0;" + bg + "\"></td></tr></table>",
         true},
        {"a box filling an empty cell of width 1", "",
         "<table><tr><td width=1><div style=\"height:1px;" + bg + "\"></div></td></tr></table>", true},
        {"a box filling an empty cell of no width", ".c{width:0}",
         "<table><tr><td class=c><p style=\"height:300px;" + bg + "\"></p></td></tr></table>", true},
        {"an empty cell of no width through a custom property", ".c{--z:0px}",
         "<table class=c><tr><td style=\"width:var(--z);" + bg + "\"></td></tr></table>", true},
        // What a reader sees keeps its background.
        {"a visible background", "", "<div style=\"" + big + bg + "\"></div>", false},
        {"a sheet background on a visible box", ".hero{" + bg + "}",
         "<div class=hero style=\"" + big + "\"></div>", false},
        {"padding of unknown size shows it", "",
         "<div style=\"height:0;padding-bottom:50%;" + bg + "\"></div>", false},
        {"pixels under a font size of 0", ".f{font-size:0} .f div{" + big + bg + "}",
         "<div class=f><div></div></div>", false},
        {"hidden on narrow screens only", "@media (max-width:480px){.b{display:none}}",
         "<div class=b style=\"" + big + bg + "\"></div>", false},
        {"a small move", "", "<div style=\"transform:translate(-20px, 10px);" + big + bg + "\"></div>",
         false},
        {"a custom property of a real size", ":root{--w:600px}",
         "<div style=\"width:var(--w);height:300px;" + bg + "\"></div>", false},
        {"a custom property that is not set", "",
         "<div style=\"width:var(--none);height:1px;" + bg + "\"></div>", false},
        {"a cell of no width grows to its text", "",
         "<table><tr><td style=\"width:0;" + bg + "\">Oferta da semana: pão e café</td></tr></table>", false},
        {"a box in a cell its text widens", "",
         "<table><tr><td width=1><div style=\"height:1px;" + bg + "\"></div>Oferta</td></tr></table>", false},
        {"an absolute box in an empty cell", "",
         "<table><tr><td width=1><div style=\"position:absolute;width:600px;height:300px;" + bg +
             "\"></div></td></tr></table>",
         false},
        {"a cell of width 1 grows to its image", "",
         "<table><tr><td width=1 height=1 style=\"" + bg +
             "\"><img src=\"https://cdn.example/foto.png\" width=300 height=200></td></tr></table>",
         false},
    };
    for (const auto& c : cases) {
        const std::string html =
            "<style>" + c.sheet + "</style><table><tr><td>" + c.body +
            "<img src=\"https://cdn.example/logo.png\" width=200 height=80></td></tr></table>";
        const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
        ASSERT_TRUE(rich) << c.name;
        EXPECT_EQ(rich->trackers,
                  c.tracker ? std::vector<std::string>{"t.example"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(rich->html.find("t.example") == std::string::npos, c.tracker) << c.name << "\n"
                                                                                << rich->html;
        EXPECT_NE(rich->html.find("https://cdn.example/logo.png"), std::string::npos) << c.name;
    }
}

// Custom properties that read each other many times over at every depth, set again on thousands of
// elements: the reading stays bounded, and a 1 px background through one is still found.
TEST(Present, ReadsCustomPropertiesInBoundedWork) {
    // Seven levels, each reading the one below 60 times, stand on an empty --l0. Expanded without
    // sharing results, --l7 would take 60^7 substitutions, about 2.8 million million. The sheet
    // itself is just a few thousand characters long, so a limit on its length would not stop this.
    std::string sheet = ":root{--l0:;";
    for (int level = 1; level < 8; ++level) {
        sheet += "--l" + std::to_string(level) + ":";
        for (int i = 0; i < 60; ++i) {
            sheet += "var(--l" + std::to_string(level - 1) + ")";
        }
        sheet += ";";
    }
    sheet += "--one:1px}";
    std::string body =
        "<div style=\"width:var(--one);height:var(--one);background:url(https://t.example/b.gif)\"></div>";
    // Each element sets one of 50 properties again, so the result for one element does not simply
    // carry over to the next, and the work has to stay bounded over the whole document, not just
    // within one value. By the rules of CSS --l7 comes out empty, which leaves a width of 1px and
    // no stated height. The expected list names none of these boxes.
    for (int i = 0; i < 3000; ++i) {
        body += "<div style=\"--x" + std::to_string(i % 50) + ":var(--l7);width:var(--l7) 1px;" +
                "background:url(https://cdn.example/" + std::to_string(i) + ".png)\">x</div>";
    }
    const auto rich =
        present(html_message("<style>" + sheet + "</style>" + body, {{"List-Id", "<l.example>"}}), false,
                false)
            .rich;
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->trackers, std::vector<std::string>{"t.example"});
    // The address of the last element shows that the view was written to its end, not broken off
    // when a limit on the work was reached.
    EXPECT_NE(rich->html.find("https://cdn.example/2999.png"), std::string::npos);
}

// The cascade works over the tree the sanitiser writes: an unknown element that goes leaves its
// children to its parent, so a child selector reaches through it, and a parent that the tracker
// check cuts whole is not read at all.
TEST(Present, ReadsSurroundingsOfTheWrittenTree) {
    // In the source x-box stands between div and img, so div>img does not match. Once x-box is
    // dropped and its child moves up, the rule matches, and the view would hide that image. b.png
    // lies under p, out of reach of the rule, and stays although it has the same host.
    const auto rich = present(html_message("<style>div>img{display:none}</style><table><tr><td><div><x-box>"
                                           "<img src=\"https://t.example/a.gif\"></x-box></div>"
                                           "<p><img src=\"https://t.example/b.png\"></p></td></tr></table>",
                                           {{"List-Id", "<l.example>"}}),
                              false, false)
                          .rich;
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->trackers, std::vector<std::string>{"t.example"});
    EXPECT_EQ(rich->html.find("a.gif"), std::string::npos) << rich->html;
    EXPECT_NE(rich->html.find("b.png"), std::string::npos) << rich->html;
}

// Ten thousand elements, each with its image, under a sheet of descendant selectors that a naive
// matcher would try at every ancestor: the walk stays iterative and its work bounded, the pixel
// early in the document is still found, and the ordinary images stay.
TEST(Present, JudgesALargeDocumentInBoundedWork) {
    const std::string html = testing::hostile_selectors_html();
    const auto rich = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false).rich;
    ASSERT_TRUE(rich);
    // The exact list matters as much as the pixel. If the bound on the work made the matcher give
    // up and take the rest for hidden, another name would appear here, or 0.png or 4899.png would
    // be gone from the view.
    EXPECT_EQ(rich->trackers, std::vector<std::string>{"t.example"});
    EXPECT_NE(rich->html.find("https://cdn.example/0.png"), std::string::npos);
    EXPECT_NE(rich->html.find("https://cdn.example/4899.png"), std::string::npos);
}

// The view and the sanitiser read one parsed tree, so a tracking pixel, a remote image or a style
// sheet after any comment form is seen where the HTML5 parser (and every browser) sees it.
TEST(Present, CommentFormsHideNothingFromTheTrackerCheck) {
    const std::string pixel = "<img src=\"https://tracker.example/o.gif\" width=1 height=1>";
    const std::string remote = "<img src=\"https://cdn.example/banner.png\">";
    const std::string style = "<style>p{color:red}</style>";
    const struct {
        // Where the comment ends decides the row. "--!>" ends it, but when "!>" directly follows
        // the opening mark there are no further dashes for it to close with, so the comment runs
        // on and swallows the rest. Inside svg a style element is not raw text, so the mark in it
        // opens a real comment that ends after the paragraph tag. In an HTML style element the
        // same mark is just text, and the closing tag ends the sheet.
        const char* opener; // comes first; the pixel, a remote image and a style element follow
        // For a hidden row the pixel is never an element, so no name may be reported for it. The
        // host must be missing from the view either way: cut as a tracker, or gone with the
        // comment.
        bool hidden;        // the parser reads them as the comment's text
    } cases[] = {
        {"<!-- promo --!>", false},
        {"<!-->", false},
        {"<!--->", false},
        {"<!-- -- -->", false},
        {"<!-- a --!-- b -->", false},
        {"<!---->", false},
        {"<!--!>", true},
        {"<!-- unclosed", true},
        {"<!-- --!", true},
        {"</ bogus>", false},
        {"<? bogus ?>", false},
        {"<!bogus>", false},
        {"<![CDATA[ x ]]>", false},
        {"<title><!--</title>", false},
        {"<textarea>--></textarea>", false},
        {"<script><!--</script>", false},
        {"<svg><style><!--</style><p>--></svg>", false},
        {"<svg></svg><style><!--</style>", false},
        {"<noscript>", false},
    };
    for (const auto& c : cases) {
        const std::string html =
            std::string(c.opener) + pixel + remote + style + "<table><tr><td>x</td></tr></table>";
        const auto shown = present(html_message(html, {{"List-Id", "<l.example>"}}), false, false);
        ASSERT_TRUE(shown.rich) << c.opener;
        const auto& rich = *shown.rich;
        EXPECT_EQ(rich.html.find("tracker.example"), std::string::npos) << c.opener << "\n" << rich.html;
        EXPECT_EQ(rich.trackers,
                  c.hidden ? std::vector<std::string>{} : std::vector<std::string>{"tracker.example"})
            << c.opener;
        if (!c.hidden) {
            // The view has to start with a style element although the input has the opener and two
            // images before its sheet. Comparing the two positions shows that the rule lies inside
            // that first element. A row may bring a sheet of its own, so the check leaves open
            // what text comes before the rule.
            EXPECT_TRUE(rich.html.starts_with("<style>") &&
                        rich.html.find("p{color:red}") < rich.html.find("</style>"))
                << c.opener << "\n"
                << rich.html;
        }
    }
}

TEST(Present, EmbedsInlineImagesUnlessLarge) {
    message::Message message =
        html_message("<table><tr><td><img src=\"cid:logo\"><img src=\"cid:svg\"></td></tr>"
                     "</table><img src=x>",
                     {{"List-Id", "<l.example>"}});
    // The content id carries blanks and angle brackets while the reference is plain cid:logo, so
    // both have to be reduced to the same key. The subtype PNG comes out in lower case in the data
    // address. In the body literal the hex escape ends before P, which is no hex digit, so the
    // body is four bytes long.
    message.parts.push_back({.has_content_type = true,
                             .type = "image",
                             .subtype = "PNG",
                             .content_id = " <logo> ",
                             .body = "\x89PNG",
                             .binary = true});
    message.parts.push_back({.has_content_type = true,
                             .type = "image",
                             .subtype = "svg+xml",
                             .content_id = "<svg>",
                             .body = "<svg/>",
                             .binary = true});
    const auto small = present(message, false, false).rich;
    ASSERT_TRUE(small);
    // The bytes 89 50 4E 47 encode to iVBORw==, with two padding signs because the last group
    // holds a single byte.
    EXPECT_NE(small->html.find("<img src=\"data:image/png;base64,iVBORw==\">"), std::string::npos)
        << small->html;
    // An SVG part is not embedded even though its content id matches. The cid reference must not
    // stay behind either, since that would leave the word svg in the view.
    EXPECT_EQ(small->html.find("svg"), std::string::npos) << small->html;
    // The same message with the last argument set to true must give a view without embedded data,
    // so the flag alone makes the difference. The view itself still has to exist.
    const auto large = present(message, false, true).rich;
    ASSERT_TRUE(large);
    EXPECT_EQ(large->html.find("data:"), std::string::npos) << large->html;
}

TEST(Present, PutsTheFilteredStyleSheetFirst) {
    const auto rich =
        present(html_message("<style>p{color:red;background:url(javascript:x)}</style><p>hi</p>",
                             {{"List-Id", "<l>"}}),
                false, false)
            .rich;
    ASSERT_TRUE(rich);
    // Comparing the whole view fixes the order and the spacing: the sheet comes first, and the
    // newline that follows a collected sheet does not show up before the closing tag. The script
    // scheme is cut out of url(), and the x that is left names no host, so it stays.
    EXPECT_EQ(rich->html, "<style>p{color:red;background:url(x)}</style><p>hi</p>");
}

} // namespace

} // namespace corvella::content::rich
