#include "model/text/TextFold.h"

#include <array>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvella::app {

namespace {

// Characters below this fold one by one: none of them is a combining mark, so decomposition never
// reorders across them, and each folds the same alone as inside a text.
constexpr char16_t kTableEnd = 0x250;

struct Table {
    // The fold of each character: one UTF-16 unit in `single` (0 when it takes `several`).
    std::array<char16_t, kTableEnd> single{};
    std::array<std::u16string, kTableEnd> several;
};

const Table& singleFolds() {
    static const Table table = [] {
        Table out;
        for (char16_t c = 0; c < kTableEnd; ++c) {
            const QString folded = foldTextWhole(QString(QChar(c)));
            if (folded.size() == 1 && folded[0].unicode() != 0)
                out.single[c] = folded[0].unicode();
            else
                out.several[c] = folded.toStdU16String();
        }
        return out;
    }();
    return table;
}

} // namespace

QString foldTextWhole(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        i += U16_LENGTH(c);
    }
    kept.foldCase(U_FOLD_CASE_DEFAULT); // full folding: "ß" becomes "ss"
    return QString(reinterpret_cast<const QChar*>(kept.getBuffer()), kept.length());
}

QString foldText(const QString& text) {
    // Mail text is mostly ASCII and Latin letters: those fold from the table, and only the runs of
    // other characters (between two table characters, which are all starters) go through ICU. The
    // search folds every conversation's text, so this is the cost of a keystroke.
    const Table& table = singleFolds();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::u16string out;
    out.reserve(size_t(n));
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = p[i];
        if (c < 0x80) {
            out.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            ++i;
        } else if (c < kTableEnd) {
            if (table.single[c])
                out.push_back(table.single[c]);
            else
                out += table.several[c];
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < n && p[j] >= kTableEnd)
                ++j;
            out += foldTextWhole(text.mid(i, j - i)).toStdU16String();
            i = j;
        }
    }
    return QString::fromStdU16String(out);
}

bool foldedEqual(const QString& a, const QString& b) {
    return foldText(a) == foldText(b);
}

} // namespace corvella::app
