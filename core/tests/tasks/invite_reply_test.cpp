/*
 * Checks the calendar reply built from an invitation, and the mail texts that go with it. The
 * tests start from one sample invitation, change the part they are about and pass it to reply()
 * with an address, a name, an answer word and a fixed instant. The resulting text is judged in two
 * ways: split into raw lines for octets and line ends, and read back through libical for its
 * meaning. The subject and sentence for the mail are compared as plain strings.
 */
#include "base/text/unicode.h"
#include "support.h"
#include "tasks/invite_reply.h"

#include <libical/ical.h>

namespace corvella::tasks::invite {
namespace {

using testing::at;

// The entries under lines are whole content lines with name and parameters, because the reply
// carries them back as written. The first test repeats these values, so both change together.
domain::invite::Invite invitation() {
    domain::invite::Invite invite;
    invite.method = "REQUEST";
    invite.uid = "evt-42@agenda.example";
    invite.sequence = 3;
    invite.summary = "Revisão do orçamento";
    invite.lines.dtstart = "DTSTART;TZID=America/Sao_Paulo:20260310T140000";
    invite.lines.dtend = "DTEND;TZID=America/Sao_Paulo:20260310T150000";
    invite.lines.organizer = "ORGANIZER;CN=Bia Lima:mailto:bia@cliente.example";
    return invite;
}

// The REPLY as libical reads it; the test fails when libical reports any error in it.
struct Parsed {
    // EXPECT records a failure without stopping, so either pointer can still be null afterwards;
    // the first test therefore asserts event before it uses the accessors.
    explicit Parsed(const std::string& text) : calendar(icalparser_parse_string(text.c_str())) {
        EXPECT_NE(calendar, nullptr);
        if (calendar) {
            EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << text;
            event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
        }
    }
    // The event and its properties belong to the calendar, so this one call frees them as well.
    ~Parsed() {
        if (calendar)
            icalcomponent_free(calendar);
    }
    icalproperty* attendee() const { return icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); }
    std::string cn() const {
        auto* p = icalproperty_get_first_parameter(attendee(), ICAL_CN_PARAMETER);
        return p ? icalparameter_get_cn(p) : "";
    }
    icalparameter_partstat partstat() const {
        auto* p = icalproperty_get_first_parameter(attendee(), ICAL_PARTSTAT_PARAMETER);
        return p ? icalparameter_get_partstat(p) : ICAL_PARTSTAT_NONE;
    }

    icalcomponent* calendar = nullptr;
    icalcomponent* event = nullptr;
};

// Splits at CR LF and leaves folded pieces apart, so a folded property gives several entries.
// After the loop, from stands just past the last CR LF: for "A\r\nB\r\n" that is 6, the size of
// the text. Anything after the last CR LF would be missing from the result and fails the check.
std::vector<std::string> physical_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    EXPECT_EQ(from, text.size()) << "the text ends with CR LF";
    return lines;
}

TEST(InviteReply, EachAnswerIsAReplyLibicalReadsWithItsStatus) {
    const std::vector<std::pair<std::string, icalparameter_partstat>> answers = {
        {"accept", ICAL_PARTSTAT_ACCEPTED},
        {"decline", ICAL_PARTSTAT_DECLINED},
        {"maybe", ICAL_PARTSTAT_TENTATIVE}};
    for (const auto& [answer, status] : answers) {
        auto text = reply(invitation(), "eu@example.com", "Eu Mesmo", answer, at("2026-03-02T09:00:00Z"));
        ASSERT_TRUE(text) << answer;
        Parsed parsed(*text);
        ASSERT_NE(parsed.event, nullptr);
        EXPECT_EQ(icalcomponent_get_method(parsed.calendar), ICAL_METHOD_REPLY);
        EXPECT_EQ(parsed.partstat(), status) << answer;
        EXPECT_STREQ(icalproperty_get_attendee(parsed.attendee()), "mailto:eu@example.com");
        EXPECT_EQ(parsed.cn(), "Eu Mesmo");
        EXPECT_STREQ(icalcomponent_get_uid(parsed.event), "evt-42@agenda.example");
        EXPECT_EQ(icalcomponent_get_sequence(parsed.event), 3);
        EXPECT_STREQ(icalcomponent_get_summary(parsed.event), "Revisão do orçamento");
        // The invitation's own lines go back unchanged, and the stamp is the given instant.
        auto lines = physical_lines(*text);
        // The indexes below depend on the order of the physical lines: a property or a fold added
        // ahead of DTSTAMP shifts them.
        EXPECT_EQ(lines.size(), 15u);
        EXPECT_EQ(lines[7], "DTSTAMP:20260302T090000Z");
        EXPECT_EQ(lines[8], "DTSTART;TZID=America/Sao_Paulo:20260310T140000");
        EXPECT_EQ(lines[10], "ORGANIZER;CN=Bia Lima:mailto:bia@cliente.example");
    }
}

TEST(InviteReply, NothingForAnUnknownAnswerOrWithoutOrganizer) {
    // Answer words match by exact case, so "Accept" gives nothing although "accept" is an answer.
    // Without an organizer line there is no reply even for a valid word.
    EXPECT_EQ(reply(invitation(), "eu@example.com", "Eu", "Accept", at("2026-03-02T09:00:00Z")),
              std::nullopt);
    EXPECT_EQ(answer_texts("Eu", "sim"), std::nullopt);
    auto without = invitation();
    without.lines.organizer.reset();
    EXPECT_EQ(reply(without, "eu@example.com", "Eu", "accept", at("2026-03-02T09:00:00Z")), std::nullopt);
}

TEST(InviteReply, OptionalLinesFollowTheInvitation) {
    auto invite = invitation();
    invite.lines.dtend.reset();
    invite.lines.recurrence_id = "RECURRENCE-ID;TZID=America/Sao_Paulo:20260317T140000";
    auto text = reply(invite, "eu@example.com", "Eu", "maybe", at("2026-03-02T09:00:00Z"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("DTEND"), std::string::npos);
    // The CR LF on both sides shows a line of its own, unfolded and complete.
    EXPECT_NE(text->find("\r\nRECURRENCE-ID;TZID=America/Sao_Paulo:20260317T140000\r\n"), std::string::npos);
    // Building the object is the check: its constructor expects a calendar without errors.
    Parsed parsed(*text);
}

TEST(InviteReply, LongLinesFoldWithoutSplittingACharacter) {
    auto invite = invitation();
    // "SUMMARY:" and 66 letters fill 74 octets: the two-octet "é" would pass 75 and moves whole.
    invite.summary = std::string(66, 'a') + "é" + std::string(100, 'b') + "ção";
    auto text = reply(invite, "eu@example.com", "Eu", "accept", at("2026-03-02T09:00:00Z"));
    ASSERT_TRUE(text);
    auto lines = physical_lines(*text);
    auto summary =
        std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("SUMMARY:"); });
    ASSERT_NE(summary, lines.end());
    EXPECT_EQ(*summary, "SUMMARY:" + std::string(66, 'a'));
    // The iterator points into lines, so summary[1] is the next physical line: the space that
    // marks a fold, then both octets of "é".
    EXPECT_TRUE(summary[1].starts_with(" é"));
    for (const auto& line : lines)
        EXPECT_LE(line.size(), 75u) << line;
    Parsed parsed(*text);
    EXPECT_EQ(icalcomponent_get_summary(parsed.event), invite.summary);
}

// A summary may hold line breaks and separators, a display name quotes and control characters:
// the REPLY stays well formed and the subject a single line a mail may carry.
TEST(InviteReply, SummaryAndNameCannotBreakTheReplyOrTheSubject) {
    auto invite = invitation();
    invite.summary = "Planejamento;\ntrimestral, 2º\r\nsemestre \\ fim";
    auto text = reply(invite, "eu@example.com", "Ana \"Bia\"\x01\r\n Souza\x7f", "accept",
                      at("2026-03-02T09:00:00Z"));
    ASSERT_TRUE(text);
    // Separators and the backslash get a backslash in front. LF and CR LF both become the two
    // characters \n, so one break in the input stays one break.
    EXPECT_NE(text->find("SUMMARY:Planejamento\\;\\ntrimestral\\, 2º\\nsemestre \\\\ fim\r\n"),
              std::string::npos);
    // Quotes, CR, LF and the other two control characters drop out of the name; the space after
    // the line break stays.
    EXPECT_NE(text->find(";CN=\"Ana Bia Souza\":mailto:eu@example.com\r\n"), std::string::npos);
    Parsed parsed(*text);
    EXPECT_EQ(parsed.cn(), "Ana Bia Souza");
    EXPECT_STREQ(icalcomponent_get_summary(parsed.event), "Planejamento;\ntrimestral, 2º\nsemestre \\ fim");

    auto texts = answer_texts("Ana \"Bia\"", "accept");
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->sentence, "Ana \"Bia\" aceitou o convite.");
    // The subject takes no calendar escapes: each line break becomes one space, CR LF included,
    // and the backslash stays single.
    EXPECT_EQ(reply_subject(texts->label, invite.summary),
              "Aceito: Planejamento; trimestral, 2º semestre \\ fim");
    std::string long_summary;
    for (int i = 0; i < 600; ++i)
        long_summary += "ç";
    auto subject = reply_subject("Talvez", long_summary);
    // The limit counts characters, not octets: the 600 letters are 1200 octets in UTF-8. "Talvez:
    // " uses 8 of the 500, leaving 492 for what follows.
    EXPECT_EQ(corvella::text::decode(subject).size(), 500u);
    EXPECT_TRUE(subject.starts_with("Talvez: ç"));
}

TEST(InviteReply, AnswerTextsOfEachWord) {
    EXPECT_EQ(answer_texts("Eu", "accept"), (AnswerTexts{"Aceito", "Eu aceitou o convite."}));
    EXPECT_EQ(answer_texts("Eu", "decline"), (AnswerTexts{"Recusado", "Eu recusou o convite."}));
    EXPECT_EQ(answer_texts("Eu", "maybe"), (AnswerTexts{"Talvez", "Eu respondeu talvez ao convite."}));
}

} // namespace
} // namespace corvella::tasks::invite
