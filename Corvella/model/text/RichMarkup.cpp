/*
 * Reads markup into styled runs and writes runs back as markup. Reading goes line by line: the
 * line marker is taken off, pictures are found by pattern, and the text between them goes to the
 * inline parser. Writing regroups runs into lines, joins neighbours of equal style and puts marks
 * around each piece. The round trip normalises: "* x" comes back as "- x", and bold or italic
 * inside a title is dropped.
 */
#include "model/text/RichMarkup.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvella::app {

namespace {

const QString cidPrefix = QStringLiteral("cid:");

// Only a destination shaped like a staged picture key counts as a picture here; the alternative
// text may be anything without "]" or a line feed, and it is not kept.
const QRegularExpression& imageReference() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(!\[[^\]\n]*\]\(cid:corvella-image-[0-9a-fA-F-]{36}\.png\))"));
    return pattern;
}

// Covers the tab and Unicode's space separators, the no-break space among them, but not line
// feeds.
bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Empty runs vanish and a run joins the previous one of equal style. Pictures are exempt: two
// copies of the same picture side by side have equal style, yet each must keep its own U+FFFC.
void appendRun(RichRuns& out, RichRun run) {
    if (run.text.isEmpty())
        return;
    if (!out.empty() && out.back().sameStyle(run) && !run.imageKey() && !out.back().imageKey())
        out.back().text += run.text;
    else
        out.push_back(std::move(run));
}

} // namespace

// The prefix is compared case-sensitively and the key's shape is not checked, so a link of just
// "cid:" gives a key that is present but empty.
std::optional<QString> RichRun::imageKey() const {
    if (!link || !link->startsWith(cidPrefix))
        return std::nullopt;
    return link->mid(cidPrefix.size());
}

namespace RichMarkup {

bool isImageKey(const QString& key) {
    static const QRegularExpression pattern(QStringLiteral(R"(^corvella-image-[0-9a-fA-F-]{36}\.png$)"));
    return pattern.match(key).hasMatch();
}

RichRuns inlineRuns(const QString& line) {
    RichRuns out;
    // Pictures first, left to right; the text around each is read on its own, so marks never span one.
    qsizetype from = 0;
    for (;;) {
        const auto match = imageReference().match(line, from);
        // With no further picture the length is -1, which takes the rest of the line.
        const QString before = line.mid(from, match.hasMatch() ? match.capturedStart() - from : -1);
        if (!before.isEmpty()) {
            // Tested for each stretch between pictures, not for the whole line: a stretch with
            // none of the four characters skips the parser, so its backslashes and backquotes stay
            // as typed.
            if (!before.contains(u'*') && !before.contains(u'_') && !before.contains(u'~') &&
                !before.contains(u'['))
                appendRun(out, RichRun{before});
            else
                for (RichRun& run : parseInlineMarkdown(before))
                    appendRun(out, std::move(run));
        }
        if (!match.hasMatch())
            break;
        const QString matched = match.captured();
        const qsizetype open = matched.indexOf(QStringLiteral("(cid:"));
        RichRun picture;
        picture.text = QString(objectReplacement);
        // Drops the parentheses and keeps "cid:" in the link. In "![Imagem](cid:KEY)" `open` is 9,
        // so the link starts at 10 and ends before the last character.
        picture.link = matched.mid(open + 1, matched.size() - open - 2);
        out.push_back(std::move(picture));
        from = match.capturedEnd();
    }
    return out;
}

RichRuns attributed(const QString& markup) {
    RichRuns out;
    const QStringList lines = markup.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The feed goes between lines, not after them: "a\n" gives "a" and a feed, and an empty
        // text gives no runs at all.
        if (i > 0)
            out.push_back(RichRun{QStringLiteral("\n")});
        const QString& text = lines[i];
        int title = 0;
        qsizetype skip = 0;
        // The space is part of the marker, so "#x" and "### x" remain body text.
        if (text.startsWith(QLatin1String("## "))) {
            title = 1;
            skip = 3;
        } else if (text.startsWith(QLatin1String("# "))) {
            title = 2;
            skip = 2;
        }
        if (title > 0) {
            // The level stands for the title's look, so bold and italic are cleared;
            // strike-through and links survive.
            for (RichRun run : inlineRuns(text.mid(skip))) {
                run.title = title;
                run.bold = false;
                run.italic = false;
                out.push_back(std::move(run));
            }
            continue;
        }
        // Each of the three markers is two UTF-16 units, so one skip of 2 fits them all. The
        // bullet shown in their place is what `line` later turns back into "- ".
        if (text.startsWith(QLatin1String("- ")) || text.startsWith(QLatin1String("* ")) ||
            text.startsWith(QStringLiteral("\u2022 "))) {
            out.push_back(RichRun{QStringLiteral("\u2022 ")});
            for (RichRun run : inlineRuns(text.mid(2)))
                appendRun(out, std::move(run));
            continue;
        }
        for (RichRun run : inlineRuns(text))
            out.push_back(std::move(run));
    }
    // Line feeds stand alone; nothing else merges across the line pieces.
    RichRuns merged;
    // A feed has the same style as plain body text; without this test "a\nb" would collapse into
    // one run holding a line break.
    for (RichRun& run : out) {
        if (run.text == u'\n' || (!merged.empty() && merged.back().text == u'\n'))
            merged.push_back(std::move(run));
        else
            appendRun(merged, std::move(run));
    }
    return merged;
}

// Marks nest from the inside out: italic, bold, strike-through, link. A bold italic " oi " becomes
// " **_oi_** ", since CommonMark does not open emphasis before a space or close it after one.
QString wrap(const RichRun& piece) {
    if (piece.imageKey())
        return QStringLiteral("![Imagem](") + *piece.link + u')';
    qsizetype start = 0;
    qsizetype end = piece.text.size();
    while (start < end && isHorizontalSpace(piece.text[start]))
        ++start;
    while (end > start && isHorizontalSpace(piece.text[end - 1]))
        --end;
    // Text of nothing but spaces or tabs is returned bare, without marks or link.
    if (start == end)
        return piece.text;
    const bool bold = piece.bold && piece.title == 0;
    if (!bold && !piece.italic && !piece.strike && !piece.link)
        return piece.text;
    QString core = piece.text.mid(start, end - start);
    if (piece.italic)
        core = u'_' + core + u'_';
    if (bold)
        core = QStringLiteral("**") + core + QStringLiteral("**");
    if (piece.strike)
        core = QStringLiteral("~~") + core + QStringLiteral("~~");
    if (piece.link)
        core = u'[' + core + QStringLiteral("](") + *piece.link + u')';
    // Only the spaces at the ends stay outside the marks; other whitespace there is dropped.
    qsizetype lead = 0;
    while (lead < piece.text.size() && piece.text[lead] == u' ')
        ++lead;
    qsizetype trail = 0;
    while (trail < piece.text.size() - lead && piece.text[piece.text.size() - 1 - trail] == u' ')
        ++trail;
    return QString(lead, u' ') + core + QString(trail, u' ');
}

QString line(const RichRuns& pieces) {
    RichRuns merged;
    // Taken by copy because bold is cleared before the comparison: title pieces that differ only
    // in bold then merge.
    for (RichRun piece : pieces) {
        if (piece.title > 0)
            piece.bold = false; // a title's font is never written bold
        if (piece.text.isEmpty())
            continue;
        if (!merged.empty() && merged.back().sameStyle(piece))
            merged.back().text += piece.text;
        else
            merged.push_back(std::move(piece));
    }
    int title = 0;
    bool any = false;
    for (const RichRun& piece : merged) {
        const bool blank = !piece.imageKey() && piece.text.trimmed().isEmpty();
        if (blank)
            continue;
        // The lowest level among the non-blank pieces wins: levels 2 and 1 give "## ", while any
        // body text gives 0 and no marker. Blank pieces have no say; pictures do.
        title = any ? std::min(title, piece.title) : piece.title;
        any = true;
    }
    QString out;
    for (const RichRun& piece : merged)
        out += wrap(piece);
    // Looks at the written line, before the title marker goes in front, so a bullet that ended up
    // inside bold marks is left alone.
    if (out.startsWith(QStringLiteral("\u2022 ")))
        out.replace(0, 2, QStringLiteral("- "));
    if (title == 1)
        out.prepend(QStringLiteral("## "));
    else if (title == 2)
        out.prepend(QStringLiteral("# "));
    return out;
}

QString markup(const RichRuns& runs) {
    QStringList lines;
    RichRuns current;
    for (const RichRun& run : runs) {
        // A run may span lines here. Each line is written separately so that marks close before
        // the feed: a bold "a\nb" becomes "**a**\n**b**".
        const QStringList parts = run.text.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                lines.append(line(current));
                current.clear();
            }
            if (!parts[i].isEmpty()) {
                RichRun piece = run;
                piece.text = parts[i];
                current.push_back(std::move(piece));
            }
        }
    }
    // The last line has no feed to close it; with no runs this yields one empty line, hence an
    // empty text.
    lines.append(line(current));
    return lines.join(u'\n');
}

} // namespace RichMarkup

} // namespace corvella::app
