/*
 * Converts an invitation to JSON and back. On the way out, to_text dumps the ordered object that
 * write builds; on the way in, from_text parses the text and hands the value to read, which fills
 * a fresh Invite through the typed field helpers. Those helpers report a bad key by throwing
 * Failure, and read turns it into an error result. The key names in write and read have to stay
 * equal, or stored invitations stop loading.
 */
#include "domain/invite_json.h"

#include <limits>

namespace corvella::domain::invite::json {

namespace {

using domain::invite::Attendee;
using domain::invite::Invite;
using domain::invite::InviteLines;
using domain::invite::Person;
using nlohmann::json;
using nlohmann::ordered_json;

// Keeps absent and empty apart: nullopt becomes null, while a present empty string stays "".
// optional_text_field makes the same distinction when reading.
ordered_json optional_text(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json person(const Person& p) {
    ordered_json out = ordered_json::object();
    out["name"] = p.name;
    out["address"] = p.address;
    return out;
}

// A failed read names the key path that did not fit.
struct Failure {
    // Becomes the error text that read returns, for example "chave ausente: uid" when that key is
    // missing.
    std::string what;
};

// A null value counts as present here, so {"uid": null} passes this lookup and then fails the type
// test in text_field with "tipo inválido: uid". The result refers into the given object and is
// valid only as long as that object lives unchanged.
const json& field(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw Failure{std::string("chave ausente: ") + key};
    return *it;
}

std::string text_field(const json& object, const char* key) {
    const json& value = field(object, key);
    // The type is tested before get because a mismatched get would throw the library's own
    // exception, which the handler in read does not catch.
    if (!value.is_string())
        throw Failure{std::string("tipo inválido: ") + key};
    return value.get<std::string>();
}

// Missing and null both give nullopt, but a value of another type still fails: {"location": 5} is
// an error, not an absent location.
std::optional<std::string> optional_text_field(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw Failure{std::string("tipo inválido: ") + key};
    return it->get<std::string>();
}

bool bool_field(const json& object, const char* key) {
    const json& value = field(object, key);
    if (!value.is_boolean())
        throw Failure{std::string("tipo inválido: ") + key};
    return value.get<bool>();
}

const json& object_field(const json& object, const char* key) {
    const json& value = field(object, key);
    if (!value.is_object())
        throw Failure{std::string("tipo inválido: ") + key};
    return value;
}

// Braced initialisation evaluates from left to right, so when both keys are missing the error
// names "name".
Person read_person(const json& object) {
    return Person{text_field(object, "name"), text_field(object, "address")};
}

} // namespace

// ordered_json keeps insertion order, so the order of these assignments is the key order of the
// stored text; moving a line changes the output. Optional values are written as null instead of
// being skipped.
ordered_json write(const Invite& invite) {
    ordered_json out = ordered_json::object();
    out["method"] = invite.method;
    out["uid"] = invite.uid;
    out["sequence"] = invite.sequence;
    out["summary"] = invite.summary;
    out["start"] = invite.start;
    out["end"] = optional_text(invite.end);
    out["allDay"] = invite.all_day;
    out["timeZone"] = optional_text(invite.time_zone);
    out["location"] = optional_text(invite.location);
    out["description"] = optional_text(invite.description);
    out["conference"] = optional_text(invite.conference);
    out["organizer"] = invite.organizer ? person(*invite.organizer) : ordered_json(nullptr);
    ordered_json attendees = ordered_json::array();
    for (const Attendee& a : invite.attendees) {
        ordered_json entry = ordered_json::object();
        entry["name"] = a.name;
        entry["address"] = a.address;
        entry["status"] = a.status;
        attendees.push_back(std::move(entry));
    }
    out["attendees"] = std::move(attendees);
    out["recurring"] = invite.recurring;
    ordered_json lines = ordered_json::object();
    lines["dtstart"] = invite.lines.dtstart;
    lines["dtend"] = optional_text(invite.lines.dtend);
    lines["organizer"] = optional_text(invite.lines.organizer);
    lines["recurrenceId"] = optional_text(invite.lines.recurrence_id);
    out["lines"] = std::move(lines);
    return out;
}

// Indent -1 gives a single line, and the false leaves non-ASCII letters unescaped. The replace
// handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw; such text
// therefore comes back from from_text altered.
std::string to_text(const Invite& invite) {
    return write(invite).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Fails on the first key that does not fit, in the order of the reads below, and the partly filled
// invite is then dropped. Unknown keys are ignored.
std::expected<Invite, std::string> read(const json& value) {
    try {
        if (!value.is_object())
            throw Failure{"convite não é um objeto"};
        Invite invite;
        invite.method = text_field(value, "method");
        invite.uid = text_field(value, "uid");
        const json& sequence = field(value, "sequence");
        // The range is checked in 64 bits before narrowing: 4294967295 is accepted, 4294967296 is
        // refused instead of wrapping to 0. The parser marks non-negative integers as unsigned, so
        // -1 and 2.0 fail the first test. A value built in code from a signed int fails it too,
        // even when positive.
        if (!sequence.is_number_unsigned() ||
            sequence.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            throw Failure{"tipo inválido: sequence"};
        invite.sequence = static_cast<std::uint32_t>(sequence.get<std::uint64_t>());
        invite.summary = text_field(value, "summary");
        invite.start = text_field(value, "start");
        invite.end = optional_text_field(value, "end");
        invite.all_day = bool_field(value, "allDay");
        invite.time_zone = optional_text_field(value, "timeZone");
        invite.location = optional_text_field(value, "location");
        invite.description = optional_text_field(value, "description");
        invite.conference = optional_text_field(value, "conference");
        // Three cases: missing or null leaves the organizer empty, an object is read as a person,
        // and anything else is an error. Once it is an object, both name and address are required.
        if (const auto it = value.find("organizer"); it != value.end() && !it->is_null()) {
            if (!it->is_object())
                throw Failure{"tipo inválido: organizer"};
            invite.organizer = read_person(*it);
        }
        // Unlike the organizer, this key is required even when nobody is invited; an empty array
        // then gives an empty list, while null is refused.
        const json& attendees = field(value, "attendees");
        if (!attendees.is_array())
            throw Failure{"tipo inválido: attendees"};
        for (const json& entry : attendees) {
            if (!entry.is_object())
                throw Failure{"tipo inválido: attendees"};
            invite.attendees.push_back(Attendee{text_field(entry, "name"), text_field(entry, "address"),
                                                text_field(entry, "status")});
        }
        invite.recurring = bool_field(value, "recurring");
        // The raw lines are a required object of their own, in which dtstart alone is mandatory.
        const json& lines = object_field(value, "lines");
        invite.lines.dtstart = text_field(lines, "dtstart");
        invite.lines.dtend = optional_text_field(lines, "dtend");
        invite.lines.organizer = optional_text_field(lines, "organizer");
        invite.lines.recurrence_id = optional_text_field(lines, "recurrenceId");
        return invite;
    } catch (const Failure& failure) {
        return std::unexpected(failure.what);
    }
}

std::expected<Invite, std::string> from_text(std::string_view text) {
    // With exceptions switched off, malformed or empty text yields a discarded value instead of a
    // throw, so it has to be tested before read, which would otherwise report it as not being an
    // object.
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::unexpected("JSON inválido");
    return read(value);
}

} // namespace corvella::domain::invite::json
