#include "base/text/shown.h"

#include "base/text/unicode.h"

#include <bitset>
#include <mutex>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>
#include <unordered_map>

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

// Whether Unicode's confusables data, as ICU's spoof checker reads it, folds `c` to "." or to "·":
// the class of characters that pass for a dot. Asked of ICU a block of 256 characters at a time,
// the first time a character of the block is read, and kept.
bool dot_skeleton(char32_t c) {
    static std::mutex mutex;
    static std::unordered_map<char32_t, std::bitset<256>> blocks;
    static USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    if (checker == nullptr || c > 0x10FFFF)
        return false;
    const char32_t block = c >> 8;
    std::lock_guard lock(mutex);
    auto found = blocks.find(block);
    if (found == blocks.end()) {
        std::bitset<256> dots;
        for (char32_t low = 0; low < 256; ++low) {
            const auto point = static_cast<UChar32>(block << 8 | low);
            if (point >= 0xD800 && point <= 0xDFFF)
                continue;
            UChar in[2];
            std::int32_t length = 0;
            [[maybe_unused]] UBool failed = false;
            U16_APPEND(in, length, 2, point, failed);
            UChar out[8];
            UErrorCode status = U_ZERO_ERROR;
            const std::int32_t written = uspoof_getSkeleton(checker, 0, in, length, out, 8, &status);
            dots[low] = U_SUCCESS(status) && written == 1 && (out[0] == u'.' || out[0] == u'\u00B7');
        }
        found = blocks.emplace(block, dots).first;
    }
    return found->second[c & 0xFF];
}

bool is_middle_dot(char32_t c) {
    return c == 0x00B7 || c == 0x0387; // the Greek ano teleia is the middle dot once normalised
}

bool is_letter_l(char32_t c) {
    return c == U'l' || c == U'L';
}

// `domain`: the text is a domain, where the middle dot reads as a dot except between two "l"
// (the Catalan "l·l" that IDNA allows); elsewhere it stays, for Catalan names.
std::string seen(std::string_view utf8, bool domain) {
    if (plain_ascii(utf8))
        return std::string(utf8);
    std::string visible;
    visible.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = next_char(utf8, at);
        // Before NFKC, which folds some of them into others ("\uFF65" into "\u30FB") or into the
        // middle dot.
        if (reads_as_dot(c) && !(domain && is_middle_dot(c)))
            visible.push_back('.');
        else
            append_shown(visible, c, false);
    }
    const std::u32string normal = decode(nfkc(visible));
    std::string out;
    out.reserve(normal.size());
    for (std::size_t i = 0; i < normal.size(); ++i) {
        const char32_t c = normal[i];
        if (is_middle_dot(c)) {
            const bool catalan =
                i > 0 && i + 1 < normal.size() && is_letter_l(normal[i - 1]) && is_letter_l(normal[i + 1]);
            if (domain && !catalan)
                out.push_back('.');
            else
                append_utf8(out, c);
        } else if (reads_as_dot(c)) {
            out.push_back('.');
        } else if (!draws_nothing(c)) { // NFKC can make what draws nothing again (a filler's form)
            append_utf8(out, c);
        }
    }
    return out;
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
    case 0x00B7: // the middle dot of Catalan names
        return false;
    default:
        return c >= 0x80 && dot_skeleton(c);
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
    return seen(utf8, false);
}

std::string domain_as_seen(std::string_view utf8) {
    return seen(utf8, true);
}

} // namespace corvella::text
