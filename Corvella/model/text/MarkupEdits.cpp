/*
 * Applies formatting edits to markup text and returns the new text with the selection to show
 * next. Each edit first passes its selection through selectedOffsets. Selections count
 * user-perceived characters, not UTF-16 units, and boundaries() gives the table that converts
 * between the two. The line edits share touchedLines and relined, and markupPreviewHtml renders
 * the markup through the inline reader.
 */
#include "model/text/MarkupEdits.h"

#include "model/text/RichMarkup.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <functional>

namespace corvella::app {

namespace {

// UTF-16 positions of every cluster start, then the end of the text.
std::vector<int> boundaries(const QString& text) {
    // The table has one more entry than there are characters: "a👍b" gives 0, 1, 3, 4, and an empty
    // text gives just 0.
    std::vector<int> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    out.push_back(0);
    while (finder.toNextBoundary() > 0)
        out.push_back(int(finder.position()));
    if (out.back() != text.size())
        out.push_back(int(text.size()));
    return out;
}

// Clamping sends an offset past either end to the nearest end of the text.
int utf16At(const std::vector<int>& bounds, int characters) {
    return bounds[size_t(std::clamp(characters, 0, int(bounds.size()) - 1))];
}

QString replaced(const QString& text, MarkupSelection range, const QString& with) {
    const auto bounds = boundaries(text);
    const int from = utf16At(bounds, range.start);
    const int to = utf16At(bounds, range.end);
    return text.left(from) + with + text.mid(to);
}

QString charactersOf(const QString& text, MarkupSelection range) {
    const auto bounds = boundaries(text);
    const int from = utf16At(bounds, range.start);
    return text.mid(from, utf16At(bounds, range.end) - from);
}

// The indexes of the lines that the selection touches, and the lines themselves.
struct Lines {
    QStringList lines;
    std::vector<int> touched;
};

// Both ends are inclusive, so a caret at the start or end of a line touches it. In "ab\ncd" a
// selection from 2 to 3 touches both lines, and a caret at 3 only the second.
Lines touchedLines(const QString& text, MarkupSelection sel) {
    Lines out{text.split(u'\n'), {}};
    int c = 0;
    for (int i = 0; i < int(out.lines.size()); ++i) {
        const int n = MarkupEdits::length(out.lines[i]);
        if (c + n >= sel.start && c <= sel.end)
            out.touched.push_back(i);
        // The extra 1 is the line break, which takes up one character in the offsets.
        c += n + 1;
    }
    return out;
}

// Works as a toggle: when every touched line has some prefix, the prefixes are removed; otherwise
// each line gets the new one. "- a" and "b" become "- a" and "- b", and the same edit again gives
// "a" and "b".
MarkupEdit relined(Lines lines, const std::function<QString(int position, const QString& stripped)>& line) {
    bool allPrefixed = true;
    for (int index : lines.touched)
        if (!MarkupEdits::linePrefix(lines.lines[index])) {
            allPrefixed = false;
            break;
        }
    for (int position = 0; position < int(lines.touched.size()); ++position) {
        QString& text = lines.lines[lines.touched[size_t(position)]];
        const auto prefix = MarkupEdits::linePrefix(text);
        // The old prefix goes first, so numbering a mixed selection does not produce "1. - a".
        const QString stripped = prefix ? text.mid(prefix->size()) : text;
        text = allPrefixed ? stripped : line(position, stripped);
    }
    MarkupEdit edit;
    edit.text = lines.lines.join(u'\n');
    const int end = MarkupEdits::length(edit.text);
    edit.selection = {end, end};
    return edit;
}

} // namespace

namespace MarkupEdits {

int length(const QString& text) {
    return int(boundaries(text).size()) - 1;
}

// A missing, reversed or out-of-range selection becomes a caret at the end of the text.
MarkupSelection selectedOffsets(const QString& text, const std::optional<MarkupSelection>& selection) {
    const int end = length(text);
    if (!selection || selection->end > end || selection->start > selection->end || selection->start < 0)
        return {end, end};
    return *selection;
}

MarkupEdit wrapSelection(const QString& text, const std::optional<MarkupSelection>& selection,
                         const QString& marker) {
    const MarkupSelection sel = selectedOffsets(text, selection);
    const int m = length(marker);
    // Wrapping the "b" of "abc" in "**" gives "a**b**c" with 3 to 4 selected, still the "b". An
    // empty selection leaves the caret between the markers.
    return {replaced(text, sel, marker + charactersOf(text, sel) + marker), {sel.start + m, sel.end + m}};
}

MarkupEdit prefixLines(const QString& text, const std::optional<MarkupSelection>& selection,
                       const QString& prefix, bool firstLineOnly) {
    Lines lines = touchedLines(text, selectedOffsets(text, selection));
    if (firstLineOnly && lines.touched.size() > 1)
        lines.touched.resize(1);
    return relined(std::move(lines), [&](int, const QString& stripped) { return prefix + stripped; });
}

MarkupEdit numberLines(const QString& text, const std::optional<MarkupSelection>& selection) {
    return relined(touchedLines(text, selectedOffsets(text, selection)),
                   [](int position, const QString& stripped) {
                       return QString::number(position + 1) + QStringLiteral(". ") + stripped;
                   });
}

MarkupEdit insertLink(const QString& text, const std::optional<MarkupSelection>& selection) {
    const MarkupSelection sel = selectedOffsets(text, selection);
    QString label = charactersOf(text, sel);
    if (sel.start == sel.end)
        label = QStringLiteral("texto");
    const int n = length(label);
    return {replaced(text, sel, u'[' + label + QStringLiteral("](https://)")),
            {sel.start + n + 3, sel.start + n + 11}};
}

// The trailing space is part of the prefix, so "#a" has none, and neither does "1000. a" with its
// four digits.
std::optional<QString> linePrefix(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral(R"(^(- |\* |[0-9]{1,3}\. |#{1,2} ))"));
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

namespace Utf16 {

int toCharacters(const QString& text, int utf16) {
    const auto bounds = boundaries(text);
    // A position inside a cluster counts the whole cluster as before it.
    const auto at = std::lower_bound(bounds.begin(), bounds.end(), utf16);
    // For "a👍b", UTF-16 position 2 lies inside the emoji, so the next boundary, 3, is found and
    // the answer is 2 characters.
    return int(at - bounds.begin());
}

int fromCharacters(const QString& text, int characters) {
    return utf16At(boundaries(text), characters);
}

} // namespace Utf16

} // namespace MarkupEdits

QString markupPreviewHtml(const QString& text) {
    RichRuns runs;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The break between lines is a run of its own, which escapedRunsHtml turns into "<br>".
        if (i > 0)
            runs.push_back(RichRun{QStringLiteral("\n")});
        for (RichRun& run : parseInlineMarkdown(lines[i]))
            runs.push_back(std::move(run));
    }
    return escapedRunsHtml(runs);
}

} // namespace corvella::app
