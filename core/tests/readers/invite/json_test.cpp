/*
 * Checks the JSON form of an invitation in both directions. Most invitations come from calendar
 * fixtures through invite::parse and go to to_text, whose output is compared as one whole string,
 * so a change in key order or escaping fails. The round trip feeds that text to from_text and
 * writes the result again. The last test gives from_text broken documents and compares the exact
 * error messages.
 */
#include "domain/invite_json.h"
#include "readers/invite.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>

namespace invite = corvella::readers::invite;
using corvella::domain::invite::Invite;
using invite_test::fixture;
using invite_test::ScopedTz;

TEST(InviteJson, WritesEveryKeyInOrder) {
    ScopedTz tz("UTC");
    const auto parsed = invite::parse(fixture("tzid_request.ics"));
    ASSERT_TRUE(parsed.has_value());
    const std::string expected =
        R"({"method":"REQUEST","uid":"evt-2024-q1,review@example.com","sequence":3,)"
        R"("summary":"Revisão trimestral, Q1; equipe \\ produto","start":"2024-03-15T13:00:00Z",)"
        R"("end":"2024-03-15T14:00:00Z","allDay":false,"timeZone":"America/Sao_Paulo",)"
        R"("location":"Sala 3 – Av. Paulista, 1000",)"
        R"("description":"Pauta:\n1. Números\n2. Próximos passos\nEntre pela chamada em https://meet.google.com/abc-defg-hij.",)"
        R"("conference":"https://meet.google.com/abc-defg-hij",)"
        R"("organizer":{"name":"Souza, Ana","address":"ana@example.com"},)"
        R"("attendees":[{"name":"Bruno","address":"bruno@example.com","status":"ACCEPTED"},)"
        R"({"name":"","address":"carla@example.com","status":"NEEDS-ACTION"},)"
        R"({"name":"Dora","address":"dora@example.com","status":""}],"recurring":true,)"
        R"("lines":{"dtstart":"DTSTART;TZID=America/Sao_Paulo:20240315T100000",)"
        R"("dtend":"DTEND;TZID=/America/Sao_Paulo:20240315T110000",)"
        R"("organizer":"ORGANIZER;CN=\"Souza, Ana\":mailto:ana@example.com","recurrenceId":null}})";
    EXPECT_EQ(corvella::domain::invite::json::to_text(*parsed), expected);
}

TEST(InviteJson, AbsentValuesAreWrittenAsNull) {
    // Fields left unset show their defaults in the output: sequence 0, an empty summary, recurring
    // false and an empty attendees array. Only the optional ones become null, and their keys are
    // still written.
    Invite minimal;
    minimal.method = "PUBLISH";
    minimal.uid = "u";
    minimal.start = "2024-12-31";
    minimal.all_day = true;
    minimal.lines.dtstart = "DTSTART;VALUE=DATE:20241231";
    EXPECT_EQ(
        corvella::domain::invite::json::to_text(minimal),
        R"({"method":"PUBLISH","uid":"u","sequence":0,"summary":"","start":"2024-12-31","end":null,)"
        R"("allDay":true,"timeZone":null,"location":null,"description":null,"conference":null,)"
        R"("organizer":null,"attendees":[],"recurring":false,)"
        R"("lines":{"dtstart":"DTSTART;VALUE=DATE:20241231","dtend":null,"organizer":null,"recurrenceId":null}})");
}

TEST(InviteJson, RoundTripIsByteExact) {
    ScopedTz tz("America/Sao_Paulo");
    for (const char* name :
         {"tzid_request.ics", "windows_zone.ics", "floating.ics", "all_day.ics", "lone_cr.ics"}) {
        // A failed ASSERT leaves the whole test, not just this turn of the loop, so the
        // dereferences below run only on a value.
        const auto parsed = invite::parse(fixture(name));
        ASSERT_TRUE(parsed.has_value()) << name;
        const std::string text = corvella::domain::invite::json::to_text(*parsed);
        const auto back = corvella::domain::invite::json::from_text(text);
        ASSERT_TRUE(back.has_value()) << name << ": " << back.error();
        EXPECT_EQ(*back, *parsed) << name;
        // Comparing the text again catches differences that the equality of two invitations might
        // not see.
        EXPECT_EQ(corvella::domain::invite::json::to_text(*back), text) << name;
    }
}

TEST(InviteJson, ReaderRefusesWhatItCannotTrust) {
    // Several documents lack more than the key they are about, so the message also fixes which
    // fault is reported first: {"uid":"u"} has no sequence either, yet the answer names method.
    // 4294967296 is 2^32, one more than an unsigned 32-bit sequence can hold. The allDay case has
    // no "end" and gets past it, so a missing end is accepted while one of the wrong type is not.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "JSON inválido"},
        {"[]", "convite não é um objeto"},
        {R"({"uid":"u"})", "chave ausente: method"},
        {R"({"method":"X","uid":"u","sequence":-1})", "tipo inválido: sequence"},
        {R"({"method":"X","uid":"u","sequence":4294967296})", "tipo inválido: sequence"},
        {R"({"method":"X","uid":"u","sequence":1,"summary":"","start":"s","end":5})", "tipo inválido: end"},
        {R"({"method":"X","uid":"u","sequence":1,"summary":"","start":"s","allDay":"no"})",
         "tipo inválido: allDay"},
        {R"({"method":"X","uid":"u","sequence":1,"summary":"","start":"s","allDay":true,"organizer":"a",)"
         R"("attendees":[],"recurring":false,"lines":{"dtstart":"d"}})",
         "tipo inválido: organizer"},
        {R"({"method":"X","uid":"u","sequence":1,"summary":"","start":"s","allDay":true,)"
         R"("attendees":[{"name":"n","address":"a"}],"recurring":false,"lines":{"dtstart":"d"}})",
         "chave ausente: status"},
        {R"({"method":"X","uid":"u","sequence":1,"summary":"","start":"s","allDay":true,)"
         R"("attendees":[],"recurring":false})",
         "chave ausente: lines"},
    };
    for (const auto& [text, error] : cases) {
        const auto result = corvella::domain::invite::json::from_text(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}
