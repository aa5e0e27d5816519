/*
 * Checks how a message's body segments become display text, and how a clicked link is traced back
 * to the text the reader saw. Messages built by the two small helpers go through messageTextHtml
 * for rich text or messageTextPlain for link-free text, and the result is compared as an exact
 * string or as a laid-out QTextDocument. For clicks, linkVisibleText finds the run behind an
 * address and LinkGate weighs that text against the real host, either raising a prompt or passing
 * the address to the fake workspace. Each test builds its own message, gate and workspace, so no
 * state crosses between tests.
 */
#include "conversation/MessageRules.h"
#include "model/mail/LinkGate.h"
#include "model/mail/MessageTextRuns.h"
#include "platform/Fakes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// Passing an empty segment list makes the body the text source; once segments are present they win
// and the body is ignored, as a row of the last test's table checks.
ConversationMessage withSegments(QList<BodySegment> segments, QString body = {}) {
    ConversationMessage m;
    m.id = QStringLiteral("m1");
    m.authorAddress = QStringLiteral("ana@example.com");
    m.segments = std::move(segments);
    m.body = body;
    return m;
}

// Leaving href out gives an empty optional, which means ordinary text. A present href is only a
// candidate link: it still has to parse before the run is drawn as one.
BodySegment run(const QString& text, std::optional<QString> href = {}) {
    return BodySegment{text, std::move(href)};
}

TEST(MessageText, WithoutSegmentsTheBodyIsPlainText) {
    // The address in this body stays bare text in the expected string: links come from a segment's
    // href, not from scanning the text.
    const QString html = messageTextHtml(withSegments({}, QStringLiteral("Oi <b>Ana</b> & https://x.com")));
    EXPECT_EQ(html, QStringLiteral("<div style=\"white-space: pre-wrap\">Oi &lt;b&gt;Ana&lt;/b&gt; &amp; "
                                   "https://x.com</div>"));
}

TEST(MessageText, MarkupInTextAndHrefStaysText) {
    const QString img = QStringLiteral("<img src=\"http://127.0.0.1:9/x\">");
    const QString html = messageTextHtml(
        withSegments({run(img + "\"><b>"),
                      run(QStringLiteral("clique"), QStringLiteral("https://a.com/?q=\"><img src=x>"))}));
    // Both runs carry an image tag, one in its text and one in its href, so this single check
    // covers both ways in.
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("&lt;img src=&quot;http://127.0.0.1:9/x&quot;&gt;&quot;&gt;&lt;b&gt;")));
    // The strict parser refuses the raw quote and angle brackets: the run is plain text.
    EXPECT_FALSE(html.contains(QStringLiteral("<a ")));
}

TEST(MessageText, ShortFormsOfBareAddresses) {
    const QUrl url = parseLink(QStringLiteral("https://www.example.com/a/b?x=1"));
    EXPECT_EQ(linkRunLabel(QStringLiteral("  https://www.example.com/a/b?x=1\n"), url),
              QStringLiteral("example.com/a/b?…"));
    // Text that isn't the address itself is the sender's own wording and is returned untouched.
    EXPECT_EQ(linkRunLabel(QStringLiteral("o site"), url), QStringLiteral("o site"));
    // "x.io/" and letters: 42 characters stay, 43 become 40 and "…".
    const QString p37(37, QLatin1Char('p'));
    // The length is counted after the scheme is gone: 5 characters of "x.io/" plus 37 letters make
    // exactly 42.
    const QUrl at42 = parseLink("https://x.io/" + p37);
    EXPECT_EQ(linkRunLabel(at42.toString(), at42), "x.io/" + p37);
    const QUrl at43 = parseLink("https://x.io/" + p37 + "q");
    EXPECT_EQ(linkRunLabel(at43.toString(), at43), "x.io/" + QString(35, QLatin1Char('p')) + "…");
}

TEST(MessageText, LinksCarryTheirAddressAndTint) {
    const QString html =
        messageTextHtml(withSegments({run(QStringLiteral("Veja ")),
                                      run(QStringLiteral("aqui"), QStringLiteral("https://a.com/x"))}),
                        QStringLiteral("#ffffff"));
    EXPECT_EQ(html, QStringLiteral("<div style=\"white-space: pre-wrap\">Veja <a href=\"https://a.com/x\" "
                                   "style=\"text-decoration: underline; color: #ffffff\">aqui</a></div>"));
    // A tint that is not a colour of ours is left out.
    EXPECT_FALSE(messageTextHtml(withSegments({run("a", "https://a.com")}), QStringLiteral("red;x"))
                     .contains(QStringLiteral("color")));
}

TEST(MessageText, InvalidHrefIsPlainText) {
    const QString html =
        messageTextHtml(withSegments({run(QStringLiteral("ver"), QStringLiteral("http://a b"))}));
    EXPECT_EQ(html, QStringLiteral("<div style=\"white-space: pre-wrap\">ver</div>"));
}

TEST(MessageText, ClickHandsTheFirstRunsTextToTheGate) {
    const auto m = withSegments({run(QStringLiteral("banco.com.br"), QStringLiteral("https://evil.net/")),
                                 run(QStringLiteral("outro"), QStringLiteral("https://evil.net/"))});
    const QUrl url = parseLink(QStringLiteral("https://evil.net/"));
    // Two runs share this address, and the click brings only the address, so the earlier run's
    // text is the one reported.
    EXPECT_EQ(linkVisibleText(m, url), QStringLiteral("banco.com.br"));
    // An address that no run carries gives nullopt rather than an empty string.
    EXPECT_EQ(linkVisibleText(m, parseLink(QStringLiteral("https://other.net/"))), std::nullopt);

    FakeWorkspace workspace;
    LinkGate gate(workspace, {});
    gate.open(url, linkVisibleText(m, url), m);
    EXPECT_EQ(gate.promptMessage(), QStringLiteral("O texto mostra banco.com.br, mas o link abre evil.net."));
    // A bare address names its own host: it opens.
    const auto bare =
        withSegments({run(QStringLiteral("https://evil.net/"), QStringLiteral("https://evil.net/"))});
    // Clears the first prompt, so that the hasPrompt check below speaks of the second open alone.
    gate.dismiss();
    gate.open(url, linkVisibleText(bare, url), bare);
    EXPECT_FALSE(gate.hasPrompt());
    // A single entry also proves that the held link never reached the workspace, neither when it
    // was opened nor when its prompt was dismissed.
    EXPECT_EQ(workspace.requests(), QStringList{QStringLiteral("url https://evil.net/")});
}

TEST(MessageText, AUnicodeHostIsClickedAndNamedInAce) {
    const auto m =
        withSegments({run(QStringLiteral("example.com"), QStringLiteral("https://exämple.com/login"))});
    const QString html = messageTextHtml(m);
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://xn--exmple-cua.com/login\"")));
    // The view hands back the encoded address it was given.
    const QUrl clicked = parseLink(QStringLiteral("https://xn--exmple-cua.com/login"));
    // The segment still stores the Unicode spelling while the click arrives encoded, so the lookup
    // has to treat both as one address.
    EXPECT_EQ(linkVisibleText(m, clicked), QStringLiteral("example.com"));
    FakeWorkspace workspace;
    LinkGate gate(workspace, {});
    gate.open(clicked, linkVisibleText(m, clicked), m);
    EXPECT_EQ(gate.promptMessage(),
              QStringLiteral("O texto mostra example.com, mas o link abre xn--exmple-cua.com."));
}

// Each block's text with its block format and the formats of its runs: two documents alike here are
// laid out and drawn alike.
QStringList blocksOf(const QTextDocument& document) {
    const auto formatText = [](const QTextFormat& format) {
        QStringList pairs;
        // Kept in a local because properties() returns by value, and begin() and end() must come
        // from the same map. QMap iterates in key order, so equal formats give equal strings.
        const QMap<int, QVariant> properties = format.properties();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            pairs << QString::number(it.key()) + QLatin1Char('=') + it.value().toString();
        return pairs.join(QLatin1Char(','));
    };
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line =
            block.text() + QStringLiteral(" {") + formatText(block.blockFormat()) + QLatin1Char('}');
        // One bracket group is added per fragment, so text split into differently formatted runs
        // shows up even when the characters agree. An empty block adds none.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            line += QStringLiteral(" [") + formatText(it.fragment().charFormat()) + QLatin1Char(']');
        blocks << line;
    }
    return blocks;
}

// A body without links is handed to the text view as plain text, which must draw what the rich text
// would: the oracle is the document each makes.
TEST(MessageText, ABodyWithoutLinksIsPlainTextThatDrawsAsItsRichText) {
    struct Case {
        const char* name;
        QList<BodySegment> segments;
        QString body;
        // nullopt means the message must stay rich text, while an empty string is a valid plain
        // result, as in the "empty" row.
        std::optional<QString> plain;
    };
    // The line break rows show one break dropped at each end, as the rich text draws it:
    // "\nOi\n\n" becomes "Oi\n", and "\n\n" becomes nothing.
    const std::vector<Case> table{
        {"markup in the body",
         {},
         QStringLiteral("Oi <b>Ana</b> & \"x\" 'y'"),
         QStringLiteral("Oi <b>Ana</b> & \"x\" 'y'")},
        {"empty", {}, QString(), QString()},
        {"lines, a tab and runs of spaces",
         {run(QStringLiteral("Olá Ana,\n\n")), run(QStringLiteral("\tTotal:  R$ 89,90  "))},
         QString(),
         QStringLiteral("Olá Ana,\n\n\tTotal:  R$ 89,90  ")},
        {"a line break first and last", {}, QStringLiteral("\nOi\n\n"), QStringLiteral("Oi\n")},
        {"a line break alone", {}, QStringLiteral("\n"), QString()},
        {"two line breaks alone", {}, QStringLiteral("\n\n"), QString()},
        {"Unicode separators and no-break space",
         {},
         QStringLiteral("a\u2028b\u2029c\u00a0d"),
         QStringLiteral("a\u2028b\u2029c\u00a0d")},
        {"an address that does not parse",
         {run(QStringLiteral("ver ")), run(QStringLiteral("aqui"), QStringLiteral("http://a b"))},
         QString(),
         QStringLiteral("ver aqui")},
        {"the segments win over the body",
         {run(QStringLiteral("runs"))},
         QStringLiteral("body"),
         QStringLiteral("runs")},
        {"a link",
         {run(QStringLiteral("Veja ")), run(QStringLiteral("aqui"), QStringLiteral("https://a.com/x"))},
         QString(),
         std::nullopt},
        {"a carriage return", {}, QStringLiteral("a\r\nb"), std::nullopt},
    };
    for (const Case& c : table) {
        // The rows share the same assertions, so the name is what tells which one failed.
        SCOPED_TRACE(c.name);
        const ConversationMessage m = withSegments(c.segments, c.body);
        const std::optional<QString> plain = messageTextPlain(m);
        EXPECT_EQ(plain, c.plain);
        // Rows kept as rich text have no second document to compare, and the dereference below
        // needs a value.
        if (!plain)
            continue;
        QTextDocument rich;
        // A tint is passed although no row reaching this point has a valid link: it must leave no
        // trace on the rich document.
        rich.setHtml(messageTextHtml(m, QStringLiteral("#2261bd")));
        QTextDocument text;
        text.setPlainText(*plain);
        EXPECT_EQ(blocksOf(text), blocksOf(rich));
    }
    // Why a carriage return keeps the rich text: its parser breaks the line twice.
    QTextDocument rich;
    // Built outside the loop because the carriage return row expects nullopt and so skips the
    // comparison there.
    rich.setHtml(messageTextHtml(withSegments({}, QStringLiteral("a\r\nb"))));
    QTextDocument text;
    text.setPlainText(QStringLiteral("a\r\nb"));
    // Should the two documents ever come out equal, the carriage return row would lose its reason
    // to expect nullopt.
    EXPECT_NE(blocksOf(text), blocksOf(rich));
}

} // namespace
