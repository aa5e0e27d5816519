/*
 * Folds text with ICU so that comparisons ignore case and accents; foldedEqual compares two folded
 * results.
 */
#include "model/TextFold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvella::app {

QString foldText(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // The fallback folds case alone: "Ação" becomes "ação", with its accents kept.
    if (U_FAILURE(status))
        return text.toCaseFolded();
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // After decomposition "é" is "e" plus a combining mark, and dropping the mark leaves the
        // letter.
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        // Characters outside the basic plane take two units, so a step of 1 would land inside a
        // surrogate pair.
        i += U16_LENGTH(c);
    }
    kept.foldCase(U_FOLD_CASE_DEFAULT); // full folding: "ß" becomes "ss"
    return QString(reinterpret_cast<const QChar*>(kept.getBuffer()), kept.length());
}

bool foldedEqual(const QString& a, const QString& b) {
    return foldText(a) == foldText(b);
}

} // namespace corvella::app
