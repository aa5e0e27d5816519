#pragma once

#include <QString>
#include <optional>
#include <vector>

// The plain editor's format bar: each button wraps the selection in a mark or puts a marker at the
// start of the touched lines, in the light markup the engine turns into HTML. Offsets here count
// user-perceived characters (grapheme clusters); the editor's own offsets are UTF-16 code units and
// are converted at the edge (Utf16 below), so a skin-toned emoji or a decomposed accent is never cut.
namespace corvella::app {

struct MarkupSelection {
    int start = 0;
    int end = 0;
    bool operator==(const MarkupSelection&) const = default;
};

struct MarkupEdit {
    QString text;
    MarkupSelection selection;
    bool operator==(const MarkupEdit&) const = default;
};

namespace MarkupEdits {

// The text's length in grapheme clusters.
int length(const QString& text);
// Absent: the end of the text; one that ends beyond the text (left from a longer one): the end too.
MarkupSelection selectedOffsets(const QString& text, const std::optional<MarkupSelection>& selection);

MarkupEdit wrapSelection(const QString& text, const std::optional<MarkupSelection>& selection,
                         const QString& marker);
// "- " on every touched line (or "# " on the first only): removed instead when every kept line
// already has a list or heading marker.
MarkupEdit prefixLines(const QString& text, const std::optional<MarkupSelection>& selection,
                       const QString& prefix, bool firstLineOnly);
MarkupEdit numberLines(const QString& text, const std::optional<MarkupSelection>& selection);
// "[selected text](https://)", or "[texto](https://)", with the address placeholder selected.
MarkupEdit insertLink(const QString& text, const std::optional<MarkupSelection>& selection);
// "- ", "* ", one to three digits and ". ", "# " or "## " at the start of the line.
std::optional<QString> linePrefix(const QString& line);

// The same edits with the editor's UTF-16 offsets, converted to whole characters and back.
namespace Utf16 {
int toCharacters(const QString& text, int utf16);
int fromCharacters(const QString& text, int characters);
} // namespace Utf16

} // namespace MarkupEdits

// The preview of the plain editor: the inline marks styled, everything else as typed, each character
// escaped (user text never reaches a rich text item as markup of its own).
QString markupPreviewHtml(const QString& text);

} // namespace corvella::app
