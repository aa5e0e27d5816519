// A small reader of CommonMark's inline syntax, enough for the marks the composer writes: emphasis
// and strong emphasis with "*" and "_" (the delimiter-run rules of CommonMark 0.31, section 6.2,
// including the "multiple of 3" rule), "~~" strike-through, links with an inline destination,
// code spans and backslash escapes. An image "![alt](dest)" that reaches it (a picture reference the
// markup does not accept) stays as its characters. Iterative throughout: no recursion on user text.

#include "model/text/RichMarkup.h"

#include <QStringList>

namespace corvella::app {

namespace {

// Decides what a backslash can escape. Symbols such as "+" and "$" count as well, while letters,
// digits and the space do not.
bool isAsciiPunctuation(QChar c) {
    return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && c != u' ';
}

bool isUnicodeWhitespace(QChar c) {
    return c.isSpace() || c.category() == QChar::Separator_Space;
}

// Symbols count as punctuation here, so a currency sign next to a delimiter run affects whether
// the run can open or close.
bool isUnicodePunctuation(QChar c) {
    return c.isPunct() || c.isSymbol() || isAsciiPunctuation(c);
}

// One token of the line, in text order. A count above 0 marks a delimiter run that can still pair;
// plain text, code spans and settled runs have 0. While a run is live, its text is as long as its
// count, so what is never paired prints as typed.
struct Node {
    QString text;
    bool italic = false;
    bool bold = false;
    bool strike = false;
    std::optional<QString> link;
    // A run of delimiters still waiting for its partner.
    QChar delimiter;
    int count = 0;
    // The run's length before any pairing. The "multiple of 3" test needs it, because count
    // shrinks as pairs are made.
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    // A "[" that may open a link.
    bool bracket = false;
    // Turned off when a link closes further right, so that this "[" cannot wrap a link around
    // another one.
    bool bracketActive = true;
};

class Reader {
public:
    explicit Reader(const QString& line) : s_(line) {}

    // Works in two phases: the scan turns the line into nodes, resolving each link as its "]"
    // arrives, and then emphasis is paired over the whole list. Each branch moves i forward by at
    // least one, which is what ends the loop.
    RichRuns read() {
        int i = 0;
        const int n = int(s_.size());
        while (i < n) {
            const QChar c = s_[i];
            // The escaped character goes in as plain text, so "\*" can never become a delimiter.
            if (c == u'\\' && i + 1 < n && isAsciiPunctuation(s_[i + 1])) {
                appendText(QString(s_[i + 1]));
                i += 2;
            } else if (c == u'`') {
                i = codeSpan(i);
            } else if (c == u'*' || c == u'_' || c == u'~') {
                i = delimiterRun(i);
            } else if (c == u'!' && i + 1 < n && s_[i + 1] == u'[') {
                i = image(i);
            } else if (c == u'[') {
                Node node;
                node.text = QStringLiteral("[");
                node.bracket = true;
                nodes_.push_back(node);
                ++i;
            } else if (c == u']') {
                i = closeBracket(i);
            } else {
                const int start = i;
                while (i < n && !QStringView(u"\\`*_~![]").contains(s_[i]))
                    ++i;
                // A backslash that escapes nothing also ends up here. Without this step the loop
                // would stay on the same character.
                if (i == start)
                    ++i; // a lone "!"
                appendText(s_.mid(start, i - start));
            }
        }
        // Runs last because text inside links has to pair among itself before the runs around it
        // are matched.
        processEmphasis(0);
        return runs();
    }

private:
    void appendText(const QString& text) {
        Node node;
        node.text = text;
        nodes_.push_back(node);
    }

    // A backtick string opens a code span when a string of the same length closes it; the span's
    // text has no marks, one space stripped from both ends when both have one.
    int codeSpan(int i) {
        const int n = int(s_.size());
        int run = 0;
        while (i + run < n && s_[i + run] == u'`')
            ++run;
        // Whole backtick runs are compared, never parts of them: in "``a`b``" the single backtick
        // is skipped and the span's text is "a`b".
        for (int j = i + run; j < n;) {
            if (s_[j] != u'`') {
                ++j;
                continue;
            }
            int closing = 0;
            while (j + closing < n && s_[j + closing] == u'`')
                ++closing;
            if (closing == run) {
                QString inner = s_.mid(i + run, j - i - run);
                // "` a `" becomes "a", but a span made only of spaces keeps them all.
                if (inner.size() >= 2 && inner.front() == u' ' && inner.back() == u' ' &&
                    inner.trimmed().size() > 0)
                    inner = inner.mid(1, inner.size() - 2);
                appendText(inner);
                return j + closing;
            }
            j += closing;
        }
        // With no partner, the whole opening run becomes text and reading resumes after it, so a
        // part of the run is not tried as a shorter opener.
        appendText(s_.mid(i, run));
        return i + run;
    }

    // Adds one node for the whole run and notes whether it may open or close emphasis, judging by
    // the characters on both sides. Pairing itself waits for processEmphasis.
    int delimiterRun(int i) {
        const int n = int(s_.size());
        const QChar c = s_[i];
        int run = 0;
        while (i + run < n && s_[i + run] == c)
            ++run;
        // Both edges of the line count as whitespace, so a run at the very start can open and one
        // at the very end can close.
        const QChar before = i > 0 ? s_[i - 1] : QChar(u' ');
        const QChar after = i + run < n ? s_[i + run] : QChar(u' ');
        // In a*"b"* the first run stands between a letter and punctuation, so it is not
        // left-flanking and cannot open.
        const bool leftFlanking =
            !isUnicodeWhitespace(after) &&
            (!isUnicodePunctuation(after) || isUnicodeWhitespace(before) || isUnicodePunctuation(before));
        const bool rightFlanking =
            !isUnicodeWhitespace(before) &&
            (!isUnicodePunctuation(before) || isUnicodeWhitespace(after) || isUnicodePunctuation(after));
        Node node;
        node.text = s_.mid(i, run);
        if (c == u'~' && run != 2) {
            nodes_.push_back(node); // only "~~" strikes through
            return i + run;
        }
        node.delimiter = c;
        node.count = node.original = run;
        // Underscores inside a word stay text: in "snake_case" the run flanks both ways with no
        // punctuation beside it, so it neither opens nor closes. "*" has no such limit.
        if (c == u'_') {
            node.canOpen = leftFlanking && (!rightFlanking || isUnicodePunctuation(before));
            node.canClose = rightFlanking && (!leftFlanking || isUnicodePunctuation(after));
        } else {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        }
        nodes_.push_back(node);
        return i + run;
    }

    // "](" destination [title] ")" from `i` (just after "]"); answers the destination and the index
    // after ")", or none.
    std::optional<std::pair<QString, int>> inlineLink(int i) const {
        const int n = int(s_.size());
        if (i >= n || s_[i] != u'(')
            return std::nullopt;
        int j = i + 1;
        auto skipSpaces = [&] {
            while (j < n && (s_[j] == u' ' || s_[j] == u'\t'))
                ++j;
        };
        skipSpaces();
        QString destination;
        // The "<…>" form may contain spaces and unbalanced parentheses; another "<" or a missing
        // ">" means there is no link.
        if (j < n && s_[j] == u'<') {
            ++j;
            while (j < n && s_[j] != u'>') {
                if (s_[j] == u'<' || s_[j] == u'\n')
                    return std::nullopt;
                if (s_[j] == u'\\' && j + 1 < n && isAsciiPunctuation(s_[j + 1]))
                    ++j;
                destination += s_[j++];
            }
            if (j >= n)
                return std::nullopt;
            ++j;
        } else {
            // Parentheses inside a bare destination must balance: "(a(b)c)" yields "a(b)c",
            // because only a ")" at depth 0 ends it.
            int depth = 0;
            while (j < n && !isUnicodeWhitespace(s_[j]) && s_[j].unicode() >= 0x20) {
                const QChar c = s_[j];
                if (c == u'\\' && j + 1 < n && isAsciiPunctuation(s_[j + 1])) {
                    destination += s_[j + 1];
                    j += 2;
                    continue;
                }
                if (c == u'(')
                    ++depth;
                if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                destination += c;
                ++j;
            }
            if (depth != 0)
                return std::nullopt;
        }
        const int beforeTitle = j;
        skipSpaces();
        // A title needs at least one space before it. It is stepped over and not returned, so a
        // link keeps only its destination.
        if (j < n && j > beforeTitle && (s_[j] == u'"' || s_[j] == u'\'' || s_[j] == u'(')) {
            const QChar close = s_[j] == u'(' ? QChar(u')') : s_[j];
            ++j;
            while (j < n && s_[j] != close) {
                if (s_[j] == u'\\' && j + 1 < n)
                    ++j;
                ++j;
            }
            if (j >= n)
                return std::nullopt;
            ++j;
            skipSpaces();
        }
        // Anything left before ")" makes the whole attempt fail. An empty destination, as in
        // "[a]()", still counts as a link.
        if (j >= n || s_[j] != u')')
            return std::nullopt;
        return std::pair{destination, j + 1};
    }

    // An image "![alt](dest)" keeps its characters: the markup has its own picture references, and
    // anything else shaped like one is text.
    int image(int i) {
        // Depth starts counting at the "[" after "!", so brackets nested in the alt text do not
        // end it early, and escaped ones are skipped.
        int depth = 0;
        for (int j = i + 1; j < int(s_.size()); ++j) {
            if (s_[j] == u'\\') {
                ++j;
                continue;
            }
            if (s_[j] == u'[')
                ++depth;
            else if (s_[j] == u']' && --depth == 0) {
                if (const auto link = inlineLink(j + 1)) {
                    appendText(s_.mid(i, link->second - i));
                    return link->second;
                }
                break;
            }
        }
        // Only the "!" is consumed here; the "[" is read next as an ordinary bracket that may
        // still open a link.
        appendText(QStringLiteral("!"));
        return i + 1;
    }

    // Pairs "]" with the nearest open "[". When an inline destination follows, the nodes between
    // them become the link's text; otherwise both brackets stay as characters. Returns the index
    // at which reading continues.
    int closeBracket(int i) {
        int opener = -1;
        for (int k = int(nodes_.size()) - 1; k >= 0; --k)
            if (nodes_[k].bracket) {
                opener = k;
                break;
            }
        if (opener < 0) {
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        const auto link = nodes_[opener].bracketActive ? inlineLink(i + 1) : std::nullopt;
        if (!link) {
            nodes_[opener].bracket = false; // plain "[" from now on
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        // Emphasis inside the link is settled before its leftover runs are cleared below, so a "*"
        // in the link's text cannot pair with one outside it.
        processEmphasis(opener + 1);
        nodes_[opener].bracket = false;
        // An emptied node is skipped by runs(), which is how the "[" disappears from the result.
        nodes_[opener].text.clear();
        for (size_t k = size_t(opener) + 1; k < nodes_.size(); ++k) {
            nodes_[k].count = 0; // what is left of a delimiter inside the link is text
            if (!nodes_[k].link)
                nodes_[k].link = link->first;
        }
        // Links do not contain links: earlier openers can no longer make one.
        for (int k = 0; k < opener; ++k)
            if (nodes_[k].bracket)
                nodes_[k].bracketActive = false;
        return link->second;
    }

    // CommonMark's "process emphasis" over the delimiter runs from `bottom` on.
    void processEmphasis(int bottom) {
        // nodes_ does not grow in this loop, so the references into it stay valid. Runs before
        // bottom are left alone.
        for (int closer = bottom; closer < int(nodes_.size()); ++closer) {
            Node& c = nodes_[closer];
            if (c.count == 0 || !c.canClose)
                continue;
            int opener = -1;
            for (int k = closer - 1; k >= bottom; --k) {
                const Node& o = nodes_[k];
                if (o.count == 0 || o.delimiter != c.delimiter || !o.canOpen)
                    continue;
                // In "*a**b*" the middle run could both open and close, and 1 + 2 is a multiple of
                // 3, so it pairs with neither neighbour. The outer two pair instead, giving an
                // italic "a**b".
                if (c.delimiter != u'~' && (o.canClose || c.canOpen) && (o.original + c.original) % 3 == 0 &&
                    (o.original % 3 != 0 || c.original % 3 != 0))
                    continue;
                if (c.delimiter == u'~' && (o.count != 2 || c.count != 2))
                    continue;
                opener = k;
                break;
            }
            if (opener < 0) {
                continue;
            }
            Node& o = nodes_[opener];
            // Takes two characters when both runs have them, else one. "***a***" pairs twice,
            // first as bold and then as italic.
            const int used = c.delimiter == u'~' ? 2 : (o.count >= 2 && c.count >= 2 ? 2 : 1);
            for (int k = opener + 1; k < closer; ++k) {
                Node& inside = nodes_[k];
                if (inside.count > 0) { // an unmatched run between the pair is text now
                    inside.count = 0;
                }
                if (c.delimiter == u'~')
                    inside.strike = true;
                else if (used == 2)
                    inside.bold = true;
                else
                    inside.italic = true;
            }
            // Count and text shrink together. For "**a***" the closer keeps one "*", finds no
            // further opener and prints it after the bold "a".
            o.count -= used;
            c.count -= used;
            o.text.chop(used);
            c.text.remove(0, used);
            if (c.count > 0)
                --closer; // the rest of this closer may close an earlier opener
        }
    }

    // Neighbours of the same style are joined, so text that was cut at escapes or unpaired marks
    // comes out as one run.
    RichRuns runs() const {
        RichRuns out;
        for (const Node& node : nodes_) {
            if (node.text.isEmpty())
                continue;
            RichRun run{node.text, node.bold, node.italic, node.strike, node.link, 0};
            if (!out.empty() && out.back().sameStyle(run))
                out.back().text += run.text;
            else
                out.push_back(std::move(run));
        }
        return out;
    }

    // Refers to the caller's string, which has to outlive the Reader.
    const QString& s_;
    std::vector<Node> nodes_;
};

} // namespace

// Each call starts with a new Reader, so a mark left open on one line cannot affect the next.
RichRuns parseInlineMarkdown(const QString& line) {
    return Reader(line).read();
}

// Renders runs as HTML. A link shows only as underlined text; its destination is not written out.
QString escapedRunsHtml(const RichRuns& runs) {
    QString html;
    for (const RichRun& run : runs) {
        if (run.imageKey()) {
            html += QStringLiteral("[Imagem]");
            continue;
        }
        // Escaping comes before any tag is added, otherwise the "<br>" and style tags would be
        // escaped too.
        QString piece = run.text.toHtmlEscaped();
        piece.replace(u'\n', QStringLiteral("<br>"));
        // Tags are added from the inside out, so a bold italic "a" becomes "<b><i>a</i></b>".
        if (run.italic)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.bold || run.title > 0)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (run.strike)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        if (run.link)
            piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        html += piece;
    }
    return html;
}

} // namespace corvella::app
