/*
 * Finds the sign-in code in a message by collecting tokens shaped like a code and picking the one
 * nearest to a word such as "code" or "codigo". The body goes through mask_links, which blanks
 * links in place; candidates reads that text with its letter case, while the word searches read
 * its folded copy. scored_candidates then drops tokens in the footer, after a promotion word or
 * after a phrase such as "tracking code", and gives the rest a distance as score. detect takes the
 * lowest score.
 */
#include "readers/signin/detect.h"

#include "base/text/unicode.h"

#include <algorithm>
#include <array>

namespace corvella::readers::signin::detect {

namespace {

// Every table is already folded: lower case, no accents.
constexpr std::array<std::u32string_view, 9> code_words = {
    U"codigo",           U"code",        U"otp", U"one-time", U"one time",
    U"senha temporaria", U"senha unica", U"pin", U"passcode",
};

// A code word inside one of these doesn't count as a hit, and the phrase also rules out candidates
// that follow it, as scored_candidates decides.
constexpr std::array<std::u32string_view, 20> excluding_phrases = {
    U"codigo de erro",
    U"codigo do erro",
    U"error code",
    U"status code",
    U"http code",
    U"codigo de rastreio",
    U"codigo de rastreamento",
    U"tracking code",
    U"codigo do pedido",
    U"order code",
    U"codigo do produto",
    U"product code",
    U"codigo de barras",
    U"bar code",
    U"qr code",
    U"codigo postal",
    U"postal code",
    U"zip code",
    U"codigo fonte",
    U"source code",
};

// Looked for only in front of a candidate, and as whole words with an optional plural "s":
// "cupons" matches through "cupon", while "promocao" isn't matched by "promo".
constexpr std::array<std::u32string_view, 6> promotion_words = {
    U"cupom", U"cupon", U"coupon", U"promo", U"desconto", U"discount",
};

// Matched as plain substrings without word boundaries, which is why a stem such as "descadastr"
// works for all its endings.
constexpr std::array<std::u32string_view, 13> footer_markers = {
    U"esta mensagem foi enviada para",
    U"este e-mail foi enviado para",
    U"este email foi enviado para",
    U"this message was sent to",
    U"this email was sent to",
    U"cancele o recebimento",
    U"cancelar inscricao",
    U"cancelar a inscricao",
    U"unsubscribe",
    U"descadastr",
    U"\u00a9",
    U"todos os direitos reservados",
    U"all rights reserved",
};

// Compared with the word that stands right before a token; any word ending in "id" counts too.
constexpr std::array<std::u32string_view, 14> reference_words = {
    U"nota",   U"loja",   U"sala",   U"room",    U"order",   U"store",    U"conta",
    U"pedido", U"ticket", U"fatura", U"invoice", U"cliente", U"customer", U"protocolo",
};

// Compared with the end of the text before a token, after lower-casing and removing colons.
constexpr std::array<std::u32string_view, 3> postal_words = {U"cep", U"zip", U"postal"};

// Worked out at compile time, so the search windows below follow the tables when an entry is added
// or changed.
template <typename Table> constexpr std::size_t longest(const Table& table) {
    std::size_t most = 0;
    for (std::u32string_view entry : table) {
        most = std::max(most, entry.size());
    }
    return most;
}
constexpr std::size_t longest_code_word = longest(code_words);
constexpr std::size_t longest_excluding_phrase = longest(excluding_phrases);

// How far a code word may stand from a candidate, in characters.
constexpr std::size_t before_reach = 140;
// Measured from the end of the candidate to the start of the code word. It is shorter than
// before_reach, so a code word further on is less likely to claim a number that belongs to other
// text.
constexpr std::size_t after_reach = 40;
constexpr std::size_t promotion_reach = 60;
// Measured from the end of the excluded phrase to the start of the candidate.
constexpr std::size_t excluded_reach = 140;

bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_upper(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
bool is_ascii_letter(char32_t c) {
    return is_ascii_upper(c) || (c >= 'a' && c <= 'z');
}
// Only ASCII counts, and ascii() relies on that when it narrows each character to a char.
bool is_token_char(char32_t c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '-';
}

bool ends_with(std::u32string_view s, std::u32string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A word match must not continue a word on either side; a plural "s" right after it is allowed.
bool on_word_boundary(std::u32string_view seq, std::size_t i, std::size_t length) {
    if (i > 0 && text::is_alphanumeric(seq[i - 1])) {
        return false;
    }
    // "codes" passes for "code", because the "s" is followed by no further letter or digit;
    // "codest" fails, and so does "barcode", where a letter stands in front.
    std::size_t j = i + length;
    if (j >= seq.size() || !text::is_alphanumeric(seq[j])) {
        return true;
    }
    return seq[j] == U's' && (j + 1 >= seq.size() || !text::is_alphanumeric(seq[j + 1]));
}

// The spans come grouped by word, not in text order, so callers that search them by position have
// to sort them first. A span leaves out the plural "s".
template <typename Words> std::vector<Span> word_matches(std::u32string_view seq, const Words& words) {
    std::vector<Span> out;
    for (std::u32string_view word : words) {
        for (std::size_t i = seq.find(word); i != std::u32string_view::npos; i = seq.find(word, i + 1)) {
            if (on_word_boundary(seq, i, word.size())) {
                out.emplace_back(i, i + word.size());
            }
        }
    }
    return out;
}

// The earliest marker wins, whatever its place in the table. A marker at position 0 is a real
// cutoff, hence the optional instead of a zero for "none".
std::optional<std::size_t> footer_cutoff(std::u32string_view folded) {
    std::optional<std::size_t> cut;
    for (std::u32string_view marker : footer_markers) {
        std::size_t at = folded.find(marker);
        if (at != std::u32string_view::npos && (!cut || at < *cut)) {
            cut = at;
        }
    }
    return cut;
}

// Gives exactly one character for one. Where lower-casing would yield several, the character is
// kept as it is, so callers can compare position by position.
char32_t simple_lower(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    }
    std::u32string out;
    text::append_lower(out, c);
    return out.size() == 1 ? out[0] : c;
}

bool all_of(std::u32string_view s, bool (*pred)(char32_t)) {
    return std::all_of(s.begin(), s.end(), pred);
}

// The longest reference word has 9 characters: a longer word can only count by ending in "id",
// which its last characters decide, so the walk back never needs more than this.
constexpr std::size_t reference_word_reach = 10;

// Whether the white-space-delimited chunk around a token holds another digit. Tokens come in text
// order, so the cursors only move forward and the whole body is walked once, however long its
// chunks are.
class ChunkDigits {
public:
    explicit ChunkDigits(std::u32string_view c) : c_(c) {}

    // `w` and `e` are the token's start and end, and calls must come with rising positions.
    // Skipped tokens do no harm: the first loop catches up to `w` from wherever it stopped.
    bool around(std::size_t w, std::size_t e) {
        for (; scanned_ < w; ++scanned_) {
            if (text::is_white_space(c_[scanned_])) {
                chunk_start_ = scanned_ + 1;
            } else if (is_ascii_digit(c_[scanned_])) {
                last_digit_end_ = scanned_ + 1;
            }
        }
        // A digit at position d sets last_digit_end_ to d + 1, so it exceeds chunk_start_ only
        // when no white space came after it. In "12;123456" the "2" gives 2 against a chunk start
        // of 0, and the token is ruled out.
        if (last_digit_end_ > chunk_start_) {
            return true;
        }
        // A space found earlier is still the next one as long as it isn't behind `e`, so the
        // search runs again only when the token has passed it. The same holds for next_digit_.
        if (next_space_ < e) {
            next_space_ = e;
            while (next_space_ < c_.size() && !text::is_white_space(c_[next_space_])) {
                ++next_space_;
            }
        }
        if (next_digit_ < e) {
            next_digit_ = e;
            while (next_digit_ < c_.size() && !is_ascii_digit(c_[next_digit_])) {
                ++next_digit_;
            }
        }
        // The digit must come before the white space that ends the chunk. When neither is found,
        // both stand at the end of the text and the answer is false.
        return next_digit_ < next_space_;
    }

private:
    std::u32string_view c_;
    std::size_t scanned_ = 0;
    std::size_t chunk_start_ = 0;
    std::size_t last_digit_end_ = 0;
    std::size_t next_space_ = 0;
    std::size_t next_digit_ = 0;
};

// The neighbours that say a token is money, a postal code, a reference number and so on.
bool has_disqualifying_context(std::u32string_view c, std::size_t w, std::size_t e, ChunkDigits& chunk) {
    const std::size_t n = c.size();
    const char32_t next = e < n ? c[e] : 0;

    // Money or quantity.
    std::u32string_view before4 = c.substr(w >= 4 ? w - 4 : 0, w >= 4 ? 4 : w);
    // Four characters leave room for a space after the sign, as in "R$ 1234".
    if (before4.find_first_of(U"$\u20ac\u00a3") != std::u32string_view::npos) {
        return true;
    }
    if (next == '%' || next == '/' || next == '@') {
        return true;
    }
    // A separator followed by a digit makes it part of a larger number, as in "1234,56". A full
    // stop that ends the sentence is let through.
    if ((next == ',' || next == '.') && e + 1 < n && is_ascii_digit(c[e + 1])) {
        return true;
    }
    // The last part of a date or path, such as the "2024" in "12/2024".
    if (!before4.empty() && before4.back() == '/') {
        return true;
    }

    // Postal code and state abbreviation, both read from the eight characters before the token.
    std::u32string_view before8 = c.substr(w >= 8 ? w - 8 : 0, w >= 8 ? 8 : w);
    while (!before8.empty() && text::is_white_space(before8.back())) {
        before8.remove_suffix(1);
    }
    std::u32string lowered;
    for (char32_t ch : before8) {
        lowered.push_back(simple_lower(ch));
    }
    std::u32string_view postal = lowered;
    while (!postal.empty() && postal.back() == ':') {
        postal.remove_suffix(1);
    }
    for (std::u32string_view word : postal_words) {
        if (ends_with(postal, word)) {
            return true;
        }
    }
    // Exactly two capitals standing alone, as in "SP 12345". For "OTP 123456" the last two are
    // "TP", but the "O" before them is alphanumeric, so a code after "OTP" isn't lost.
    if (before8.size() >= 2 && is_ascii_upper(before8[before8.size() - 1]) &&
        is_ascii_upper(before8[before8.size() - 2]) &&
        (before8.size() == 2 || !text::is_alphanumeric(before8[before8.size() - 3]))) {
        return true;
    }

    if (w > 0 && c[w - 1] == '#') {
        return true;
    }

    // Reference word: "pedido: 123456", "order_id=123456".
    if (w > 0) {
        std::size_t p = w;
        while (p > 0) {
            char32_t ch = c[p - 1];
            if (text::is_white_space(ch) || ch == '"' || ch == '\'' || ch == ':' || ch == '=' || ch == '`') {
                --p;
            } else {
                break;
            }
        }
        auto is_word_char = [](char32_t ch) {
            return text::is_alphanumeric(ch) || ch == '_';
        };
        if (p > 0 && is_word_char(c[p - 1])) {
            std::size_t start = p;
            // The reach is one more than the longest reference word. A ten-letter word that ends
            // in "protocolo" is read with its first letter and doesn't match, while a reach of
            // nine would cut it down to a false match.
            while (start > 0 && p - start < reference_word_reach && is_word_char(c[start - 1])) {
                --start;
            }
            std::u32string word;
            for (std::size_t i = start; i < p; ++i) {
                text::append_lower(word, c[i]);
            }
            if (ends_with(word, U"id") ||
                std::find(reference_words.begin(), reference_words.end(), word) != reference_words.end()) {
                return true;
            }
        }
    }

    // Another digit in the same white-space-delimited chunk.
    return chunk.around(w, e);
}

std::string ascii(std::u32string_view s) {
    std::string out;
    for (char32_t ch : s) {
        out.push_back(static_cast<char>(ch));
    }
    return out;
}

// The code a trimmed token stands for, if its shape is one a code takes.
std::optional<std::string> shape_code(std::u32string_view t) {
    std::size_t dash = t.find(U'-');
    if (dash == std::u32string_view::npos) {
        // Four to eight digits, but four that begin with 19 or 20 are taken for a year: "2024" is
        // no code, "202412" is.
        if (t.size() >= 4 && t.size() <= 8 && all_of(t, is_ascii_digit)) {
            bool year = t.size() == 4 && (t.starts_with(U"19") || t.starts_with(U"20"));
            return year ? std::nullopt : std::optional(ascii(t));
        }
        // Mixed codes need capitals and at least two digits: "A1B2C3" passes, while "WINDOWS" and
        // "COVID19" differ only in that the first has no digits.
        if (t.size() >= 6 && t.size() <= 8 &&
            all_of(t, [](char32_t ch) { return is_ascii_upper(ch) || is_ascii_digit(ch); })) {
            auto digits = std::count_if(t.begin(), t.end(), is_ascii_digit);
            if (digits >= 2 && digits < static_cast<std::ptrdiff_t>(t.size())) {
                return ascii(t);
            }
        }
        return std::nullopt;
    }
    // Only the first hyphen splits the token. A second one stays in `tail`, which then isn't all
    // digits, so "12-34-56" has no accepted shape.
    std::u32string_view head = t.substr(0, dash);
    std::u32string_view tail = t.substr(dash + 1);
    // A short prefix of capitals isn't part of the code: "G-123456" gives "123456". With nine or
    // more digits after it, the token is refused.
    bool letter_head = !head.empty() && head.size() <= 3 && all_of(head, is_ascii_upper);
    if (letter_head && !tail.empty() && all_of(tail, is_ascii_digit)) {
        if (tail.size() >= 4 && tail.size() <= 8) {
            return ascii(tail);
        }
        if (tail.size() >= 9) {
            return std::nullopt;
        }
    }
    // Two groups of three digits are one code written in halves: "123-456" gives "123456".
    if (head.size() == 3 && tail.size() == 3 && all_of(head, is_ascii_digit) &&
        all_of(tail, is_ascii_digit)) {
        return ascii(head) + ascii(tail);
    }
    return std::nullopt;
}

} // namespace

// Knows only the lower-case forms, so the text has to be lower-cased first; an upper-case accented
// letter comes back unchanged. One character always gives one, so this step moves no positions.
char32_t fold_char(char32_t c) {
    switch (c) {
    case U'\u00e0':
    case U'\u00e1':
    case U'\u00e2':
    case U'\u00e3':
    case U'\u00e4':
        return U'a';
    case U'\u00e7':
        return U'c';
    case U'\u00e8':
    case U'\u00e9':
    case U'\u00ea':
    case U'\u00eb':
        return U'e';
    case U'\u00ec':
    case U'\u00ed':
    case U'\u00ee':
    case U'\u00ef':
        return U'i';
    case U'\u00f2':
    case U'\u00f3':
    case U'\u00f4':
    case U'\u00f5':
    case U'\u00f6':
        return U'o';
    case U'\u00f9':
    case U'\u00fa':
    case U'\u00fb':
    case U'\u00fc':
        return U'u';
    default:
        return c;
    }
}

namespace {

std::u32string fold_chars(std::u32string_view chars) {
    std::u32string lowered;
    lowered.reserve(chars.size());
    for (char32_t c : chars) {
        text::append_lower(lowered, c);
    }
    for (char32_t& c : lowered) {
        c = fold_char(c);
    }
    return lowered;
}

} // namespace

std::u32string fold(std::string_view text) {
    return fold_chars(text::decode(text));
}

// Blanks each link with as many spaces as it has characters. Digits in a link can't become
// candidates, and the distances between the words around it stay as they were.
std::u32string mask_links(std::string_view body) {
    std::u32string chars = text::decode(body);
    const std::size_t n = chars.size();
    std::size_t i = 0;
    while (i < n) {
        char32_t first = simple_lower(chars[i]);
        if (first != U'h' && first != U'w') {
            ++i;
            continue;
        }
        // Compared in place: a long body has thousands of h and w that start no link.
        auto starts = [&](std::u32string_view prefix) {
            // Tested before any character is read, so a body that ends in "ht" isn't read past its
            // end.
            if (n - i < prefix.size()) {
                return false;
            }
            for (std::size_t k = 0; k < prefix.size(); ++k) {
                if (simple_lower(chars[i + k]) != prefix[k]) {
                    return false;
                }
            }
            return true;
        };
        if (starts(U"http://") || starts(U"https://") || starts(U"www.")) {
            // The link runs to the next white space, so punctuation attached to it is blanked too.
            while (i < n && !text::is_white_space(chars[i])) {
                chars[i++] = U' ';
            }
            ++i; // past the white space that ended the link
        } else {
            ++i;
        }
    }
    return chars;
}

// Needs the text in its own letter case, since shape_code and the state test look for capitals.
// Positions cover the token as written: for "G-123456" the span starts at the "G" although the
// code is only the digits.
std::vector<Candidate> candidates(std::u32string_view c) {
    std::vector<Candidate> out;
    const std::size_t n = c.size();
    ChunkDigits chunk(c);
    std::size_t w = 0;
    while (w < n) {
        if (!is_token_char(c[w])) {
            ++w;
            continue;
        }
        std::size_t e = w;
        while (e < n && is_token_char(c[e])) {
            ++e;
        }
        std::u32string_view t = c.substr(w, e - w);
        // Hyphens around a token are only dashes: "-123456-" is judged as "123456". `w` and `e`
        // keep the untrimmed bounds, so the context test sees the real neighbours.
        while (!t.empty() && t.front() == '-') {
            t.remove_prefix(1);
        }
        while (!t.empty() && t.back() == '-') {
            t.remove_suffix(1);
        }
        std::size_t resume = e;
        if (!has_disqualifying_context(c, w, e, chunk)) {
            bool spaced_pair = false;
            // "123 456" with exactly one plain space is one code. Each half alone has too few
            // digits for shape_code, so the pair has to be recognised here.
            if (t.size() == 3 && all_of(t, is_ascii_digit) && e < n && c[e] == U' ') {
                std::size_t r = e + 1;
                while (r < n && is_token_char(c[r])) {
                    ++r;
                }
                std::u32string_view second = c.substr(e + 1, r - (e + 1));
                if (second.size() == 3 && all_of(second, is_ascii_digit)) {
                    out.push_back({ascii(t) + ascii(second), w, e + 4});
                    // Goes on after the second half, at the space plus three digits. Otherwise
                    // "123 456 789" would also offer "456789", which overlaps the first pair.
                    resume = e + 4;
                    spaced_pair = true;
                }
            }
            if (!spaced_pair) {
                if (auto code = shape_code(t)) {
                    out.push_back({std::move(*code), w, e});
                }
            }
        }
        w = resume;
    }
    return out;
}

std::vector<Span> excluded_phrases(std::u32string_view folded) {
    return word_matches(folded, excluding_phrases);
}

// Code words that aren't part of an excluded phrase. In "qr code" the word spans 3 to 7 and the
// phrase 0 to 7, so it is dropped; in "your code" nothing overlaps it and it stays.
std::vector<Span> keyword_hits(std::u32string_view folded) {
    std::vector<Span> words = word_matches(folded, code_words);
    if (words.empty()) {
        return words; // no code word, so no phrase to look for around one
    }
    std::vector<Span> excluded = excluded_phrases(folded);
    std::sort(excluded.begin(), excluded.end());
    std::vector<Span> hits;
    for (Span hit : words) {
        // Only phrases that start at most one phrase length before the hit can overlap it.
        std::size_t from = hit.first >= longest_excluding_phrase ? hit.first - longest_excluding_phrase : 0;
        bool inside = false;
        for (auto x = std::lower_bound(excluded.begin(), excluded.end(), Span{from, 0});
             x != excluded.end() && x->first < hit.second && !inside; ++x) {
            inside = hit.first < x->second;
        }
        if (!inside) {
            hits.push_back(hit);
        }
    }
    return hits;
}

// The result keeps the candidates in text order, which detect relies on for ties. A lower score is
// better.
std::vector<ScoredCandidate> scored_candidates(std::string_view subject, std::string_view body) {
    std::u32string masked = mask_links(body);
    // The masked characters are whole code points, so folding them is folding their UTF-8 text.
    std::u32string folded_body = fold_chars(masked);
    // The subject passes through the same exclusion, so a subject about a "tracking code" alone
    // doesn't count.
    bool subject_has_code_word = !keyword_hits(fold(subject)).empty();

    // Sorted by start, so each candidate only looks at the matches within its reach: a long body
    // full of code words and candidates stays linear.
    std::vector<Span> hits = keyword_hits(folded_body);
    if (hits.empty() && !subject_has_code_word) {
        return {}; // every candidate scores by a code word near it or in the subject: none can
    }
    std::vector<Span> excluded = excluded_phrases(folded_body);
    std::vector<std::size_t> promotions;
    for (Span p : word_matches(folded_body, promotion_words)) {
        promotions.push_back(p.first);
    }
    std::sort(hits.begin(), hits.end());
    std::sort(excluded.begin(), excluded.end());
    std::sort(promotions.begin(), promotions.end());
    std::optional<std::size_t> cutoff = footer_cutoff(folded_body);

    // The matches of `spans` that start from `from` on.
    auto starting_at = [](const std::vector<Span>& spans, std::size_t from) {
        return std::lower_bound(spans.begin(), spans.end(), Span{from, 0});
    };
    // The positions are unsigned, so a reach beyond the start of the text has to stop at 0 and not
    // wrap around.
    auto back = [](std::size_t o, std::size_t reach) {
        return o >= reach ? o - reach : 0;
    };

    std::vector<ScoredCandidate> out;
    for (Candidate& cand : candidates(masked)) {
        const std::size_t o = cand.start;
        const std::size_t k = cand.end;
        if (cutoff && o >= *cutoff) {
            continue;
        }
        // The first promotion word at or after the start of the window settles it: if it stands
        // past the candidate, there is none in the 60 characters before.
        if (auto p = std::lower_bound(promotions.begin(), promotions.end(), back(o, promotion_reach));
            p != promotions.end() && *p <= o) {
            continue;
        }
        bool excluded_before = false;
        // The list is sorted by start but the reach is measured from the phrase's end, so the
        // window opens wider by the longest phrase, 22 characters. A phrase that starts 160
        // characters back and ends 138 back is still seen.
        for (auto x = starting_at(excluded, back(o, excluded_reach + longest_excluding_phrase));
             x != excluded.end() && x->first <= o && !excluded_before; ++x) {
            if (x->second > o || o - x->second > excluded_reach) {
                continue;
            }
            bool code_word_between = false;
            // A proper code word after the phrase lifts the exclusion: in "Codigo do pedido ABC.
            // Seu codigo: 123456" the second "codigo" stands between, so the number stays a
            // candidate.
            for (auto h = starting_at(hits, x->second); h != hits.end() && h->first <= o; ++h) {
                if (h->second <= o) {
                    code_word_between = true;
                    break;
                }
            }
            excluded_before = !code_word_between;
        }
        if (excluded_before) {
            continue;
        }
        std::optional<std::size_t> before;
        std::optional<std::size_t> after;
        for (auto h = starting_at(hits, back(o, before_reach + longest_code_word));
             h != hits.end() && h->first <= o; ++h) {
            // The end is compared with `o` first, since the unsigned subtraction would wrap for a
            // word that reaches past the candidate. In "Your code is 123456" the word ends at 9
            // and the candidate starts at 13, so the distance is 4.
            if (h->second <= o && o - h->second <= before_reach) {
                before = std::min(before.value_or(o - h->second), o - h->second);
            }
        }
        for (auto h = starting_at(hits, k); h != hits.end() && h->first - k <= after_reach; ++h) {
            after = std::min(after.value_or(h->first - k), h->first - k);
        }
        std::size_t score = 0;
        if (before && after) {
            score = std::min(*before, *after);
        } else if (before || after) {
            score = before ? *before : *after;
        } else if (subject_has_code_word) {
            // At least 140, the most a nearby code word can give, so candidates known only through
            // the subject rank behind the others. Adding the position prefers the earliest among
            // them.
            score = o + before_reach;
        } else {
            continue;
        }
        // `cand` is moved from here; its start and end were copied to `o` and `k` beforehand.
        out.push_back({std::move(cand), score});
    }
    return out;
}

std::optional<SignInCode> detect(std::string_view subject, std::string_view body) {
    std::vector<ScoredCandidate> scored = scored_candidates(subject, body);
    if (scored.empty()) {
        return std::nullopt;
    }
    // min_element keeps the first of equal scores, so the earlier candidate wins a tie.
    auto best = std::min_element(
        scored.begin(), scored.end(),
        [](const ScoredCandidate& a, const ScoredCandidate& b) { return a.score < b.score; });
    return SignInCode{best->candidate.code, false};
}

} // namespace corvella::readers::signin::detect
