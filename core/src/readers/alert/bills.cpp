// Bills: the invoice alert, the bill questions of the bills area, and reading a bill's own text
// (the payable line of a Brazilian boleto, else the labels of its amount and due date).
#include "base/text/unicode.h"
#include "readers/alert.h"
#include "readers/signin/detect.h"

#include <array>
#include <cstdlib>
#include <fmt/core.h>

namespace corvella::readers::alert {

namespace {

// Order has no effect here: `invoice_due` searches them together and takes the first in the text
// that a readable date follows.
constexpr std::array<std::string_view, 8> due_phrases = {
    "vencimento", "vence em", "vence dia", "vence no dia", "due date", "due on", "due by", "is due",
};

// Too general for a search of the whole text, these are looked for just inside the phrase that
// triggered the alert.
constexpr std::array<std::string_view, 2> due_words = {"vence", "due"};

// A first gate for `bill_candidate`, matched as substrings, so "fatura" also covers "faturas". A
// hit alone is not enough; a PDF or an amount must come with it.
constexpr std::array<std::string_view, 24> bill_words = {
    "fatura",    "boleto",     "cobranca",    "honorario",         "mensalidade", "anuidade",  "parcela",
    "pagamento", "vencimento", "recibo",      "debito automatico", "nota fiscal", "invoice",   "payment",
    "receipt",   "billing",    "billed",      "charged",           "amount due",  "statement", "subscription",
    "renewal",   "condominio", "condominium",
};

// Narrower than `bill_words`, because the subject is the only text `from_attachment` looks at.
constexpr std::array<std::string_view, 6> attachment_bill_words = {
    "fatura", "boleto", "cobranca", "invoice", "conta de luz", "conta de agua",
};

// Tried in list order by `labelled_due`; a later label is reached when no occurrence of the
// earlier ones has a readable date.
constexpr std::array<std::string_view, 8> bill_due_labels = {
    "data de vencimento", "vencimento",  "vence em", "pagar ate",
    "pague ate",          "pagavel ate", "due date", "payment due",
};

// A ranking, not a set: with "valor cobrado 105,00" and "valor do documento 100,00" in one text,
// the result is "R$ 100,00" wherever each stands.
constexpr std::array<std::string_view, 15> bill_amount_labels = {
    "total da sua fatura",
    "total desta fatura",
    "total da fatura",
    "fatura atual",
    "valor total da fatura",
    "valor da fatura",
    "total a pagar",
    "valor a pagar",
    "valor do documento",
    "valor cobrado",
    "pagamento total",
    "total amount due",
    "amount due",
    "total due",
    "new balance",
};

// A boleto payable line has 47 digits, possibly split over several words ("34191.79001 01043...").
constexpr std::size_t boleto_digits = 47;
// Counts the starting word too, and bounds the work done from each word of a long text.
constexpr std::size_t boleto_max_words = 10;

// The due-date factor counts days from this base; factors restarted at 1000 after 9999, so a
// factor of 1000 or more may also mean 9000 days later.
constexpr dates::Date boleto_factor_base{1997, 10, 7};
// Factor 1000 can mean 2000-07-03 or, 9000 days later, 2025-02-22; `boleto_due` picks the one
// nearer to the sent date.
constexpr std::int64_t boleto_factor_cycle = 9000;
constexpr std::int64_t boleto_factor_restart = 1000;
// Applies to both directions, before and after the sent date. A due date farther away is dropped
// instead of shown.
constexpr std::int64_t boleto_max_distance_days = 366;

// How much text after a bill label is read.
constexpr std::size_t bill_label_reach = 40;

// Expects '0' to '9'; `valid_boleto_line` checks this before any digit is weighed.
int digit(char c) {
    return c - '0';
}

// FEBRABAN modulus 10: weights 2, 1, 2, 1 ... from the rightmost digit, products summed digit by digit.
int modulus10(std::string_view digits) {
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int product = digit(*it) * weight;
        // A product above 9 adds both its digits. For "15": 5 × 2 = 10 adds 1, 1 × 1 adds 1, the
        // sum is 2 and the check digit 8.
        sum += product / 10 + product % 10;
        weight = weight == 2 ? 1 : 2;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten, which keeps the
    // result a single digit.
    return (10 - sum % 10) % 10;
}

// FEBRABAN modulus 11 of the bar code: weights 2 to 9 from the rightmost digit; 0, 10 and 11 give 1.
int modulus11(std::string_view digits) {
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += digit(*it) * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    // The difference lies between 1 and 11, and 10 and 11 are mapped to 1, so the result fits the
    // single digit it is compared with. For "12": 2 × 2 + 1 × 3 = 7, check digit 4.
    int check = 11 - sum % 11;
    return check == 0 || check == 10 || check == 11 ? 1 : check;
}

// Expects a line that passed `valid_boleto_line`. The last ten digits are cents: "0000015000"
// gives "R$ 150,00". Thousands are not grouped, so 123456 cents read "R$ 1234,56".
std::optional<std::string> boleto_amount(std::string_view line) {
    // The copy into a string supplies the terminating null that `strtoull` needs and a view does
    // not have.
    std::uint64_t cents = std::strtoull(std::string(line.substr(37, 10)).c_str(), nullptr, 10);
    // Zero is treated as no amount stated.
    if (cents == 0) {
        return std::nullopt;
    }
    return fmt::format("R$ {},{:02}", cents / 100, cents % 100);
}

// The four digits before the amount are the factor. Zero means no due date, and without a sent
// date there is nothing to choose between the two cycles with.
std::optional<std::string> boleto_due(std::string_view line, const std::optional<dates::Date>& reference) {
    std::int64_t factor = std::strtoll(std::string(line.substr(33, 4)).c_str(), nullptr, 10);
    if (factor == 0 || !reference) {
        return std::nullopt;
    }
    const std::int64_t ref = reference->days_since_epoch();
    std::int64_t chosen = boleto_factor_base.days_since_epoch() + factor;
    // Sent on 2025-02-10 with factor 1000, the first reading lies 8988 days back and the second 12
    // days ahead, so the second is taken. Factors below 1000 have one reading.
    if (factor >= boleto_factor_restart) {
        std::int64_t second = chosen + boleto_factor_cycle;
        if (std::llabs(second - ref) < std::llabs(chosen - ref)) {
            chosen = second;
        }
    }
    if (std::llabs(chosen - ref) > boleto_max_distance_days) {
        return std::nullopt;
    }
    return dates::Date::from_days(chosen).text();
}

// The words are views into `text`, which must outlive them.
std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        bool space = text::is_white_space(text::char_at(text, pos, &length));
        if (space && start != std::string_view::npos) {
            out.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = pos;
        }
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) {
        out.push_back(text.substr(start));
    }
    return out;
}

// The boleto line of the text: none, the one line (as often as it is repeated), or a conflict.
enum class BoletoSearch { none, found, conflict };

// Tries every word as the start of a line and joins words until 47 digits are reached. `line` is
// written when the first well-formed line is found and left alone when there is none.
BoletoSearch find_boleto_line(std::string_view folded, std::string* line) {
    std::vector<std::string_view> words = white_space_words(folded);
    BoletoSearch state = BoletoSearch::none;
    for (std::size_t k = 0; k < words.size(); ++k) {
        std::string digits;
        for (std::size_t j = k; j < words.size() && j < k + boleto_max_words; ++j) {
            std::string_view word = words[j];
            // Anything but digits and points ends the attempt, so a line is not pieced together
            // across other words.
            if (word.find_first_not_of("0123456789.") != std::string_view::npos) {
                break;
            }
            for (char c : word) {
                if (c != '.') {
                    digits.push_back(c);
                }
            }
            if (digits.size() < boleto_digits) {
                continue;
            }
            // Overshooting 47 ends this start, not the search: with a stray "341" before the line,
            // the first start reaches 50 digits, and the next word gives exactly 47.
            if (digits.size() == boleto_digits && valid_boleto_line(digits)) {
                if (state == BoletoSearch::none) {
                    *line = digits;
                    state = BoletoSearch::found;
                } else if (*line != digits) {
                    // Two different well-formed lines leave open which bill is meant, so the
                    // search stops; a repeat of the same line does not get here.
                    return BoletoSearch::conflict;
                }
            }
            break;
        }
    }
    return state;
}

// Returns the size of the text when nothing but skipped characters is left, which is still a valid
// start for `substr`.
std::size_t skip_chars(std::string_view text, std::size_t pos, std::u32string_view extra) {
    for (std::size_t length = 0; pos < text.size(); pos += length) {
        char32_t c = text::char_at(text, pos, &length);
        if (!text::is_white_space(c) && extra.find(c) == std::u32string_view::npos) {
            break;
        }
    }
    return pos;
}

std::optional<std::string> labelled_due(std::string_view text, const std::optional<dates::Date>& reference) {
    for (std::string_view label : bill_due_labels) {
        std::array<std::string_view, 1> one = {label};
        for (Range match : find_all(text, one)) {
            // Line feeds count as white space here, so a date on the line below its label is
            // found.
            std::size_t from = skip_chars(text, match.second, U":");
            // Only the first bytes of the line are read, so the line feed is looked for no further:
            // a long text without line feeds stays linear in its labels.
            std::string_view line = text.substr(from, bill_label_reach + 1);
            // Once the text after the label has begun, its line is the limit; a date on the
            // following line belongs to something else. Without a line feed the whole slice stays.
            line = line.substr(0, line.find('\n'));
            // With CRLF line ends the carriage return would otherwise remain at the end of the
            // line.
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            line = line.substr(0, text::floor_boundary(line, bill_label_reach));
            // The fixed `true` reads numeric dates day first whatever the label's language: 05/03
            // is 5 March. `date_after` uses the detected language instead.
            if (auto due = dates::due_date(line, reference, true)) {
                return due;
            }
        }
    }
    return std::nullopt;
}

// False for an empty view, which is what makes the amount check below refuse ",50" and empty
// groups as in "1..234,00".
bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "150,00", "1.234,56": a Brazilian amount written without its currency sign.
bool bare_brazilian_amount(std::string_view word) {
    std::size_t comma = word.find(',');
    // Exactly two digits must follow the first comma, which refuses "10,000" and a second comma as
    // in "1,23,45".
    if (comma == std::string_view::npos || word.size() - comma - 1 != 2 ||
        !all_digits(word.substr(comma + 1))) {
        return false;
    }
    std::string_view whole = word.substr(0, comma);
    // Ungrouped thousands are accepted: "1500,00".
    if (all_digits(whole)) {
        return true;
    }
    std::size_t point = whole.find('.');
    // The first group has one to three digits, so "1234.567,00" is refused.
    if (point == std::string_view::npos || point < 1 || point > 3 || !all_digits(whole.substr(0, point))) {
        return false;
    }
    // Every later group needs exactly three digits: "1.234.567,00" passes, "1.23,00" does not. The
    // loop ends at the last group or the first bad one.
    for (std::string_view rest = whole.substr(point + 1);;) {
        std::size_t next = rest.find('.');
        std::string_view group = rest.substr(0, next);
        if (group.size() != 3 || !all_digits(group)) {
            return false;
        }
        if (next == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(next + 1);
    }
}

std::optional<std::string> labelled_bill_amount(std::string_view text) {
    for (std::string_view label : bill_amount_labels) {
        std::array<std::string_view, 1> one = {label};
        // A number without a currency sign counts after labels such as "valor cobrado", "total da
        // fatura" or "total a pagar". After "amount due", "pagamento total" or "new balance" a
        // sign is required.
        bool bare_allowed = label.starts_with("valor ") || label.find("fatura") != std::string_view::npos ||
                            label.ends_with("a pagar");
        for (Range match : find_all(text, one)) {
            // A closing bracket is skipped along with the colon, so "(total a pagar): 150,00" is
            // read.
            std::size_t from = skip_chars(text, match.second, U"):");
            std::size_t to = text::floor_boundary(text, from + bill_label_reach);
            std::vector<amounts::Amount> found = amounts::scan(text.substr(from, to - from));
            // An amount with its sign takes precedence, and must stand directly after the label.
            if (!found.empty() && found.front().start == 0) {
                return found.front().text;
            }
            if (!bare_allowed) {
                continue;
            }
            // The bare word is taken from the full text, not from the 40-byte slice, so it is
            // judged whole and not cut short.
            std::size_t word_end = from;
            for (std::size_t length = 0; word_end < text.size(); word_end += length) {
                if (text::is_white_space(text::char_at(text, word_end, &length))) {
                    break;
                }
            }
            std::string_view word = text.substr(from, word_end - from);
            while (word.ends_with(';')) {
                word.remove_suffix(1);
            }
            if (bare_brazilian_amount(word)) {
                // The sign is added so the result has the same form as amounts found by `scan` or
                // read from a boleto line.
                return "R$ " + std::string(word);
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool valid_boleto_line(std::string_view d) {
    // The length test must stay first, as the fixed positions read below depend on it.
    if (d.size() != boleto_digits || !all_digits(d) || d[3] != '9') {
        return false;
    }
    // Three fields carry their own check digit right behind them: digits 0 to 8 with 9, 10 to 19
    // with 20, and 21 to 30 with 31. These digits are left out of the bar code below.
    if (modulus10(d.substr(0, 9)) != digit(d[9]) || modulus10(d.substr(10, 10)) != digit(d[20]) ||
        modulus10(d.substr(21, 10)) != digit(d[31])) {
        return false;
    }
    // The bar code's order: bank and currency, general check digit, factor and amount, free field.
    std::string barcode_without_check;
    // The pieces add up to 43 digits. Their order matters because each weight depends on the
    // position; the same digits in the line's own order would give another sum.
    barcode_without_check.append(d.substr(0, 4));
    barcode_without_check.append(d.substr(33, 14));
    barcode_without_check.append(d.substr(4, 5));
    barcode_without_check.append(d.substr(10, 10));
    barcode_without_check.append(d.substr(21, 10));
    // Digit 32 checks the whole bar code, including factor and amount, which none of the three
    // field checks cover.
    return modulus11(barcode_without_check) == digit(d[32]);
}

// `trigger` must be a range of this same prepared text, since it is used to slice it. Date and
// amount are found independently, and either may stay empty.
MailAlert invoice_due(const PreparedText& prepared, std::optional<Range> trigger) {
    std::string_view text = prepared.text;
    MailAlert alert;
    alert.level = AlertLevel::attention;
    alert.kind = AlertKind::invoiceDue;
    for (Range match : find_all(text, due_phrases)) {
        // The assignment is intended: the loop stops at the first due phrase in the text that a
        // readable date follows, passing over earlier ones without a date.
        if ((alert.date = date_after(prepared, match.second))) {
            break;
        }
    }
    // A fallback for wording such as a bare "due", which is not among the due phrases; the date is
    // then looked for right after the trigger.
    if (!alert.date && trigger &&
        mentions(text.substr(trigger->first, trigger->second - trigger->first), due_words)) {
        alert.date = date_after(prepared, trigger->second);
    }
    if (std::optional<amounts::Amount> total = labelled_amount(text, total_labels)) {
        alert.amount = total->text;
    } else {
        std::vector<amounts::Amount> all = amounts::scan(text);
        // Without a labelled total, an amount is used when every amount in the text reads the
        // same. "$20.00" twice gives $20.00; "$20.00" and "$25.00" give none, as nothing tells
        // which is the total.
        bool one_text = !all.empty() && std::all_of(all.begin(), all.end(), [&](const amounts::Amount& a) {
            return a.text == all[0].text;
        });
        if (one_text) {
            alert.amount = all[0].text;
        }
    }
    return alert;
}

bool bill_candidate(std::string_view subject, std::string_view body, bool has_pdf) {
    // Words and amounts are all that is asked here, so the sent time plays no part.
    PreparedText prepared = prepare(subject, body, "");
    if (!mentions(prepared.text, bill_words)) {
        return false;
    }
    // A PDF stands in for an amount in the text, and the scan is skipped when there is one.
    return has_pdf || !amounts::scan(prepared.text).empty();
}

std::optional<MailAlert> from_attachment(std::string_view subject, bool has_pdf) {
    if (!has_pdf) {
        return std::nullopt;
    }
    std::string folded = text::encode(readers::signin::detect::fold(subject));
    // The subject is folded but not prepared, so no footer is cut. "Boleto com desconto" names a
    // bill but is refused as promotion.
    if (!mentions(folded, attachment_bill_words) || is_promotional(folded)) {
        return std::nullopt;
    }
    MailAlert alert;
    alert.level = AlertLevel::attention;
    alert.kind = AlertKind::invoiceDue;
    return alert;
}

// Unlike `prepare`, this folds the entire text with no length limit or footer cut, so the amount
// and due date may stand anywhere in it.
BillReading bill_from_text(std::string_view text, std::string_view sent_at) {
    std::string folded = text::encode(readers::signin::detect::fold(text));
    std::optional<dates::Date> reference = reference_date(sent_at);
    std::string line;
    switch (find_boleto_line(folded, &line)) {
    // Returns an empty reading without trying the labels, which could belong to either of the
    // conflicting bills.
    case BoletoSearch::conflict:
        return {};
    case BoletoSearch::found:
        // A valid line is the sole source: if its amount or factor is zero, that value stays empty
        // and is not filled from the labels.
        return {boleto_amount(line), boleto_due(line, reference)};
    case BoletoSearch::none:
        break;
    }
    return {labelled_bill_amount(folded), labelled_due(folded, reference)};
}

} // namespace corvella::readers::alert
