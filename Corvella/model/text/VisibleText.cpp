#include "model/text/VisibleText.h"

#include <QChar>

namespace corvella::app {

bool drawsNothing(char32_t c) {
    switch (c) {
    case 0x034F: // combining grapheme joiner
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x17B4: // Khmer inherent vowels
    case 0x17B5:
    case 0x3164: // Hangul filler
    case 0xFFA0: // halfwidth Hangul filler
        return true;
    default:
        break;
    }
    return QChar::category(c) == QChar::Other_Format || // soft hyphen, zero-width, bidi, tags
           (c >= 0x180B && c <= 0x180F) ||              // Mongolian selectors
           (c >= 0xFE00 && c <= 0xFE0F) ||              // variation selectors
           (c >= 0xE0100 && c <= 0xE01EF);              // variation selectors supplement
}

QString withoutWhatDrawsNothing(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (!drawsNothing(c))
            out.append(QString::fromUcs4(&c, 1));
    return out;
}

} // namespace corvella::app
