/*
 * Sorts a message into one of three tabs by keyword lookups, with no state kept between calls. The
 * order of the tests decides: mailing-list mail is settled first and becomes "promotions" or
 * "updates". Other mail becomes "updates" on an alert, an automated-looking sender or a telling
 * subject, and "primary" is what remains. Text is lowered before each lookup because the tables
 * are lower case.
 */
#include "readers/category.h"

#include "base/text/unicode.h"

#include <algorithm>
#include <array>

namespace corvella::readers::category {

namespace {

// Lower case, accents kept: searched as plain substrings, so "sale" also hits inside longer words.
constexpr std::array<std::string_view, 22> promotion_keywords = {
    "oferta",
    "promoção",
    "promocao",
    "desconto",
    "% off",
    "cupom",
    "liquidação",
    "liquidacao",
    "frete grátis",
    "frete gratis",
    "black friday",
    "só hoje",
    "so hoje",
    "imperdível",
    "aproveite",
    "sale",
    "deal",
    "coupon",
    "free shipping",
    "limited time",
    "exclusive offer",
    "últimas unidades",
};

// Searched inside the part before "@" and for list mail only, so "news" also hits "newsletter".
constexpr std::array<std::string_view, 5> promotion_senders = {"promo", "oferta", "marketing", "deals",
                                                               "news"};

constexpr std::array<std::string_view, 14> automated_senders = {
    "noreply",      "no-reply",  "no_reply", "donotreply", "do-not-reply",  "naoresponda", "nao-responda",
    "notification", "notificac", "alert",    "aviso",      "mailer-daemon", "bounce",      "automated",
};

// Tested against the subject alone; a body that mentions an order does not move a personal message
// to "updates".
constexpr std::array<std::string_view, 20> update_subject_words = {
    "pedido",  "fatura",  "recibo",  "pagamento", "comprovante",  "confirmação", "confirmacao",
    "entrega", "enviado", "senha",   "código",    "codigo",       "order",       "receipt",
    "invoice", "payment", "shipped", "delivered", "verification", "password",
};

// Only the start of the body is read: marketing says what it is early.
constexpr std::size_t body_character_limit = 600;

template <typename Table> bool contains_any(std::string_view text, const Table& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

} // namespace

std::string classify(std::string_view sender_address, std::string_view subject, std::string_view body,
                     const std::optional<domain::MailList>& list, bool has_alert) {
    // Without an "@", find gives npos and substr keeps the whole address.
    std::string local_part = text::lower(sender_address.substr(0, sender_address.find('@')));

    // The space keeps a keyword from matching across the end of the subject and the start of the
    // body.
    std::string joined(subject);
    joined.push_back(' ');
    joined += text::prefix(body, body_character_limit);
    std::string lowered = text::lower(joined);

    // List data with neither an id nor an unsubscribe entry does not count as list mail.
    bool list_mail = list && (list->id || !list->unsubscribe.empty());
    if (list_mail) {
        if (contains_any(lowered, promotion_keywords) || contains_any(local_part, promotion_senders)) {
            return "promotions";
        }
        return "updates";
    }
    if (has_alert || contains_any(local_part, automated_senders) ||
        contains_any(text::lower(subject), update_subject_words)) {
        return "updates";
    }
    return "primary";
}

} // namespace corvella::readers::category
