/*
 * Pins the composer's markup in both directions and the edits made on it as plain text. Markup is
 * parsed into styled runs and written back in one canonical spelling, and the preview turns it
 * into escaped HTML. The editing functions take a text with a selection and return the new text
 * with the new selection, counted in whole characters rather than UTF-16 units. The last part cuts
 * a body into text and picture pieces, under the same strict rule for picture names that the run
 * parser follows.
 */
#include "model/text/ComposedPieces.h"
#include "model/text/MarkupEdits.h"
#include "model/text/RichMarkup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// A valid name has exactly 36 characters between the fixed prefix and .png; the refusals below use
// 35 and 37 to hold that length.
const QString key = QStringLiteral("corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png");

// Goes through the runs and back, so a difference between input and output shows what the
// canonical spelling changes.
QString roundTrip(const QString& markup) {
    return RichMarkup::markup(RichMarkup::attributed(markup));
}

// Where several spellings mean the same, one is written: a single star becomes an underscore, bold
// goes outside italic, and star or dot bullets become a hyphen. A picture loses its own
// alternative text, and even an ordinary link to a picture name becomes a picture. Text that only
// resembles markup, such as three hash signs or snake_case_name, has to come back untouched.
TEST(RichMarkup, RoundTripsThroughRuns) {
    const QString image = QStringLiteral("![Imagem](cid:") + key + u')';
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"", ""},
        {"a\n\nb", "a\n\nb"},
        {"a\n", "a\n"},
        {"# T", "# T"},
        {"## T", "## T"},
        {"1. item", "1. item"},
        {"### x", "### x"},
        {"**•** x", "**•** x"},
        {"**a " + image + " b**", "**a " + image + " b**"},
        {"[~~**_texto_**~~](https://x.example)", "[~~**_texto_**~~](https://x.example)"},
        {"* item", "- item"},
        {"• item", "- item"},
        {"## **x**", "## x"},
        {"um *dois* três", "um _dois_ três"},
        {"a `b` c", "a `b` c"},
        {"a `b` *c*", "a b _c_"},
        {"![Foto](cid:" + key + ")", image},
        {"![](cid:" + key + ")", image},
        {"[x](cid:" + key + ")", image},
        {"# - texto", "# - texto"},
        {"\\*não\\*", "*não*"},
        {"***ambos***", "**_ambos_**"},
        {"a ~~b~~ c ~d~", "a ~~b~~ c ~d~"},
        {"[a](https://x.example/(1)) e [b]", "[a](https://x.example/(1)) e [b]"},
        {"snake_case_name", "snake_case_name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(c.in), c.out) << c.in.toStdString();
}

TEST(RichMarkup, ReadsImagesOnlyForValidKeys) {
    // The picture is a single placeholder character in a run of its own, so the text before and
    // after it makes three runs.
    const RichRuns runs = RichMarkup::attributed("a ![Imagem](cid:" + key + ") b");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, QString(objectReplacement));
    EXPECT_EQ(runs[1].imageKey(), std::optional<QString>(key));
    // Each entry breaks one rule: too short, too long, the wrong extension, an escaped bracket in
    // the alternative text, a scheme in capitals. The .jpg name has the right length, so only its
    // extension can refuse it.
    for (const QString& bad :
         {QStringLiteral("![Imagem](cid:corvella-image-") + QString(35, u'a') + ".png)",
          QStringLiteral("![Imagem](cid:corvella-image-") + QString(37, u'a') + ".png)",
          QStringLiteral("![Imagem](cid:corvella-image-") + QString(36, u'a') + ".jpg)",
          QStringLiteral("![a\\]b](cid:") + key + ")", QStringLiteral("![Imagem](CID:") + key + ")"}) {
        const RichRuns text = RichMarkup::attributed(bad);
        for (const RichRun& run : text)
            EXPECT_FALSE(run.imageKey()) << bad.toStdString();
        // A refused reference isn't lost: it stays ordinary text and is written back character for
        // character.
        EXPECT_EQ(RichMarkup::markup(text), bad) << bad.toStdString();
    }
}

TEST(RichMarkup, WritesFromRuns) {
    auto bold = [](QString text) {
        RichRun r{std::move(text)};
        r.bold = true;
        return r;
    };
    // Markers next to a space wouldn't be read as emphasis again, so the writer moves the outer
    // spaces outside them.
    RichRun both{"  olá "};
    both.bold = both.italic = true;
    // The larger number is the larger title: level 2 is written with one hash sign, level 1 with
    // two.
    RichRun title2{"Título"};
    title2.title = 2;
    title2.bold = true; // a title's own weight is never written
    RichRun title1{"menor"};
    title1.title = 1;
    RichRun tab{"\tx\t"};
    tab.italic = true;
    // Styles are closed before a line feed and opened again after it, since emphasis is written
    // line by line. A title prefix belongs to the whole line, so it appears only if every piece
    // that isn't blank is a title; with both levels on one line the smaller title wins. In the row
    // about blank pieces, the untitled spaces don't prevent the prefix and stay behind it, giving
    // three spaces in all.
    const struct {
        const char* name;
        RichRuns runs;
        QString markup;
    } cases[] = {
        {"a bold run over a line feed", {bold("a\nb")}, "**a**\n**b**"},
        {"spaces stay outside", {both}, "  **_olá_** "},
        {"bold spaces are bare", {RichRun{"a"}, bold("   "), RichRun{"b"}}, "a   b"},
        {"equal runs merge", {bold("ab"), bold("cd")}, "**abcd**"},
        {"a title line", {title2}, "# Título"},
        {"title and body mixed", {title2, RichRun{" corpo"}}, "Título corpo"},
        {"both title levels", {title2, RichRun{" ", false, false, false, {}, 2}, title1}, "## Título menor"},
        {"blank title pieces do not count", {RichRun{"  "}, title1}, "##   menor"},
        {"other whitespace at the ends is dropped", {tab}, "_x_"},
        {"a cid link is a picture",
         {RichRun{"x", false, false, false, "cid:" + key, 0}},
         "![Imagem](cid:" + key + ")"},
        {"a bullet", {RichRun{"• item"}}, "- item"},
        {"empty", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RichMarkup::markup(c.runs), c.markup) << c.name;
}

// Stars work inside a word but underscores don't, so a*b*c has an italic b while a_b_c stays as
// typed. A marker next to a space opens nothing, and an unmatched star remains as text: two stars,
// a, one star gives a plain star and an italic a.
TEST(InlineMarkdown, EmphasisRules) {
    const struct {
        const char* in;
        const char* plain;
        std::vector<std::pair<const char*, const char*>> marked; // text, flags b/i/s/l
    } cases[] = {
        {"*a*", "a", {{"a", "i"}}},
        {"**a**", "a", {{"a", "b"}}},
        {"_a_", "a", {{"a", "i"}}},
        {"__a__", "a", {{"a", "b"}}},
        {"a*b*c", "abc", {{"b", "i"}}},
        {"a_b_c", "a_b_c", {}},
        {"* a *", "* a *", {}},
        {"**a*", "*a", {{"a", "i"}}},
        {"~~a~~", "a", {{"a", "s"}}},
        {"[t](http://x)", "t", {{"t", "l"}}},
        {"[t] (http://x)", "[t] (http://x)", {}},
        {"`*a*`", "*a*", {}},
        {"\\_a\\_", "_a_", {}},
    };
    for (const auto& c : cases) {
        const RichRuns runs = parseInlineMarkdown(QString::fromUtf8(c.in));
        QString plain;
        for (const auto& r : runs)
            plain += r.text;
        EXPECT_EQ(plain, QString::fromUtf8(c.plain)) << c.in;
        for (const auto& [text, flags] : c.marked) {
            // The run must match the text exactly, so emphasis that spills over onto neighbouring
            // characters isn't found and fails the test.
            const auto found = std::find_if(runs.begin(), runs.end(), [&](const RichRun& r) {
                return r.text == QString::fromUtf8(text);
            });
            ASSERT_NE(found, runs.end()) << c.in;
            const QString f = QString::fromUtf8(flags);
            // All four styles are compared, so a flag that isn't listed must be off: a row marked
            // only i also fails if the run is bold.
            EXPECT_EQ(found->bold, f.contains(u'b')) << c.in;
            EXPECT_EQ(found->italic, f.contains(u'i')) << c.in;
            EXPECT_EQ(found->strike, f.contains(u's')) << c.in;
            EXPECT_EQ(found->link.has_value(), f.contains(u'l')) << c.in;
        }
    }
}

// Characters typed by the user are escaped before any tags are put around them, so typed HTML
// shows as text. Line feeds become breaks and a list marker stays as it is. A link appears only as
// underlined text, with its target left out.
TEST(MarkupPreview, EscapesEveryCharacter) {
    EXPECT_EQ(markupPreviewHtml("**a**\n- b"), "<b>a</b><br>- b");
    EXPECT_EQ(markupPreviewHtml("<img src=\"http://x/y.png\"> & *i*"),
              "&lt;img src=&quot;http://x/y.png&quot;&gt; &amp; <i>i</i>");
    EXPECT_EQ(markupPreviewHtml("[<b>](javascript:x)"), "<u>&lt;b&gt;</u>");
}

using Sel = std::optional<MarkupSelection>;

TEST(MarkupEdits, Table) {
    using namespace MarkupEdits;
    // The edits are stored as functions and run in the loop, so each row gets its own name in a
    // failure message. Expected selections refer to the new text, not to the one passed in.
    const struct {
        const char* name;
        std::function<MarkupEdit()> edit;
        MarkupEdit expected;
    } cases[] = {
        {"bold on an empty body",
         [] {
             return wrapSelection("", Sel{{0, 0}}, "**");
         },
         {"****", {2, 2}}},
        {"italic around b",
         [] {
             // Wrapping shifts the selection by the length of the opening marker: 1 to 2 becomes 2
             // to 3, so the same word stays selected and a further style can be applied to it.
             return wrapSelection("abc", Sel{{1, 2}}, "*");
         },
         {"a*b*c", {2, 3}}},
        {"italic again wraps again",
         [] {
             return wrapSelection("a*b*c", Sel{{2, 3}}, "*");
         },
         {"a**b**c", {3, 4}}},
        {"no selection: at the end",
         [] { return wrapSelection("ab", std::nullopt, "~~"); },
         {"ab~~~~", {4, 4}}},
        {"a stale selection acts at the end",
         [] {
             // Position 9 lies beyond a text of two characters. The whole selection is then
             // ignored instead of being cut to 1 to 2, and the markers go at the end with the
             // caret between them.
             return wrapSelection("ab", Sel{{1, 9}}, "**");
         },
         {"ab****", {4, 4}}},
        {"link after text",
         [] {
             return insertLink("Veja ", Sel{{5, 5}});
         },
         {"Veja [texto](https://)", {13, 21}}},
        {"link around a word",
         [] {
             return insertLink("ir aqui", Sel{{3, 7}});
         },
         {"ir [aqui](https://)", {10, 18}}},
        {"bullets on two lines",
         [] {
             return prefixLines("a\nb", Sel{{0, 3}}, "- ", false);
         },
         {"- a\n- b", {7, 7}}},
        {"bullets off again",
         [] {
             // When every touched line already has a marker the call removes them, so the same
             // button switches the list on and off.
             return prefixLines("- a\n- b", Sel{{0, 7}}, "- ", false);
         },
         {"a\nb", {3, 3}}},
        {"numbers over a bullet",
         [] {
             // Only one of the two lines is marked, so this adds rather than removes. The hyphen
             // is replaced by its number instead of being kept behind it.
             return numberLines("- a\nb", Sel{{0, 5}});
         },
         {"1. a\n2. b", {9, 9}}},
        {"numbers on marked lines remove",
         [] {
             return numberLines("- a\n- b", Sel{{0, 7}});
         },
         {"a\nb", {3, 3}}},
        {"title on the first line only",
         [] {
             // The last argument limits the change to the first touched line, yet the caret still
             // goes to the end of the last line selected, here position 7.
             return prefixLines("a\nb\nc", Sel{{0, 5}}, "# ", true);
         },
         {"# a\nb\nc", {7, 7}}},
        {"title off a list item",
         [] {
             // Any known marker counts when deciding to remove, not just the one asked for, so a
             // title request on a list item strips the hyphen and adds no hash sign.
             return prefixLines("- item", Sel{{2, 2}}, "# ", true);
         },
         {"item", {4, 4}}},
        {"caret at a line start touches that line",
         [] {
             return prefixLines("a\nb", Sel{{2, 2}}, "- ", false);
         },
         {"a\n- b", {5, 5}}},
        {"a selection ending after a line feed touches the next line",
         [] {
             // A selection that ends right behind a line feed already stands at the start of the
             // next line, which therefore gets its marker too.
             return prefixLines("a\nb", Sel{{0, 2}}, "- ", false);
         },
         {"- a\n- b", {7, 7}}},
        {"### is no marker",
         [] {
             return prefixLines("### x", Sel{{0, 0}}, "- ", false);
         },
         {"- ### x", {7, 7}}},
        {"four digits are no marker",
         [] {
             return prefixLines("1234. x", Sel{{0, 0}}, "- ", false);
         },
         {"- 1234. x", {9, 9}}},
        {"CR stays in its line",
         [] {
             return prefixLines("a\r\nb", Sel{{0, 0}}, "- ", false);
         },
         {"- a\r\nb", {5, 5}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.edit(), c.expected) << c.name << " gave " << c.edit().text.toStdString();
}

// A marker is a hyphen or star, one or two hash signs, or one to three digits with a dot, followed
// by a space. The round dot isn't one here, although the run parser reads it as a bullet.
TEST(MarkupEdits, LinePrefixes) {
    using MarkupEdits::linePrefix;
    EXPECT_EQ(linePrefix("- a"), std::optional<QString>("- "));
    EXPECT_EQ(linePrefix("* a"), std::optional<QString>("* "));
    EXPECT_EQ(linePrefix("123. a"), std::optional<QString>("123. "));
    EXPECT_EQ(linePrefix("## a"), std::optional<QString>("## "));
    for (const char* none : {"### a", "1234. a", "1) a", "• a", "-a", "#a"})
        EXPECT_EQ(linePrefix(none), std::nullopt) << none;
}

// The editor counts UTF-16 units while the edits count whole characters. In the first text b is at
// unit 5 but is character 2, because the thumb and its skin tone are one character of four units.
// Mixing the two counts would put markers inside the emoji or between the e and its accent.
TEST(MarkupEdits, WholeCharactersAtTheEditorsEdge) {
    using namespace MarkupEdits;
    const QString thumbs =
        QStringLiteral("a\U0001F44D\U0001F3FDb");       // thumbs up with a skin tone: 4 UTF-16 units
    const QString accent = QStringLiteral("ae\u0301b"); // e and a combining acute
    for (const QString& text : {thumbs, accent}) {
        const int last = int(text.size()) - 1; // the UTF-16 offset of "b"
        const MarkupSelection sel{Utf16::toCharacters(text, 1), Utf16::toCharacters(text, last)};
        EXPECT_EQ(sel, (MarkupSelection{1, 2}));
        // After wrapping, the caret sits behind the a, two stars and the wrapped character: 1 + 2
        // + 4 = 7 units for the emoji, and 1 + 2 + 2 = 5 for the accented letter.
        const MarkupEdit edit = wrapSelection(text, sel, "**");
        EXPECT_EQ(edit.text, "a**" + text.mid(1, last - 1) + "**b");
        // The caret after the wrapped character, in the editor's units.
        EXPECT_EQ(Utf16::fromCharacters(edit.text, edit.selection.end), 3 + last - 1);
        // A position inside the cluster never cuts it.
        EXPECT_EQ(Utf16::toCharacters(text, 2), 2);
    }
}

} // namespace

namespace {

const QString cid = QStringLiteral("corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png");

// Each piece holds its offset in the body, in UTF-16 units, and either text or a picture name. An
// emoji before a picture therefore moves it to offset 2, not 1. Touching pictures have no empty
// text piece between them, and line feeds stay with the text around the picture.
TEST(ComposedPieces, SplitCases) {
    using P = ComposedPiece;
    const QString ref = "![Imagem](cid:" + cid + ")";
    const struct {
        const char* name;
        QString body;
        std::vector<P> pieces;
    } cases[] = {
        {"empty", "", {}},
        {"one reference with no alternative text", "![](cid:" + cid + ")", {P{0, "", cid}}},
        {"word, line feed, picture, line feed, word",
         "oi\n" + ref + "\ntchau",
         {P{0, "oi\n", std::nullopt}, P{3, "", cid}, P{3 + int(ref.size()), "\ntchau", std::nullopt}}},
        {"two that touch", ref + ref, {P{0, "", cid}, P{int(ref.size()), "", cid}}},
        {"an emoji before it",
         QStringLiteral("\U0001F600") + ref,
         {P{0, QStringLiteral("\U0001F600"), std::nullopt}, P{2, "", cid}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composedPieces(c.body), c.pieces) << c.name;
    // A reference that breaks the rule isn't split off: the whole body comes back as one text
    // piece at offset 0, so nothing typed is lost.
    for (const QString& text :
         {"![a\nb](cid:" + cid + ")", "![a]b](cid:" + cid + ")", "![a](CID:" + cid + ")",
          "![a](cid:corvella-image-" + QString(35, u'a') + ".png)",
          "![a](cid:corvella-image-" + QString(37, u'a') + ".png)",
          "![a](cid:corvella-image-" + QString(36, u'a') + ".jpg)"})
        EXPECT_EQ(composedPieces(text), (std::vector<P>{P{0, text, std::nullopt}})) << text.toStdString();
    // A picture used twice is listed twice, in body order; a caller that needs each name once has
    // to remove the repeats itself.
    EXPECT_EQ(composedPictureIds(ref + " e " + ref), (std::vector<QString>{cid, cid}));

    // A card shows composed text only for an outgoing copy that names a picture.
    const struct {
        QString body;
        bool outgoing;
        bool shows;
    } cards[] = {
        {"oi " + ref, true, true},
        {"oi " + ref, false, false},
        {"oi", true, false},
        {"![x](cid:outra.png) (cid:corvella-image-", true, true},
        {"(cid:corvella-image-" + cid + ")", true, false},
    };
    // Both conditions must hold: the copy is outgoing and its text has a picture opening as well
    // as the start of a composed picture name. The fourth row shows even though its name is cut
    // short, while the last has the name but no picture opening.
    for (const auto& c : cards)
        EXPECT_EQ(showsComposedPictures(c.body, c.outgoing), c.shows) << c.body.toStdString();
}

} // namespace
