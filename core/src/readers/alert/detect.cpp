// Account alert detection: the ordered rules of readers::alert::detect and their phrase tables.
#include "base/text/unicode.h"
#include "readers/alert.h"

#include <array>
#include <cmath>
#include <limits>

namespace corvella::readers::alert {

namespace {

// All tables are matched on the folded text: lower case, no Portuguese accents.
constexpr std::array<std::string_view, 22> payment_failed_phrases = {
    "payment failed",
    "payment has failed",
    "payment was declined",
    "payment declined",
    "payment was unsuccessful",
    "payment unsuccessful",
    "card was declined",
    "card has been declined",
    "card declined",
    "unable to charge",
    "could not charge",
    "couldn't charge",
    "unable to process your payment",
    "could not process your payment",
    "couldn't process your payment",
    "pagamento recusado",
    "pagamento foi recusado",
    "pagamento nao foi aprovado",
    "falha no pagamento",
    "cartao recusado",
    "cartao foi recusado",
    "nao conseguimos processar o seu pagamento",
};

// Cut stems such as "sera desativad" cover both the masculine and the feminine ending, so this
// rule, unlike the expiry rule, must not demand a word end after a match.
constexpr std::array<std::string_view, 16> suspension_phrases = {
    "will be suspended",    "has been suspended", "was suspended",   "will be deactivated",
    "has been deactivated", "will be paused",     "has been paused", "will be interrupted",
    "sera suspens",         "foi suspens",        "suspensa",        "suspenso",
    "sera desativad",       "foi desativad",      "sera pausad",     "sera interrompid",
};

// A suspension phrase counts only with one of these shortly before it; the phrase alone may speak
// of anything.
constexpr std::array<std::string_view, 18> suspension_objects = {
    "account", "conta", "service", "servico",    "subscription", "assinatura",
    "plan",    "plano", "project", "projeto",    "site",         "domain",
    "dominio", "store", "loja",    "membership", "workspace",    "deployments",
};

constexpr std::array<std::string_view, 20> invoice_phrases = {
    "fatura vence",         "fatura vai vencer", "boleto vence",      "vencimento da fatura",
    "vencimento do boleto", "pagamento vence",   "invoice is due",    "invoice due",
    "payment is due",       "payment due",       "sua fatura chegou", "sua fatura esta disponivel",
    "fatura disponivel",    "fatura fechou",     "boleto disponivel", "seu boleto chegou",
    "valor a pagar",        "total a pagar",     "amount due",        "your invoice is ready",
};

// Shared by amount_pair, percent_sign and usage_phrase, so a word added here widens all three
// rules.
constexpr std::array<std::string_view, 20> usage_nouns = {
    "credit",  "credito", "quota",     "cota",      "storage",   "armazenamento", "limit",
    "limite",  "plan",    "plano",     "usage",     "bandwidth", "requests",      "minutes",
    "minutos", "budget",  "orcamento", "allowance", "franquia",  "included",
};

// Beside an amount pair one of these is enough; around a percent it must come before the number
// and still needs a usage noun after it.
constexpr std::array<std::string_view, 8> usage_verbs = {
    "used", "usou", "utilizou", "consumed", "consumiu", "spent", "gastou", "reached",
};

// These give an urgent alert. An entry such as "exceeded your" does not say what was exceeded,
// which is why usage_phrase also asks for a usage noun nearby.
constexpr std::array<std::string_view, 14> limit_reached_phrases = {
    "reached your limit", "reached the limit",  "limit reached",   "exceeded your",        "have exceeded",
    "has exceeded",       "over your limit",    "out of credits",  "ran out of",           "storage is full",
    "atingiu o limite",   "atingiu seu limite", "limite atingido", "ultrapassou o limite",
};

// Tried only after limit_reached_phrases has found nothing, so a text that fits both tables is
// urgent.
constexpr std::array<std::string_view, 12> near_limit_phrases = {
    "almost full",     "nearly full",         "running out of",
    "running low",     "close to your limit", "approaching your limit",
    "near your limit", "quase cheio",         "quase cheia",
    "esta acabando",   "perto do limite",     "proximo do limite",
};

// These raise no alert themselves; usage_alert uses them to choose where to read the date of an
// alert it has already decided on.
constexpr std::array<std::string_view, 8> reset_phrases = {
    "resets", "reset on", "renews", "will renew", "renova", "renovam", "reinicia", "zera",
};

constexpr std::array<std::string_view, 4> usage_report_words = {
    "usage recap",
    "usage report",
    "resumo de consumo",
    "relatorio de consumo",
};

constexpr std::array<std::string_view, 9> expiry_phrases = {
    "expires",     "will expire",    "is expiring", "expiring",   "expira",
    "vai expirar", "esta expirando", "expirara",    "vai vencer",
};

constexpr std::array<std::string_view, 18> expiry_objects = {
    "domain",           "dominio",      "certificate", "certificado", "ssl",        "card",
    "cartao",           "subscription", "assinatura",  "plan",        "plano",      "trial",
    "periodo de teste", "teste gratis", "license",     "licenca",     "membership", "token",
};

// The words between two amounts that make them "used of limit".
constexpr std::array<std::string_view, 4> amount_pair_links = {"out of", "of", "de", "/"};

// Words after a percent sign that make it a discount rather than a usage share.
constexpr std::array<std::string_view, 4> percent_discount_words = {"de desconto", "desconto", "discount",
                                                                    "cashback"};
// Kept apart from the discount words because it is looked for on both sides of the percent, and
// through mentions_word; those are looked for only after it.
constexpr std::array<std::string_view, 1> off_word = {"off"};
// Compared with the start of the text after the sign, so the trailing space matters: without it
// "do " would also accept "dois" and "of " would accept "offer".
constexpr std::array<std::string_view, 5> percent_of_words = {"of ", "do ", "da ", "dos ", "das "};
constexpr std::array<std::string_view, 6> percent_full_words = {"full", "cheio",     "cheia",
                                                                "used", "utilizado", "usado"};

// Byte reaches of the rules.
constexpr std::size_t phrase_window = 60;      // promotion check around a phrase
constexpr std::size_t amount_before = 160;     // failed amount before the phrase
constexpr std::size_t amount_after = 260;      // failed amount after the phrase
constexpr std::size_t object_reach = 50;       // suspension and expiry objects before the phrase
constexpr std::size_t pair_window = 80;        // usage words around an amount pair
constexpr std::size_t percent_before_off = 12; // "off" around a percent
constexpr std::size_t percent_after_off = 14;
constexpr std::size_t percent_context = 45; // words before and after a percent
constexpr std::size_t report_head = 200;    // promotion check of a usage report

// Percent levels of a measured usage.
constexpr std::uint32_t urgent_percent = 90;
// A measured share below this gives no usage alert at all.
constexpr std::uint32_t attention_percent = 50;
constexpr double max_percent_sign_value = 1000;

// What one usage rule found. amount_pair fills used, limit and percent; percent_sign fills only
// percent; usage_phrase fills only level_hint. When a percent is present it decides the level, so
// the hint matters only without one.
struct UsageFinding {
    std::optional<std::string> used;
    std::optional<std::string> limit;
    std::optional<std::uint32_t> percent;
    std::optional<AlertLevel> level_hint;
};

// A Range holds a start and an end offset, the end not included. The start must lie within the
// text, or substr throws.
std::string_view slice(std::string_view text, Range r) {
    return text.substr(r.first, r.second - r.first);
}

// Looks only at the phrase's surroundings, so promotional wording far away in the same mail does
// not silence a real notice.
bool promotional_around(std::string_view text, Range match) {
    return is_promotional(slice(text, window(text, match, phrase_window, phrase_window)));
}

std::uint32_t rounded_percent(double value) {
    double r = std::round(value); // half away from zero
    // Written as a negation so that NaN ends here too, along with zero and negative values.
    if (!(r > 0)) {
        return 0;
    }
    // Converting a double beyond the range of the target integer is undefined, so large values are
    // capped first.
    if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(r);
}

// Takes neighbouring amounts joined by nothing but a link word: 45 and 50 with "of" between them
// give 90 percent. A pair that fails a test is skipped, and its second amount may still open the
// next pair.
std::optional<UsageFinding> amount_pair(std::string_view text) {
    std::vector<amounts::Amount> found = amounts::scan(text);
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
        const amounts::Amount& used = found[i];
        const amounts::Amount& limit = found[i + 1];
        // Relies on the amounts coming in text order without overlap; otherwise the unsigned
        // length would wrap.
        std::string_view link = text::trim(text.substr(used.end, limit.start - used.end));
        if (std::find(amount_pair_links.begin(), amount_pair_links.end(), link) == amount_pair_links.end()) {
            continue;
        }
        // Guards the division below and drops unlikely pairs: 15 of 10 passes as 150 percent, 25
        // of 10 does not.
        if (!(limit.value > 0) || used.value > 2 * limit.value) {
            continue;
        }
        std::string_view around =
            slice(text, window(text, {used.start, limit.end}, pair_window, pair_window));
        // Two amounts with "de" or "/" between them may mean many things, so the surroundings must
        // also speak of usage.
        if (!(mentions(around, usage_nouns) || mentions(around, usage_verbs)) || is_promotional(around)) {
            continue;
        }
        return UsageFinding{used.text, limit.text, rounded_percent(used.value / limit.value * 100),
                            std::nullopt};
    }
    return std::nullopt;
}

// Goes from one percent sign to the next and returns the first whose number and neighbouring words
// show a share of usage. Every doubt moves on to the next sign instead of ending the search.
std::optional<UsageFinding> percent_sign(std::string_view text) {
    auto is_number_char = [](char c) {
        return (c >= '0' && c <= '9') || c == ',' || c == '.';
    };
    for (std::size_t pct = text.find('%'); pct != std::string_view::npos; pct = text.find('%', pct + 1)) {
        std::size_t run_start = pct;
        while (run_start > 0 && is_number_char(text[run_start - 1])) {
            --run_start;
        }
        // Walking back also collects punctuation that belongs to the sentence: "...85%" leaves
        // "85".
        while (run_start < pct && (text[run_start] == ',' || text[run_start] == '.')) {
            ++run_start;
        }
        std::string_view run = text.substr(run_start, pct - run_start);
        if (run.empty()) {
            continue;
        }
        // A number glued to a letter or a "#", as in "v85%", is part of some code or name. The
        // floor_boundary call is needed because the byte before the run may be the tail of a
        // multi-byte character.
        if (run_start > 0) {
            char32_t previous = text::char_at(text, text::floor_boundary(text, run_start - 1));
            if (previous == '#' || text::is_alphanumeric(previous)) {
                continue;
            }
        }
        std::optional<double> value = amounts::parse_number(run);
        if (!value || *value < 0 || *value > max_percent_sign_value) {
            continue;
        }
        if (mentions_word(
                slice(text, window(text, {run_start, pct + 1}, percent_before_off, percent_after_off)),
                off_word)) {
            continue;
        }
        std::string_view after45 = slice(text, window(text, {pct + 1, pct + 1}, 0, percent_context));
        if (mentions(after45, percent_discount_words)) {
            continue;
        }
        std::string_view after = after45;
        // Skips the space after the sign so that the starts_with tests see the next word. after45
        // stays whole for the searches within it.
        while (!after.empty()) {
            std::size_t length = 0;
            if (!text::is_white_space(text::char_at(after, 0, &length))) {
                break;
            }
            after.remove_prefix(length);
        }
        std::string_view before = slice(text, window(text, {run_start, run_start}, percent_context, 0));
        auto starts_with_any = [&](auto& words) {
            return std::any_of(words.begin(), words.end(),
                               [&](std::string_view w) { return after.starts_with(w); });
        };
        // Three ways to count: "85% of your storage", "storage is 85% full", and a verb before
        // with a noun after, as in "usou 80% de armazenamento", where "de" is not among the
        // percent_of_words.
        bool counts = (starts_with_any(percent_of_words) && mentions(after45, usage_nouns)) ||
                      (starts_with_any(percent_full_words) && mentions(before, usage_nouns)) ||
                      (mentions(before, usage_verbs) && mentions(after45, usage_nouns));
        if (counts) {
            return UsageFinding{std::nullopt, std::nullopt, rounded_percent(*value), std::nullopt};
        }
    }
    return std::nullopt;
}

// Judges each match by its own surroundings and takes the first that names a usage noun and is not
// promotional. The finding carries only a level, since no figure was read.
std::optional<UsageFinding> usage_phrase(const PreparedText& prepared, Phrases phrases, AlertLevel level) {
    std::string_view text = prepared.text;
    for (Range match : find_all(text, phrases)) {
        std::string_view around = slice(text, window(text, match, phrase_window, phrase_window));
        if (mentions(around, usage_nouns) && !is_promotional(around)) {
            return UsageFinding{std::nullopt, std::nullopt, std::nullopt, level};
        }
    }
    return std::nullopt;
}

// Measured figures are tried before phrases, so a number in the text outweighs its wording.
std::optional<MailAlert> usage_alert(const PreparedText& prepared) {
    std::string_view text = prepared.text;
    std::optional<UsageFinding> finding = amount_pair(text);
    if (!finding) {
        finding = percent_sign(text);
    }
    if (!finding) {
        finding = usage_phrase(prepared, limit_reached_phrases, AlertLevel::urgent);
    }
    if (!finding) {
        finding = usage_phrase(prepared, near_limit_phrases, AlertLevel::attention);
    }
    if (!finding) {
        return std::nullopt;
    }
    AlertLevel level = AlertLevel::attention;
    if (finding->percent) {
        if (*finding->percent >= urgent_percent) {
            level = AlertLevel::urgent;
        } else if (*finding->percent >= attention_percent) {
            level = AlertLevel::attention;
        } else {
            // A low share ends the rule here without trying the phrase tables, even if one of them
            // would match; detect then goes on to its later rules.
            return std::nullopt;
        }
    } else {
        level = finding->level_hint.value_or(AlertLevel::attention);
    }
    MailAlert alert;
    alert.kind = AlertKind::usage;
    alert.level = level;
    alert.used = finding->used;
    alert.limit = finding->limit;
    alert.percent = finding->percent;
    for (Range match : find_all(text, reset_phrases)) {
        // The assignment is meant: the loop keeps the date of the first reset phrase that has one
        // after it, and leaves the date empty if none has.
        if ((alert.date = date_after(prepared, match.second))) {
            break;
        }
    }
    return alert;
}

// Handles periodic consumption summaries, which carry a cost but no share of a limit. The cost
// goes into `used` and the level is fixed at attention; without a labelled cost there is no alert.
std::optional<MailAlert> usage_report(const PreparedText& prepared) {
    std::string_view text = prepared.text;
    if (!mentions(text, usage_report_words) ||
        is_promotional(text.substr(0, text::floor_boundary(text, report_head)))) {
        return std::nullopt;
    }
    std::optional<amounts::Amount> cost = labelled_amount(text, usage_cost_labels);
    if (!cost) {
        return std::nullopt;
    }
    MailAlert alert;
    alert.kind = AlertKind::usage;
    alert.level = AlertLevel::attention;
    alert.used = cost->text;
    return alert;
}

// Shared by detect and confirmed_bill, so both hand invoice_due a phrase chosen in the same way.
std::optional<Range> first_invoice_phrase(std::string_view text) {
    for (Range match : find_all(text, invoice_phrases)) {
        if (!promotional_around(text, match)) {
            return match;
        }
    }
    return std::nullopt;
}

} // namespace

// The order of the rules is their priority, and the first that succeeds decides. A mail saying
// that a payment failed and that the account will be suspended is therefore reported as a failed
// payment. Within a rule, a rejected match only moves on to the next match.
std::optional<MailAlert> detect(std::string_view subject, std::string_view body, std::string_view sent_at) {
    // All match offsets below refer to prepared.text, so they must not be applied to the subject
    // or body.
    PreparedText prepared = prepare(subject, body, sent_at);
    std::string_view text = prepared.text;

    for (Range match : find_all(text, payment_failed_phrases)) {
        if (promotional_around(text, match)) {
            continue;
        }
        MailAlert alert;
        alert.level = AlertLevel::urgent;
        alert.kind = AlertKind::paymentFailed;
        std::vector<amounts::Amount> near =
            amounts::scan(slice(text, window(text, match, amount_before, amount_after)));
        // The amount is optional: the alert is returned even when none is found near the phrase.
        if (!near.empty()) {
            alert.amount = near.front().text;
        }
        return alert;
    }

    for (Range match : find_all(text, suspension_phrases)) {
        if (promotional_around(text, match)) {
            continue;
        }
        // The object is looked for before the phrase, not after it, so "your account has been
        // suspended" passes.
        if (!mentions(slice(text, window(text, match, object_reach, 0)), suspension_objects)) {
            continue;
        }
        MailAlert alert;
        alert.level = AlertLevel::urgent;
        alert.kind = AlertKind::suspension;
        alert.date = date_after(prepared, match.second);
        return alert;
    }

    // Final once a phrase is found: the usage and expiry rules are not tried, so a bill that also
    // quotes consumption stays a bill.
    if (std::optional<Range> match = first_invoice_phrase(text)) {
        return invoice_due(prepared, match);
    }

    if (std::optional<MailAlert> usage = usage_alert(prepared)) {
        return usage;
    }
    if (std::optional<MailAlert> report = usage_report(prepared)) {
        return report;
    }

    for (Range match : find_all(text, expiry_phrases)) {
        if (promotional_around(text, match)) {
            continue;
        }
        // Refuses a match that is only the start of a longer word, such as "expira" within
        // "expirado".
        if (match.second < text.size() && text::is_alphanumeric(text::char_at(text, match.second))) {
            continue;
        }
        // The empty range at match.first keeps the phrase itself out of the search, leaving just
        // the text before it.
        if (!mentions(slice(text, window(text, {match.first, match.first}, object_reach, 0)),
                      expiry_objects)) {
            continue;
        }
        MailAlert alert;
        alert.level = AlertLevel::attention;
        alert.kind = AlertKind::expiring;
        alert.date = date_after(prepared, match.second);
        return alert;
    }
    return std::nullopt;
}

// For mail the caller already holds to be a bill: no other rule is run and an alert is always
// returned. The phrase may be missing, in which case invoice_due receives an empty match.
MailAlert confirmed_bill(std::string_view subject, std::string_view body, std::string_view sent_at) {
    PreparedText prepared = prepare(subject, body, sent_at);
    return invoice_due(prepared, first_invoice_phrase(prepared.text));
}

} // namespace corvella::readers::alert
