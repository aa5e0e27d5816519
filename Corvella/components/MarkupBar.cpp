#include "components/MarkupBar.h"

#include "model/text/MarkupEdits.h"

namespace corvella::app {

namespace {

MarkupSelection characters(const QString& text, int start, int end) {
    return {MarkupEdits::Utf16::toCharacters(text, start), MarkupEdits::Utf16::toCharacters(text, end)};
}

QVariantMap answer(const MarkupEdit& edit) {
    return {{QStringLiteral("text"), edit.text},
            {QStringLiteral("start"), MarkupEdits::Utf16::fromCharacters(edit.text, edit.selection.start)},
            {QStringLiteral("end"), MarkupEdits::Utf16::fromCharacters(edit.text, edit.selection.end)}};
}

} // namespace

QVariantMap MarkupBar::wrap(const QString& text, int start, int end, const QString& marker) const {
    return answer(MarkupEdits::wrapSelection(text, characters(text, start, end), marker));
}

QVariantMap MarkupBar::bullets(const QString& text, int start, int end) const {
    return answer(MarkupEdits::prefixLines(text, characters(text, start, end), QStringLiteral("- "), false));
}

QVariantMap MarkupBar::numbers(const QString& text, int start, int end) const {
    return answer(MarkupEdits::numberLines(text, characters(text, start, end)));
}

QVariantMap MarkupBar::heading(const QString& text, int start, int end) const {
    return answer(MarkupEdits::prefixLines(text, characters(text, start, end), QStringLiteral("# "), true));
}

QVariantMap MarkupBar::link(const QString& text, int start, int end) const {
    return answer(MarkupEdits::insertLink(text, characters(text, start, end)));
}

QString MarkupBar::preview(const QString& text) const {
    return markupPreviewHtml(text);
}

} // namespace corvella::app
