#include "base/text/shown.h"

#include "base/text/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace corvella::text {

namespace {

bool is_line_break(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// The joiner and the variation selectors make one picture of several emoji and choose an emoji's
// style; a name keeps them when shown. They are dropped where texts are compared.
bool builds_emoji(char32_t c) {
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

void append_shown(std::string& out, char32_t c, bool keep_emoji_parts) {
    if (is_line_break(c) || c == 0x2800) {
        out.push_back(' ');
    } else if (is_control(c)) {
        append_utf8(out, 0xFFFD);
    } else if (!draws_nothing(c) || (keep_emoji_parts && builds_emoji(c))) {
        append_utf8(out, c);
    }
}

std::string nfkc(const std::string& utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr)
        return utf8;
    const icu::UnicodeString normal = normalizer->normalize(icu::UnicodeString::fromUTF8(utf8), status);
    if (U_FAILURE(status))
        return utf8;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

// Printable ASCII alone, as most names and domains are: nothing in it is hidden, folded or
// neutralised, so both forms are the text itself and no character is decoded.
bool plain_ascii(std::string_view utf8) {
    for (const char c : utf8)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

} // namespace

bool draws_nothing(char32_t c) {
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x061C: // Arabic letter mark
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x17B4: // Khmer inherent vowels
    case 0x17B5:
    case 0x3164: // Hangul filler
    case 0xFEFF: // zero-width no-break space
    case 0xFFA0: // halfwidth Hangul filler
        return true;
    default:
        break;
    }
    return (c >= 0x180B && c <= 0x180F) ||   // Mongolian selectors and vowel separator
           (c >= 0x200B && c <= 0x200F) ||   // zero-width space, joiners, direction marks
           (c >= 0x202A && c <= 0x202E) ||   // embeddings and overrides
           (c >= 0x2060 && c <= 0x206F) ||   // word joiner, invisible operators, isolates
           (c >= 0xFE00 && c <= 0xFE0F) ||   // variation selectors
           (c >= 0xFFF9 && c <= 0xFFFB) ||   // interlinear annotation
           (c >= 0x1D173 && c <= 0x1D17A) || // musical formatting
           (c >= 0xE0000 && c <= 0xE007F) || // tags
           (c >= 0xE0100 && c <= 0xE01EF);   // variation selectors supplement
}

bool reads_as_dot(char32_t c) {
    switch (c) {
    case U'.':
    case 0x0660:  // Arabic-Indic digit zero
    case 0x06D4:  // Arabic full stop
    case 0x06F0:  // extended Arabic-Indic digit zero
    case 0x0701:  // Syriac supralinear full stop
    case 0x0702:  // Syriac sublinear full stop
    case 0x1427:  // Canadian syllabics final middle dot
    case 0x16EB:  // runic single punctuation
    case 0x2024:  // one dot leader
    case 0x2E33:  // raised dot
    case 0x2E3C:  // stenographic full stop
    case 0x3002:  // ideographic full stop
    case 0xA4F8:  // Lisu letter tone mya ti
    case 0xA60E:  // Vai full stop
    case 0xFE12:  // vertical ideographic full stop
    case 0xFE52:  // small full stop
    case 0xFF0E:  // fullwidth full stop
    case 0xFF61:  // halfwidth ideographic full stop
    case 0x1D16D: // musical augmentation dot
        return true;
    default:
        return false;
    }
}

std::string shown_on_one_line(std::string_view utf8) {
    if (plain_ascii(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();)
        append_shown(out, next_char(utf8, at), true);
    return out;
}

std::string as_seen(std::string_view utf8) {
    if (plain_ascii(utf8))
        return std::string(utf8);
    std::string visible;
    visible.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();)
        append_shown(visible, next_char(utf8, at), false);
    const std::string normal = nfkc(visible);
    std::string out;
    out.reserve(normal.size());
    for (std::size_t at = 0; at < normal.size();) {
        const char32_t c = next_char(normal, at);
        // NFKC can make what draws nothing again (a compatibility form of a filler).
        if (reads_as_dot(c))
            out.push_back('.');
        else if (!draws_nothing(c))
            append_utf8(out, c);
    }
    return out;
}

} // namespace corvella::text
