#pragma once

#include "readers/alert/amounts.h"
#include "readers/alert/dates.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Readers of account alerts and bills in incoming mail: failed payments, suspensions, invoices that
// fall due, quotas nearly used up, things that expire. Every reader works on one prepared text
// (folded to lower case without Portuguese accents, footer cut away) and asks fixed Portuguese and
// English phrase questions of it. Pure functions: no storage, no network, no clock but the
// message's own sent time.
namespace corvella::readers::alert {

// ---- Text preparation and phrase matching ----

struct PreparedText {
    std::string text;                          // folded, footer cut away
    std::optional<dates::Date> reference_date; // the day the message was sent
    bool portuguese = false;                   // whether day-first numeric dates are read
};

using Range = std::pair<std::size_t, std::size_t>; // byte offsets [start, end) of a prepared text
using Phrases = std::span<const std::string_view>;

// Subject, a line feed and the first 4000 characters of the body, folded and cut at the footer.
// `sent_at` is the stored ISO-8601 sent time; the empty text gives no reference date.
PreparedText prepare(std::string_view subject, std::string_view body, std::string_view sent_at);

// Every occurrence of every phrase (each phrase searched without overlap), sorted by start then end.
std::vector<Range> find_all(std::string_view text, Phrases phrases);
bool mentions(std::string_view text, Phrases phrases);
// An occurrence that ends the text or is followed by a character that is not a letter or digit.
bool mentions_word(std::string_view text, Phrases phrases);
// The bytes around a match, both bounds clamped and moved back to character boundaries.
Range window(std::string_view text, Range match, std::size_t before, std::size_t after);

// Words that make a range of text an advertisement rather than an account notice.
extern const std::span<const std::string_view> promotion_words;
bool is_promotional(std::string_view range);

// The ISO-8601 day of a stored sent time, checked against the calendar.
std::optional<dates::Date> reference_date(std::string_view sent_at);

// `dates::due_date` of the 70 bytes that follow `position`.
std::optional<std::string> date_after(const PreparedText& prepared, std::size_t position);

// ---- Amounts ----

// The amount written right after the first label (in list order) that is followed by one.
std::optional<amounts::Amount> labelled_amount(std::string_view text, Phrases labels);

extern const std::span<const std::string_view> total_labels;
extern const std::span<const std::string_view> usage_cost_labels;

struct AmountOption {
    std::string amount;  // Amount.text
    std::string context; // the words around it

    bool operator==(const AmountOption&) const = default;
};

// The message's distinct amounts with their surrounding words, at most twelve.
std::vector<AmountOption> amount_options(std::string_view subject, std::string_view body,
                                         std::string_view sent_at);

// ---- Account and bill alerts ----

enum class AlertLevel { urgent, attention };
enum class AlertKind { usage, paymentFailed, suspension, expiring, invoiceDue };

std::string_view to_text(AlertLevel level);
std::string_view to_text(AlertKind kind);

struct MailAlert {
    std::optional<std::string> used;
    std::optional<std::string> limit;
    std::optional<std::string> date; // YYYY-MM-DD
    std::optional<std::string> amount;
    std::optional<std::uint32_t> percent;
    AlertLevel level = AlertLevel::attention;
    AlertKind kind = AlertKind::invoiceDue;

    bool operator==(const MailAlert&) const = default;
};

// The alert as message views carry it under "alert": every key written, absent values as null.
nlohmann::ordered_json to_json(const MailAlert& alert);

struct BillReading {
    std::optional<std::string> amount;
    std::optional<std::string> due; // YYYY-MM-DD

    bool operator==(const BillReading&) const = default;
};

// The one alert of an incoming message, by rules tried in a fixed order: payment failed,
// suspension, invoice due, usage, usage report, expiring.
std::optional<MailAlert> detect(std::string_view subject, std::string_view body, std::string_view sent_at);

// The invoice alert of a message that the hosted AI confirmed as a bill.
MailAlert confirmed_bill(std::string_view subject, std::string_view body, std::string_view sent_at);

// Whether a message is worth asking the hosted AI about as a bill.
bool bill_candidate(std::string_view subject, std::string_view body, bool has_pdf);

// The bare invoice alert of a message whose PDF attachment looks like a bill.
std::optional<MailAlert> from_attachment(std::string_view subject, bool has_pdf);

// Amount and due date of a bill's text: the payable line of a Brazilian boleto, else labels.
BillReading bill_from_text(std::string_view text, std::string_view sent_at);

// The invoice alert of a prepared text, optionally with the phrase that triggered it.
MailAlert invoice_due(const PreparedText& prepared, std::optional<Range> trigger);

// Whether the 47 digits form a well-formed boleto payable line (FEBRABAN layout).
bool valid_boleto_line(std::string_view digits);

} // namespace corvella::readers::alert
