/*
 * Finds the first dated request in a message and returns its day, an optional time and the
 * sentence as an excerpt. The text is lowered and folded, cut into sentences, and each sentence
 * must pass the quoting, absence and request tests before its words are scanned. A marker word
 * such as "until" opens a short window in which a date expression is tried, and relative dates
 * count from the day the message was sent. Positions in the folded text are reused on the original
 * text, so folding must keep the length. Subject and body are read in that order and the first
 * date within range ends the search.
 */
#include "readers/deadline.h"

#include "base/text/unicode.h"
#include "readers/alert/dates.h"
#include "readers/signin/detect.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <date/tz.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace corvella::readers::deadline {

namespace {

using readers::alert::dates::Date;

// All tables are folded: lower case, no Portuguese accents.
constexpr std::array<std::u32string_view, 14> out_of_office_phrases = {
    U"ferias",     U"fora do escritorio", U"ausente",       U"estarei fora", U"vou estar fora",
    U"estou fora", U"de folga",           U"viajando",      U"licenca",      U"out of office",
    U"vacation",   U"i'll be out",        U"i will be out", U"away until",
};

// Compared with whole words, so "can" does not match "cancel". "due", "prazo" and "deadline" are
// also markers, which lets "Report due friday" qualify without another request word.
constexpr std::array<std::u32string_view, 50> request_words = {
    U"consegue", U"conseguiria", U"conseguem", U"pode",     U"poderia",  U"podem",     U"poderiam",
    U"preciso",  U"precisamos",  U"precisa",   U"favor",    U"manda",    U"mande",     U"mandar",
    U"envia",    U"envie",       U"enviar",    U"entregar", U"entregue", U"responder", U"responda",
    U"retorno",  U"retornar",    U"confirmar", U"confirme", U"aprovar",  U"aprove",    U"revisar",
    U"revise",   U"assinar",     U"assine",    U"pagar",    U"prazo",    U"aguardo",   U"gostaria",
    U"could",    U"can",         U"would",     U"please",   U"need",     U"needs",     U"send",
    U"submit",   U"review",      U"confirm",   U"sign",     U"deadline", U"due",       U"approve",
    U"reply",
};

// Matched at the start of a sentence or after a space, so "vou " does not count inside "devou".
constexpr std::array<std::u32string_view, 12> commitment_phrases = {
    U"vou ",      U"vamos ",   U"irei ",    U"iremos ", U"te mando", U"te envio",
    U"lhe envio", U"eu mando", U"eu envio", U"i'll ",   U"i will ",  U"we'll ",
};

// Skipped between a marker and its date without using up the marker's reach: in "until the next
// friday", "until" has a reach of 1 and still gets to "friday".
constexpr std::array<std::u32string_view, 16> filler_words = {
    U"a",    U"e",    U"o",    U"as",   U"ao",    U"on",    U"is",      U"the",
    U"this", U"esta", U"essa", U"next", U"nesta", U"nessa", U"proxima", U"proximo",
};

struct WeekdayName {
    std::u32string_view word;
    std::uint32_t weekday; // 0 = Sunday
};

constexpr std::array<WeekdayName, 14> weekday_names = {{
    {U"domingo", 0},
    {U"sunday", 0},
    {U"segunda", 1},
    {U"monday", 1},
    {U"terca", 2},
    {U"tuesday", 2},
    {U"quarta", 3},
    {U"wednesday", 3},
    {U"quinta", 4},
    {U"thursday", 4},
    {U"sexta", 5},
    {U"friday", 5},
    {U"sabado", 6},
    {U"saturday", 6},
}};

// One row of the marker table. `reach` counts from the first word after the fillers, so in "prazo
// final para entrega: sexta" the reach of 4 covers "final", "para", "entrega" and "sexta".
struct Marker {
    std::u32string_view word;
    std::u32string_view previous; // the word that must come right before, or empty
    std::size_t reach;            // how many word positions the date may start at
    bool today_words;             // whether "hoje", "today" and "tonight" count after it
};

// Words are stored folded, as in "ate" and "maximo". "than" and "maximo" are too common alone, so
// they need "later" and "no" before them.
constexpr std::array<Marker, 11> markers = {{
    {U"by", U"", 1, true},
    {U"ate", U"", 1, false},
    {U"pra", U"", 1, true},
    {U"due", U"", 4, true},
    {U"till", U"", 1, false},
    {U"para", U"", 1, true},
    {U"than", U"later", 1, true},
    {U"until", U"", 1, false},
    {U"prazo", U"", 4, true},
    {U"maximo", U"no", 1, true},
    {U"deadline", U"", 4, true},
}};

// A number standing right after a marker is a date only when one of these follows it.
constexpr std::array<std::u32string_view, 13> number_date_followers = {
    U"de",      U"may",     U"june",     U"july",     U"march",    U"april",     U"august",
    U"january", U"october", U"february", U"november", U"december", U"september",
};

// Month names that may start a date expression by themselves (the longer, unambiguous ones).
constexpr std::array<std::u32string_view, 23> leading_month_names = {
    U"maio",     U"june",     U"july",     U"marco",    U"abril",    U"junho",     U"julho",     U"march",
    U"april",    U"agosto",   U"august",   U"janeiro",  U"outubro",  U"january",   U"october",   U"setembro",
    U"novembro", U"dezembro", U"february", U"november", U"december", U"fevereiro", U"september",
};

// Caps the body only; the subject is always read whole.
constexpr std::size_t body_character_limit = 3000;
// Inclusive: a date 120 days after the sending day is kept, 121 days is dropped.
constexpr std::int64_t max_days_ahead = 120;
constexpr std::size_t date_piece_length = 24;
constexpr std::size_t time_piece_back = 4;
constexpr std::size_t time_piece_length = 18;
constexpr std::size_t excerpt_limit = 160;
constexpr std::uint32_t friday = 5;

// Half-open range [start, end) into the folded text. The closing mark belongs to the sentence, and
// `question` is set only when that mark is "?".
struct Sentence {
    std::size_t start;
    std::size_t end;
    bool question;
};

struct Word {
    std::u32string text;
    std::size_t position; // of its first character, within the sentence
};

// A resolved date plus the index of the word after which time_of_day starts looking. The index may
// lie past the last word, so it must be checked before use.
struct Expression {
    Date date;
    std::size_t last_word;
};

template <typename Table> bool contains(const Table& table, std::u32string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
// False for an empty string, so the empty view that stands for a word past the end never passes as
// a number.
bool all_ascii_digits(std::u32string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

// RFC 3339: YYYY-MM-DDTHH:MM:SS, optional fraction, then "Z" or an offset ±HH:MM.
std::optional<date::sys_seconds> read_instant(std::string_view s) {
    auto year = text::read_digits(s, 0, 4), month = text::read_digits(s, 5, 2),
         day = text::read_digits(s, 8, 2);
    auto hour = text::read_digits(s, 11, 2), minute = text::read_digits(s, 14, 2),
         second = text::read_digits(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
        (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    auto calendar = Date::make(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // Second 60 is accepted as a leap second and later lowered to 59, which keeps the instant
    // within the same minute and day.
    if (!calendar || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        // Fraction digits are stepped over and dropped, since only whole seconds are kept, but a
        // dot with no digit after it rejects the timestamp.
        ++pos;
        std::size_t digits = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            ++pos;
        }
        if (pos == digits) {
            return std::nullopt;
        }
    }
    int offset_minutes = 0;
    // The zone must end the string: a missing zone or trailing text gives no instant, and detect
    // then reports no deadline.
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
        offset_minutes = 0;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-') && pos + 6 == s.size() &&
               s[pos + 3] == ':') {
        auto oh = text::read_digits(s, pos + 1, 2), om = text::read_digits(s, pos + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        offset_minutes = (*oh * 60 + *om) * (s[pos] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    date::sys_seconds t{std::chrono::seconds{calendar->days_since_epoch() * 86400 + *hour * 3600 +
                                             *minute * 60 + std::min(*second, 59)}};
    // Local time minus offset gives UTC: 10:00 at -03:00 has an offset of -180 minutes and becomes
    // 13:00 UTC.
    return t - std::chrono::minutes{offset_minutes};
}

// The calendar day of the instant in the given zone, or in UTC when the zone is null. It matters
// near midnight: 01:30 UTC on 10 May is still 9 May at three hours behind UTC, and "tomorrow" then
// means 10 May.
Date message_day(date::sys_seconds instant, const date::time_zone* zone) {
    auto seconds = instant.time_since_epoch();
    if (zone != nullptr) {
        seconds = zone->to_local(instant).time_since_epoch();
    }
    // floor rounds towards earlier days, so instants before 1970 also land on the right day.
    return Date::from_days(date::floor<date::days>(seconds).count());
}

// Cuts the text into adjoining ranges that cover it from start to end. A dot ends a sentence only
// before white space or at the end of the text, so "10.30" stays whole. Every line break ends one,
// which also separates the subject from the body.
std::vector<Sentence> sentences(std::u32string_view folded) {
    std::vector<Sentence> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        char32_t c = folded[i];
        bool ends = c == '!' || c == ';' || c == '?' || c == '\n' ||
                    (c == '.' && (i + 1 == folded.size() || text::is_white_space(folded[i + 1])));
        if (ends) {
            out.push_back({start, i + 1, c == '?'});
            start = i + 1;
        }
    }
    if (start < folded.size()) {
        out.push_back({start, folded.size(), false});
    }
    return out;
}

// Words are runs of letters and digits, with an apostrophe kept once a word has begun, so "i'll"
// is one word. Hyphens and slashes split: "sexta-feira" gives two words and "15/03" gives "15" and
// "03". No empty word is ever stored, and expression_at relies on that when it reads the first
// character.
std::vector<Word> split_words(std::u32string_view s) {
    std::vector<Word> out;
    Word current{U"", 0};
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (text::is_alphanumeric(c)) {
            if (current.text.empty()) {
                current.position = i;
            }
            current.text.push_back(c);
        } else if (c == '\'' && !current.text.empty()) {
            current.text.push_back(c);
        } else if (!current.text.empty()) {
            out.push_back(std::move(current));
            // The string has been moved from, so it is replaced before the next word is collected.
            current = Word{U"", 0};
        }
    }
    if (!current.text.empty()) {
        out.push_back(std::move(current));
    }
    return out;
}

// Decides whether a sentence asks something of the reader. A question passes at once, even with a
// commitment phrase in it. Any other sentence needs a request word or "let me know" and must hold
// no promise by the writer: "please review by friday" passes, "i'll review it by friday" does not.
bool qualifies(std::u32string_view sentence, const std::vector<Word>& words, bool question) {
    if (question) {
        return true;
    }
    bool asks = sentence.find(U"let me know") != std::u32string_view::npos ||
                std::any_of(words.begin(), words.end(),
                            [](const Word& w) { return contains(request_words, w.text); });
    if (!asks) {
        return false;
    }
    // A commitment phrase counts at the start of the sentence or right after a space.
    auto committed = [&](std::u32string_view phrase) {
        // Each occurrence is tried, because the first may sit inside a longer word while a later
        // one stands alone.
        for (std::size_t at = sentence.find(phrase); at != std::u32string_view::npos;
             at = sentence.find(phrase, at + 1)) {
            if (at == 0 || sentence[at - 1] == U' ') {
                return true;
            }
        }
        return false;
    };
    return std::none_of(commitment_phrases.begin(), commitment_phrases.end(), committed);
}

// Up to 24 characters of the sentence from `from`, with ",", "!" and "?" blanked, as UTF-8.
std::string date_piece(std::u32string_view sentence, std::size_t from, bool leading_space) {
    std::u32string piece = leading_space ? U" " : U"";
    for (char32_t c : sentence.substr(from, date_piece_length)) {
        piece.push_back(c == ',' || c == '!' || c == '?' ? U' ' : c);
    }
    return text::encode(piece);
}

Date last_day_of_month(const Date& d) {
    return Date{d.year, d.month, readers::alert::dates::days_in_month(d.year, d.month)};
}

// Tries to read a date expression that starts exactly at word k, relative to `day`. The branches
// run from fixed words to numeric dates, and an empty result lets detect try the next position in
// the marker's reach. The caller must pass a k that is within `words`.
std::optional<Expression> expression_at(std::u32string_view sentence, const std::vector<Word>& words,
                                        std::size_t k, const Date& day, bool today_words) {
    const std::u32string& w = words[k].text;
    // Gives an empty view past the last word, so the lookups ahead of k need no bounds checks of
    // their own.
    auto word = [&](std::size_t i) -> std::u32string_view {
        return i < words.size() ? std::u32string_view(words[i].text) : std::u32string_view();
    };

    // "eod" counts after every marker, while the words for today depend on the marker: "by today"
    // is a deadline, "until today" is not.
    if (w == U"eod" || (today_words && (w == U"hoje" || w == U"today" || w == U"tonight"))) {
        return Expression{day, k};
    }
    if (w == U"amanha" || w == U"tomorrow") {
        return Expression{day.plus_days(1), k};
    }
    for (const WeekdayName& name : weekday_names) {
        if (name.word == w) {
            // Adding 7 before the remainder keeps the result in 0 to 6. From a Wednesday (3),
            // "monday" (1) gives (1 - 3 + 7) % 7 = 5 days.
            std::int64_t ahead = (static_cast<std::int64_t>(name.weekday) - day.weekday() + 7) % 7;
            // The weekday of the sending day itself means a week later, never the same day. A
            // following "feira" is taken in as part of the name.
            return Expression{day.plus_days(ahead == 0 ? 7 : ahead), word(k + 1) == U"feira" ? k + 1 : k};
        }
    }
    if (w == U"fim" || w == U"end" || w == U"final") {
        auto among = [&](std::initializer_list<std::u32string_view> wanted) {
            // Looks up to three words ahead, enough for "end of the week", where "week" is the
            // third word after "end".
            for (std::size_t i = k + 1; i <= k + 3; ++i) {
                if (std::find(wanted.begin(), wanted.end(), word(i)) != wanted.end() && !word(i).empty()) {
                    return true;
                }
            }
            return false;
        };
        if (among({U"dia", U"day", U"expediente"})) {
            return Expression{day, k + 2};
        }
        if (among({U"semana", U"week"})) {
            // The week ends on Friday: a message sent on a Friday gets that same day, and one sent
            // on a Saturday gets the Friday six days later.
            return Expression{day.plus_days((friday - day.weekday() + 7) % 7), k + 2};
        }
        if (among({U"mes", U"month"})) {
            return Expression{last_day_of_month(day), k + 2};
        }
        return std::nullopt;
    }
    // "dia" plus a number. With a slash or "de" after the number, as in "dia 15/03" or "dia 15 de
    // março", the full date is tried first; if that gives nothing, the number is read as a bare
    // day of the month.
    if (w == U"dia" && all_ascii_digits(word(k + 1))) {
        const Word& number = words[k + 1];
        std::size_t after_number = number.position + number.text.size();
        bool slash = after_number < sentence.size() && sentence[after_number] == '/';
        if (slash || word(k + 2) == U"de") {
            if (auto found = readers::alert::dates::due_date(date_piece(sentence, number.position, false),
                                                             day, true)) {
                if (auto date = readers::alert::dates::iso_date(*found)) {
                    return Expression{*date, k + 2};
                }
            }
        }
        std::uint64_t n = 0;
        for (char32_t c : number.text) {
            // Capping at 1000 keeps a very long digit run from overflowing, and the range check
            // below still rejects it.
            n = std::min<std::uint64_t>(n * 10 + (c - '0'), 1000);
        }
        Date month = day;
        // A day number already past moves to the next month: sent on the 20th, "dia 5" means the
        // 5th of next month, and in December that is January of the next year. The current day's
        // number stays today.
        if (n < day.day) {
            month = day.month == 12 ? Date{day.year + 1, 1, 1} : Date{day.year, day.month + 1, 1};
        }
        // A day the chosen month lacks is refused, not moved: "dia 31" in a message sent on 10
        // April gives nothing.
        if (n < 1 || n > readers::alert::dates::days_in_month(month.year, month.month)) {
            return std::nullopt;
        }
        return Expression{Date{month.year, month.month, static_cast<std::uint32_t>(n)}, k + 1};
    }
    if (is_ascii_digit(w.front()) || contains(leading_month_names, w)) {
        // A bare number needs a sign that it is a date. "15/03" has one in the slash right after
        // the digits and "15 march" in the next word, but "10 people" has none. A word that is not
        // all digits, such as "3pm" or "march", goes straight on to due_date.
        bool counts = !all_ascii_digits(w);
        if (!counts) {
            std::size_t after = words[k].position + w.size();
            counts = after < sentence.size() && !text::is_white_space(sentence[after]);
        }
        if (!counts) {
            counts = contains(number_date_followers, word(k + 1));
        }
        if (!counts) {
            return std::nullopt;
        }
        if (auto found =
                readers::alert::dates::due_date(date_piece(sentence, words[k].position, true), day, true)) {
            if (auto date = readers::alert::dates::iso_date(*found)) {
                return Expression{*date, k + 2};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads a clock time near the first word after the date expression, as HH:MM. Only the first
// standalone number in the window is considered; if it is no time, the deadline simply has none.
// In "sexta as 15h30" the window opens four characters before "as", finds 15, then the mark "h"
// and two digits, and gives 15:30.
std::optional<std::string> time_of_day(std::u32string_view sentence, const std::vector<Word>& words,
                                       std::size_t last_word) {
    if (last_word + 1 >= words.size()) {
        return std::nullopt;
    }
    std::size_t next = words[last_word + 1].position;
    std::size_t from = next >= time_piece_back ? next - time_piece_back : 0;
    std::u32string_view piece = sentence.substr(from, time_piece_length);

    std::size_t at = std::u32string_view::npos;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // Digits glued to a preceding letter are passed over, unless they open the window.
        if (is_ascii_digit(piece[i]) && (i == 0 || !text::is_alphanumeric(piece[i - 1]))) {
            at = i;
            break;
        }
    }
    if (at == std::u32string_view::npos) {
        return std::nullopt;
    }
    std::size_t run_end = at;
    while (run_end < piece.size() && is_ascii_digit(piece[run_end])) {
        ++run_end;
    }
    // Three or more digits in a row, such as a year, are not an hour. The limit also keeps the sum
    // below small.
    if (run_end - at >= 3) {
        return std::nullopt;
    }
    unsigned hour = 0;
    for (std::size_t i = at; i < run_end; ++i) {
        hour = hour * 10 + static_cast<unsigned>(piece[i] - '0');
    }
    unsigned minute = 0;
    char32_t mark = run_end < piece.size() ? piece[run_end] : 0;
    if (mark == ':' || mark == 'h') {
        std::size_t digits_end = run_end + 1;
        while (digits_end < piece.size() && is_ascii_digit(piece[digits_end])) {
            ++digits_end;
        }
        // After ":" exactly two minute digits are required, while "15h" alone means 15:00.
        if (digits_end - (run_end + 1) == 2) {
            minute = static_cast<unsigned>((piece[run_end + 1] - '0') * 10 + (piece[run_end + 2] - '0'));
        } else if (mark == ':') {
            return std::nullopt;
        }
    } else {
        // A number without ":" or "h" counts only when "am", "pm" or "horas" follows, with or
        // without a space. "3 pm" becomes 15:00, and 12 pm stays 12.
        std::size_t rest = run_end;
        while (rest < piece.size() && text::is_white_space(piece[rest])) {
            ++rest;
        }
        std::u32string_view after = piece.substr(rest);
        if (after.starts_with(U"pm")) {
            if (hour < 12) {
                hour += 12;
            }
        } else if (!after.starts_with(U"am") && !after.starts_with(U"horas")) {
            return std::nullopt;
        }
    }
    if (hour >= 24 || minute >= 60) {
        return std::nullopt;
    }
    return fmt::format("{:02}:{:02}", hour, minute);
}

// Joins runs of white space into one space and drops them at both ends: a space is written only
// once another character follows. Text over 160 characters keeps its first 159 and gets an
// ellipsis, so the limit includes that mark. Lengths are counted in code points, before the
// conversion to UTF-8.
std::string excerpt(std::u32string_view chars) {
    std::u32string out;
    bool pending_space = false;
    for (char32_t c : chars) {
        if (text::is_white_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out.push_back(U' ');
            pending_space = false;
        }
        out.push_back(c);
    }
    if (out.size() > excerpt_limit) {
        out.resize(excerpt_limit - 1);
        out.push_back(U'\u2026');
    }
    return text::encode(out);
}

// Returns a pointer into the static table, valid for the whole run, or null when word i is no
// marker.
const Marker* marker_at(const std::vector<Word>& words, std::size_t i) {
    for (const Marker& marker : markers) {
        if (marker.word == words[i].text &&
            (marker.previous.empty() || (i > 0 && words[i - 1].text == marker.previous))) {
            return &marker;
        }
    }
    return nullptr;
}

} // namespace

// Gives JSON null for no deadline. Otherwise all three keys are present, in this order, with
// "time" null when no time was read.
nlohmann::ordered_json to_json(const std::optional<MailDeadline>& deadline) {
    if (!deadline) {
        return nullptr;
    }
    nlohmann::ordered_json out;
    out["date"] = deadline->date;
    out["time"] = deadline->time ? nlohmann::ordered_json(*deadline->time) : nlohmann::ordered_json(nullptr);
    out["excerpt"] = deadline->excerpt;
    return out;
}

// Picks the zone that decides the sending day: a usable name in TZ first, then the system's zone.
// Null means neither could be loaded, and message_day then works in UTC.
const date::time_zone* local_zone() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view name = tz;
        // POSIX allows a leading ":" in TZ; the zone database's names do not have it.
        if (name.starts_with(':')) {
            name.remove_prefix(1);
        }
        try {
            return date::locate_zone(name);
        } catch (const std::exception&) {
            // A POSIX rule string such as "UTC0" is no database name: fall back to the system's zone.
        }
    }
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<MailDeadline> detect(std::string_view subject, std::string_view body,
                                   std::string_view sent_at) {
    return detect(subject, body, sent_at, local_zone());
}

// Does the whole search with the zone given, so the result does not depend on the machine's own
// settings. No result means either an unreadable `sent_at` or no sentence with a usable date.
std::optional<MailDeadline> detect(std::string_view subject, std::string_view body, std::string_view sent_at,
                                   const date::time_zone* zone) {
    std::optional<date::sys_seconds> instant = read_instant(sent_at);
    if (!instant) {
        return std::nullopt;
    }
    const Date day = message_day(*instant, zone);

    std::u32string unfolded = text::decode(subject);
    // The line break makes the subject a sentence of its own, so a request word there cannot
    // qualify the first line of the body.
    unfolded.push_back(U'\n');
    unfolded += text::decode(text::prefix(body, body_character_limit));
    std::u32string folded;
    folded.reserve(unfolded.size());
    // Lowering may turn one character into several, hence the append. The folding after it
    // replaces characters in place and keeps the length; it also turns the curly apostrophe into
    // the plain one used in the phrase tables.
    for (char32_t c : unfolded) {
        text::append_lower(folded, c);
    }
    for (char32_t& c : folded) {
        c = c == U'\u2019' ? U'\'' : readers::signin::detect::fold_char(c);
    }
    // Sentence positions come from the folded text. They are applied to the original text, with
    // its capitals and accents, only if both have the same length; otherwise the excerpt is taken
    // from the folded text.
    const std::u32string_view source = folded.size() == unfolded.size() ? unfolded : folded;

    for (const Sentence& s : sentences(folded)) {
        std::u32string_view sentence = std::u32string_view(folded).substr(s.start, s.end - s.start);
        std::size_t first = 0;
        while (first < sentence.size() && text::is_white_space(sentence[first])) {
            ++first;
        }
        // A leading ">" marks text quoted from an earlier message, whose requests are not this
        // sender's.
        if (first < sentence.size() && sentence[first] == '>') {
            continue;
        }
        if (std::any_of(
                out_of_office_phrases.begin(), out_of_office_phrases.end(),
                [&](std::u32string_view p) { return sentence.find(p) != std::u32string_view::npos; })) {
            continue;
        }
        std::vector<Word> words = split_words(sentence);
        if (!qualifies(sentence, words, s.question)) {
            continue;
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            const Marker* marker = marker_at(words, i);
            if (marker == nullptr) {
                continue;
            }
            std::size_t j = i + 1;
            while (j < words.size() && contains(filler_words, words[j].text)) {
                ++j;
            }
            std::optional<Expression> found;
            // Tries each start position within reach and stops at the first that yields a date.
            for (std::size_t k = j; k < j + marker->reach && k < words.size() && !found; ++k) {
                found = expression_at(sentence, words, k, day, marker->today_words);
            }
            if (!found) {
                continue;
            }
            std::int64_t ahead = found->date.days_since_epoch() - day.days_since_epoch();
            // A date before the sending day or too far ahead drops this marker only; later markers
            // and sentences are still tried.
            if (ahead < 0 || ahead > max_days_ahead) {
                continue;
            }
            return MailDeadline{found->date.text(), excerpt(source.substr(s.start, s.end - s.start)),
                                time_of_day(sentence, words, found->last_word)};
        }
    }
    return std::nullopt;
}

} // namespace corvella::readers::deadline
