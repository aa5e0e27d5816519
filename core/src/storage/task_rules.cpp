// The rules a task must pass before it is written, and its JSON columns.

#include "base/json/reader.h"
#include "base/text/unicode.h"
#include "storage/tasks.h"

#include <algorithm>
#include <array>

namespace corvella::storage {

using domain::task::OnReply;
using domain::task::Repeat;
using domain::task::TaskAction;
using domain::task::TaskInput;

namespace {

// Decides whether a task's fields may be stored, and turns its repeat and action into JSON text
// and back. checked_input applies the rules in a fixed order and returns either the first refusal
// or the input with its instants rewritten in the stored form. The smaller checks build on each
// other: an action checks its recipients and subject, then its reply rule. Titles, subjects and
// notes are limited in characters, while ids, zones, locales and bodies are limited in bytes.
std::size_t char_count(std::string_view text) {
    return text::decode(text).size();
}

// Empty text passes, so callers fix the total length before they test the parts.
bool ascii_digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A subject becomes a mail header line, which a CR or LF would end early.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A subject of a mail the task sends: one line of at most 500 characters.
bool valid_subject(std::string_view subject) {
    return char_count(subject) <= 500 && !has_line_break(subject);
}

// The limit covers both lists together: 1 address in `to` with 49 in `cc` passes, with 50 it does
// not.
bool valid_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc) {
    return !to.empty() && to.size() + cc.size() <= 50;
}

constexpr std::size_t kMaxBodyBytes = 65536;
constexpr std::size_t kMaxInstantBytes = 40;

// Text that does not parse and JSON that does not fit T both give nullopt, so the caller cannot
// tell them apart.
template <class T> std::optional<T> read_column(std::string_view text) {
    json::ReadOptions options;
    options.refuse_duplicate_keys = true;
    auto value = json::read_value(text, options);
    if (!value)
        return std::nullopt;
    using domain::task::decode;
    using json::decode;
    // The type_identity argument carries no data. It lets overload resolution pick the decoder for
    // T among those the two using declarations bring in.
    auto record = decode(*value, std::type_identity<T>{});
    if (!record)
        return std::nullopt;
    return std::move(*record);
}

} // namespace

// Rules -------------------------------------------------------------------------------------------

bool tasks::valid_date(std::string_view text) {
    // Tests the form, not the calendar. The size test must come first: it keeps the indexes and
    // substr positions in range.
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && ascii_digits(text.substr(0, 4)) &&
           ascii_digits(text.substr(5, 2)) && ascii_digits(text.substr(8, 2));
}

bool tasks::valid_time(std::string_view text) {
    return text.size() == 5 && text[2] == ':' && ascii_digits(text.substr(0, 2)) &&
           ascii_digits(text.substr(3, 2));
}

bool tasks::valid_repeat(const Repeat& r) {
    static constexpr std::array<std::string_view, 4> frequencies = {"daily", "weekly", "monthly", "yearly"};
    if (std::ranges::find(frequencies, r.frequency) == frequencies.end())
        return false;
    if (r.interval < 1 || r.interval > 365)
        return false;
    // Days run from 0 to 6; the type is unsigned, so the upper bound is enough.
    if (std::ranges::any_of(r.weekdays, [](std::uint8_t day) { return day > 6; }))
        return false;
    if (!r.weekdays.empty() && r.frequency != "weekly")
        return false;
    if (r.month_day && (*r.month_day < 1 || *r.month_day > 31))
        return false;
    if (r.until && !valid_date(*r.until))
        return false;
    if (r.count && (*r.count < 1 || *r.count > 999))
        return false;
    // A series may end by date or by count, or have no end, but not both limits at once.
    return !(r.until && r.count);
}

bool tasks::valid_on_reply(const OnReply& o) {
    if (!valid_recipients(o.to, o.cc) || !valid_subject(o.subject) || o.body.size() > kMaxBodyBytes)
        return false;
    // A forward may go out with no text of its own; the other modes need a body that is not blank.
    return o.mode == domain::task::ReplyMode::forward || !text::trim(o.body).empty();
}

bool tasks::valid_action(const TaskAction& a) {
    if (a.account_id.empty() || !valid_recipients(a.to, a.cc) || !valid_subject(a.subject))
        return false;
    if (text::trim(a.body).empty() || a.body.size() > kMaxBodyBytes || a.locale.size() > 16)
        return false;
    return !a.on_reply || valid_on_reply(*a.on_reply);
}

// Text already in the stored form comes back unchanged. apply_advance relies on this when it
// compares the result with its argument to see whether an instant is normalized.
std::optional<std::string> tasks::stored_instant(std::string_view text) {
    if (text.empty() || text.size() > kMaxInstantBytes)
        return std::nullopt;
    auto instant = domain::recurrence::parse_instant(text);
    if (!instant)
        return std::nullopt;
    std::string stored = domain::recurrence::iso(*instant);
    // An offset can carry 0000-01-01 or 9999-12-31 out of four-digit years, where the text would
    // lose its fixed width and with it the order of text comparison.
    if (stored.size() != 24 || stored[0] < '0' || stored[0] > '9')
        return std::nullopt;
    return stored;
}

// Works on its own copy. The title is trimmed for the test but returned as given, so whoever
// stores it must trim it again.
StorageResult<TaskInput> tasks::checked_input(TaskInput input) {
    if (text::trim(input.id).empty() || input.id.size() > 64)
        return refusal(kInvalidId);
    auto title = text::trim(input.title);
    if (title.empty() || char_count(title) > 300)
        return refusal(kInvalidTitle);
    if (char_count(input.notes) > 5000)
        return refusal(kNotesTooLong);
    // A date may stand alone, but a time needs a date.
    if ((input.due_date && !valid_date(*input.due_date)) ||
        (input.due_time && (!input.due_date || !valid_time(*input.due_time))))
        return refusal(kInvalidDue);
    if (text::trim(input.time_zone).empty() || input.time_zone.size() > 64)
        return refusal(kInvalidZone);
    if (input.remind_at) {
        auto stored = stored_instant(*input.remind_at);
        if (!stored)
            return refusal(kInvalidReminder);
        input.remind_at = std::move(*stored);
    }
    if (input.repeat && (!input.due_date || !valid_repeat(*input.repeat)))
        return refusal(kInvalidRepeat);
    if (input.action) {
        // A missing action time and an unreadable one both leave `stored` empty and end in the
        // same refusal.
        auto stored = input.action_at ? stored_instant(*input.action_at) : std::nullopt;
        if (!input.due_date || !stored || !valid_action(*input.action))
            return refusal(kInvalidAction);
        input.action_at = std::move(*stored);
    }
    // An action time without an action is kept as sent: nothing reads it until a later save brings
    // an action, and that save passes its action time through the rule above.
    return input;
}

// JSON columns ------------------------------------------------------------------------------------

std::string tasks::repeat_json(const Repeat& repeat) {
    return json::to_text(repeat);
}

std::string tasks::action_json(const TaskAction& action) {
    return json::to_text(action);
}

// Decodes without applying valid_repeat again, since the rules are enforced when the task is
// saved.
std::optional<Repeat> tasks::repeat_from_json(std::string_view text) {
    return read_column<Repeat>(text);
}

std::optional<TaskAction> tasks::action_from_json(std::string_view text) {
    return read_column<TaskAction>(text);
}

} // namespace corvella::storage
