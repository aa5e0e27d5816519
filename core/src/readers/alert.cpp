/*
 * Turns a mail's subject and body into one folded text and answers phrase, date and amount
 * questions about it. `prepare` comes first: it folds, cuts the footer, then derives the language
 * flag and reference date that `date_after` hands to the date reader. Phrase matching rests on
 * `find_all`, whose byte offsets feed `window`, `date_after` and `labelled_amount`.
 * `amount_options` chains these steps for the AI question, and the last functions write a finished
 * alert as JSON. Nothing is kept between calls; offsets hold only for the text they were found in.
 */
#include "readers/alert.h"

#include "base/text/unicode.h"
#include "readers/signin/detect.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace corvella::readers::alert {

namespace {

// Only this much of the body is read: enough for any notice, and it bounds the work per message.
constexpr std::size_t body_character_limit = 4000;

// Footer markers at or after this byte cut the text; earlier ones are part of the message itself
// (a subject that says "unsubscribe", a short notice that starts with "©").
constexpr std::size_t footer_earliest_cut = 201;

// Compared byte for byte with folded text, so an entry needs lower case and no accents or it
// cannot match. Word ends are not checked here, which lets the stem "descadastr" match longer
// words.
constexpr std::array<std::string_view, 9> footer_markers = {
    "\u00a9",
    "all rights reserved",
    "todos os direitos reservados",
    "unsubscribe",
    "cancelar inscricao",
    "descadastr",
    "manage your notifications",
    "gerenciar notificacoes",
    "esta mensagem foi enviada para",
};

// Short words that only a Portuguese text ends a word with; they decide whether 05/03 is read.
constexpr std::array<std::string_view, 12> portuguese_words = {
    "voce", "sua", "seu", "para", "nao", "que", "uma", "em", "ola", "vencimento", "boleto", "fatura",
};

// Matched through `mentions_word`, so the end of a word counts: "20% off" matches "off", while
// "office" does not because a letter follows.
constexpr std::array<std::string_view, 12> promotion_word_list = {
    "off",   "desconto", "discount", "cupom", "coupon",   "promocao",
    "promo", "oferta",   "offer",    "sale",  "cashback", "black friday",
};

// The order is a ranking, because `labelled_amount` tries one label over the whole text before the
// next. In "subtotal: $5.00 amount due: $6.00" the entry "amount due" wins with $6.00, although
// "total:" matches earlier in the text.
constexpr std::array<std::string_view, 18> total_label_list = {
    "total da sua fatura",
    "total desta fatura",
    "total da fatura",
    "valor total da fatura",
    "valor da fatura",
    "total a pagar",
    "valor a pagar",
    "valor do documento",
    "valor cobrado",
    "total amount due",
    "amount due",
    "total due",
    "new balance",
    "valor total:",
    "valor:",
    "total:",
    "amount:",
    "balance due",
};

// "total usage cost" needs its own entry: after a match of "total usage" the word "cost" would
// stand before the amount, and `labelled_amount` skips just white space and colons.
constexpr std::array<std::string_view, 6> usage_cost_label_list = {
    "monthly usage", "month-to-date usage", "total usage cost",
    "total usage",   "consumo acumulado",   "custo total",
};

// How far after a phrase a date may be written.
constexpr std::size_t date_reach = 70;

// How far after a label its amount may start, and how many options the AI question lists.
constexpr std::size_t label_amount_reach = 80;
// Counts distinct amounts; repeats do not use up a place.
constexpr std::size_t max_amount_options = 12;
// Both context widths are bytes of folded text, so accented or other multi-byte characters shorten
// the visible context.
constexpr std::size_t option_context_before = 70;
constexpr std::size_t option_context_after = 30;

// A space is held back until a visible character follows, which drops white space at both ends and
// joins runs: "  a \n b " becomes "a b".
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        char32_t c = text::char_at(text, pos, &length);
        if (text::is_white_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        out.append(text.substr(pos, length));
    }
    return out;
}

} // namespace

// The header declares these spans `extern`, which gives the constants external linkage. They only
// view the arrays above, whose static storage keeps them valid for the whole run.
const std::span<const std::string_view> promotion_words = promotion_word_list;
const std::span<const std::string_view> total_labels = total_label_list;
const std::span<const std::string_view> usage_cost_labels = usage_cost_label_list;

// The order of steps matters: folding comes before the phrase search, and the footer is cut before
// the language is judged, so words in the footer have no say in how dates are read.
PreparedText prepare(std::string_view subject, std::string_view body, std::string_view sent_at) {
    std::string joined(subject);
    joined.push_back('\n');
    joined += text::prefix(body, body_character_limit);

    std::u32string folded = readers::signin::detect::fold(joined);
    // The typographic apostrophe becomes the plain one, so a phrase written with ' matches either
    // form.
    std::replace(folded.begin(), folded.end(), U'\u2019', U'\'');

    PreparedText prepared;
    prepared.text = text::encode(folded);
    // Matches arrive sorted by position, so the first one at or past the limit is the earliest
    // allowed cut. A marker at byte 40 is passed over and the loop goes on to the next.
    for (Range marker : find_all(prepared.text, footer_markers)) {
        if (marker.first >= footer_earliest_cut) {
            prepared.text.resize(marker.first);
            break;
        }
    }
    prepared.portuguese = mentions_word(prepared.text, portuguese_words);
    prepared.reference_date = reference_date(sent_at);
    return prepared;
}

std::optional<dates::Date> reference_date(std::string_view sent_at) {
    return dates::iso_date(sent_at);
}

// Overlaps between different phrases are kept: "total amount due" yields a match for itself and
// one for "amount due" if both are listed.
std::vector<Range> find_all(std::string_view text, Phrases phrases) {
    std::vector<Range> out;
    for (std::string_view phrase : phrases) {
        // An empty phrase is found everywhere and would advance the search by zero bytes, so the
        // loop below would not end.
        if (phrase.empty()) {
            continue;
        }
        for (std::size_t at = text.find(phrase); at != std::string_view::npos;
             at = text.find(phrase, at + phrase.size())) {
            out.emplace_back(at, at + phrase.size());
        }
    }
    // `prepare` and `invoice_due` stop at the first usable match and rely on this order being that
    // of the text, not of the phrase list.
    std::sort(out.begin(), out.end());
    return out;
}

// Plain substring test that stops at the first hit; use `mentions_word` where a longer word must
// not count.
bool mentions(std::string_view text, Phrases phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return !phrase.empty() && text.find(phrase) != std::string_view::npos;
    });
}

bool mentions_word(std::string_view text, Phrases phrases) {
    for (Range match : find_all(text, phrases)) {
        // The size test has to come first, as a match at the very end has no following character
        // to read. "sale!" counts for "sale", "sales" does not.
        if (match.second >= text.size() || !text::is_alphanumeric(text::char_at(text, match.second))) {
            return true;
        }
    }
    return false;
}

Range window(std::string_view text, Range match, std::size_t before, std::size_t after) {
    // The offsets are unsigned, so a plain subtraction would wrap: a match at byte 30 with 70
    // bytes before it starts at 0.
    std::size_t left = match.first >= before ? match.first - before : 0;
    std::size_t right = match.second + after;
    return {text::floor_boundary(text, left), text::floor_boundary(text, right)};
}

bool is_promotional(std::string_view range) {
    return mentions_word(range, promotion_words);
}

std::optional<std::string> date_after(const PreparedText& prepared, std::size_t position) {
    std::string_view text = prepared.text;
    std::size_t start = text::floor_boundary(text, position);
    // The slice ends on a character boundary, and a date that runs past the reach is seen cut off.
    std::size_t end = text::floor_boundary(text, position + date_reach);
    return dates::due_date(text.substr(start, end - start), prepared.reference_date, prepared.portuguese);
}

std::optional<amounts::Amount> labelled_amount(std::string_view text, Phrases labels) {
    for (std::string_view label : labels) {
        // Each label is searched alone; passing the full list to `find_all` would give text order
        // and lose the ranking.
        std::array<std::string_view, 1> one = {label};
        for (Range match : find_all(text, one)) {
            std::size_t from = match.second;
            for (std::size_t length = 0; from < text.size(); from += length) {
                char32_t c = text::char_at(text, from, &length);
                // Steps over white space, line feeds included, and colons, so "total due : $20"
                // and an amount on the next line are both reached.
                if (!text::is_white_space(c) && c != ':') {
                    break;
                }
            }
            std::size_t to = text::floor_boundary(text, from + label_amount_reach);
            std::vector<amounts::Amount> found = amounts::scan(text.substr(from, to - from));
            // The amount must start right where the skipping stopped. "total due on friday: $20"
            // is refused because "on" comes first, and the label's next occurrence is tried.
            if (!found.empty() && found.front().start == 0) {
                amounts::Amount amount = found.front();
                // `scan` saw a slice, so its offsets are moved back to positions in the full text.
                amount.start += from;
                amount.end += from;
                return amount;
            }
        }
    }
    return std::nullopt;
}

std::vector<AmountOption> amount_options(std::string_view subject, std::string_view body,
                                         std::string_view sent_at) {
    PreparedText prepared = prepare(subject, body, sent_at);
    std::string_view text = prepared.text;
    std::vector<AmountOption> options;
    for (const amounts::Amount& amount : amounts::scan(text)) {
        if (options.size() == max_amount_options) {
            break;
        }
        // Compares the displayed text, not the value: "r$20" and "r$ 20" are one option, "$20" and
        // "$20.00" are two. The first occurrence supplies the context.
        bool seen = std::any_of(options.begin(), options.end(),
                                [&](const AmountOption& o) { return o.amount == amount.text; });
        if (seen) {
            continue;
        }
        Range around = window(text, {amount.start, amount.end}, option_context_before, option_context_after);
        options.push_back(
            {amount.text, collapse_white_space(text.substr(around.first, around.second - around.first))});
    }
    return options;
}

std::string_view to_text(AlertLevel level) {
    return level == AlertLevel::urgent ? "urgent" : "attention";
}

std::string_view to_text(AlertKind kind) {
    // Without a default label, compilers that check switches over enums can report an enumerator
    // that has no case. The return below covers values outside the enumeration.
    switch (kind) {
    case AlertKind::usage:
        return "usage";
    case AlertKind::paymentFailed:
        return "paymentFailed";
    case AlertKind::suspension:
        return "suspension";
    case AlertKind::expiring:
        return "expiring";
    case AlertKind::invoiceDue:
        return "invoiceDue";
    }
    return "usage";
}

nlohmann::ordered_json to_json(const MailAlert& alert) {
    // Both branches are wrapped in the JSON type because a conditional expression needs one common
    // type.
    auto text_or_null = [](const std::optional<std::string>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    // The ordered type writes keys in insertion order, so moving the assignments below changes the
    // output.
    nlohmann::ordered_json out;
    out["level"] = to_text(alert.level);
    out["kind"] = to_text(alert.kind);
    out["used"] = text_or_null(alert.used);
    out["limit"] = text_or_null(alert.limit);
    out["percent"] = alert.percent ? nlohmann::ordered_json(*alert.percent) : nlohmann::ordered_json(nullptr);
    out["date"] = text_or_null(alert.date);
    out["amount"] = text_or_null(alert.amount);
    return out;
}

} // namespace corvella::readers::alert
