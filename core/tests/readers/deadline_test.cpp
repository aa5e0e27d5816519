/*
 * Checks how a request in a mail is turned into a deadline: the day asked for, an optional time,
 * and the sentence it came from. A table of Portuguese and English sentences runs with the zone
 * pinned, since words like "tomorrow" depend on the local day on which the message was sent.
 * Further tests cover how the excerpt is cut and shortened, how the zone changes the day, and the
 * JSON form of the result.
 */
#include "pinned_zone.h"
#include "readers/deadline.h"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace deadline_test {
namespace {

using namespace corvella::readers::deadline;

// Wednesday 12 March 2025, 12:00 in São Paulo (UTC-3, no daylight saving in 2025).
constexpr const char* wednesday = "2025-03-12T15:00:00Z";
// Saturday noon in São Paulo, used to show that the end of the week then means the following
// Friday.
constexpr const char* saturday = "2025-03-15T15:00:00Z";

// No date means that no deadline may be found at all; the expected time is then not looked at.
struct DeadlineCase {
    const char* body;
    const char* sent_at;
    std::optional<std::string> date;
    std::optional<std::string> time;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
    *os << '"' << c.body << '"';
}

// The zone is a member, so it is pinned before the test body runs, for each case anew. Tests
// written with plain TEST under the same suite name do not use this class and must pin their own
// zone.
class DeadlineDetect : public testing::TestWithParam<DeadlineCase> {
protected:
    PinnedZone zone_{"America/Sao_Paulo"};
};

TEST_P(DeadlineDetect, ReadsTheAskedDay) {
    const DeadlineCase& c = GetParam();
    std::optional<MailDeadline> found = detect("Assunto", c.body, c.sent_at);
    // Stops the test when only one side has a date, because the lines below dereference both. On a
    // mismatch the message shows what was found.
    ASSERT_EQ(found.has_value(), c.date.has_value()) << (found ? found->date + " " + found->excerpt : "none");
    if (found) {
        EXPECT_EQ(found->date, *c.date);
        EXPECT_EQ(found->time, c.time);
    }
}

// A weekday always lies ahead: on Wednesday the 12th "sexta" is the 14th, but "quarta" is the
// 19th, not the same day. A day number already past moves to the next month, so "dia 5" gives 5
// April. The sender's own promise ("vou", "vamos") is no request, even after "por favor"; "devou"
// shows that such words must match whole. Quoted lines are skipped. An incomplete time such as
// "15:3" is dropped while the date stays, and an unreadable sent time leaves nothing to count
// from.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeadlineDetect,
    testing::Values(
        DeadlineCase{"Pode me mandar o contrato até sexta?", wednesday, "2025-03-14", std::nullopt},
        DeadlineCase{"Please send the report by tomorrow 3pm.", wednesday, "2025-03-13", "15:00"},
        DeadlineCase{"Please send the report by tomorrow at 15h30.", wednesday, "2025-03-13", "15:30"},
        DeadlineCase{"Please send the report by tomorrow at 15:3", wednesday, "2025-03-13", std::nullopt},
        DeadlineCase{"Please send it by tomorrow 9 am", wednesday, "2025-03-13", "09:00"},
        DeadlineCase{"Por favor envie ate amanha as 14 horas", wednesday, "2025-03-13", "14:00"},
        DeadlineCase{"Consegue enviar ate sexta feira 10h?", wednesday, "2025-03-14", "10:00"},
        DeadlineCase{"Vou te mandar ate sexta.", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"Por favor, vamos enviar ate sexta.", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"Por favor, o devedor devou enviar ate sexta.", wednesday, "2025-03-14", std::nullopt},
        DeadlineCase{"Estarei fora ate sexta.", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"> pode enviar ate sexta?", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"Pode revisar ate o fim do mes?", wednesday, "2025-03-31", std::nullopt},
        DeadlineCase{"Pode revisar ate o fim da semana?", wednesday, "2025-03-14", std::nullopt},
        DeadlineCase{"Pode revisar ate o fim da semana?", saturday, "2025-03-21", std::nullopt},
        DeadlineCase{"Preciso disso ate quarta", wednesday, "2025-03-19", std::nullopt},
        DeadlineCase{"Can you reply until today?", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"Can you reply by today?", wednesday, "2025-03-12", std::nullopt},
        DeadlineCase{"O prazo de entrega e dia 20", wednesday, "2025-03-20", std::nullopt},
        DeadlineCase{"O prazo de entrega e dia 5", wednesday, "2025-04-05", std::nullopt},
        DeadlineCase{"Pode enviar ate dia 15/04?", wednesday, "2025-04-15", std::nullopt},
        DeadlineCase{"Please send it by 5 people", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"please send it by 20 march", wednesday, "2025-03-20", std::nullopt},
        // A date read from a number spans two words after it, so a time in the second of them is
        // part of the date and not read as a time; one word later it is.
        DeadlineCase{"please send it by 20 march 3pm", wednesday, "2025-03-20", std::nullopt},
        DeadlineCase{"please send it by 20 march at 3pm", wednesday, "2025-03-20", "15:00"},
        DeadlineCase{"please send it by 15/03", wednesday, "2025-03-15", std::nullopt},
        DeadlineCase{"Please confirm by 30/07", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"Please reply no later than friday.", wednesday, "2025-03-14", std::nullopt},
        DeadlineCase{"Pode enviar no maximo amanha?", wednesday, "2025-03-13", std::nullopt},
        DeadlineCase{"Let me know by monday.", wednesday, "2025-03-17", std::nullopt},
        DeadlineCase{"Please send it by eod", wednesday, "2025-03-12", std::nullopt},
        DeadlineCase{"Thanks for the update by the way", wednesday, std::nullopt, std::nullopt},
        DeadlineCase{"Please send it by tomorrow", "12 March 2025", std::nullopt, std::nullopt}));

TEST(DeadlineDetect, ExcerptIsTheSentenceAsWritten) {
    PinnedZone zone("America/Sao_Paulo");
    auto found = detect("Contrato", "Obrigado.   Pode me mandar o contrato\n", wednesday);
    EXPECT_FALSE(found); // the line feed ends the sentence before the marker
    // Runs of spaces shrink to one and the neighbouring sentences are left out, while capitals and
    // accents stay as the sender typed them.
    found = detect("Contrato", "Obrigado.  Pode  me mandar o contrato até sexta?  Abraço", wednesday);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->excerpt, "Pode me mandar o contrato até sexta?");
}

// The special letter stands only in the subject, yet it changes how the body's excerpt is taken:
// the result is lower case and has lost its accent.
TEST(DeadlineDetect, ExcerptComesFromTheFoldedTextWhenFoldingChangedItsLength) {
    PinnedZone zone("America/Sao_Paulo");
    // U+0130 lower-cases to two characters, so positions only hold in the folded text.
    auto found = detect("\u0130stanbul", "Pode enviar ATÉ sexta?", wednesday);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->excerpt, "pode enviar ate sexta?");
}

TEST(DeadlineDetect, LongSentenceIsShortenedTo160Characters) {
    PinnedZone zone("America/Sao_Paulo");
    std::string body = "Pode enviar ate sexta " + std::string(200, 'x') + "?";
    auto found = detect("", body, wednesday);
    ASSERT_TRUE(found);
    // The opening words up to the x's take 22 characters, 137 x's bring the text to 159, and the
    // ellipsis is the 160th. The mark therefore counts towards the limit, as one character
    // although it takes three bytes in UTF-8.
    EXPECT_EQ(found->excerpt, "Pode enviar ate sexta " + std::string(159 - 22, 'x') + "\u2026");
}

TEST(DeadlineDetect, MessageDayIsTakenInTheLocalZone) {
    // 02:00 UTC on Thursday 13 March is still Wednesday evening in São Paulo.
    constexpr const char* late = "2025-03-13T02:00:00Z";
    const char* body = "Pode enviar ate amanha?";
    {
        PinnedZone zone("America/Sao_Paulo");
        // In São Paulo the message was sent at 23:00 on the 12th, so "amanha" is the 13th. In
        // Tokyo the same instant is 11:00 on the 13th, which makes it the 14th.
        ASSERT_TRUE(detect("", body, late));
        EXPECT_EQ(detect("", body, late)->date, "2025-03-13");
    }
    {
        PinnedZone zone("Asia/Tokyo");
        ASSERT_TRUE(detect("", body, late));
        EXPECT_EQ(detect("", body, late)->date, "2025-03-14");
    }
    {
        PinnedZone zone("UTC");
        EXPECT_EQ(detect("", body, late)->date, "2025-03-14");
    }
    // An offset in the sent time is honoured before the zone is applied.
    EXPECT_EQ(detect("", body, "2025-03-12T23:30:00-03:00", date::locate_zone("UTC"))->date, "2025-03-14");
    // 23:30 at -03:00 is 02:30 UTC on the 13th, so tomorrow is the 14th. A null zone is accepted
    // and must give the same day as UTC; reading the written date without its offset would give
    // the 13th.
    EXPECT_EQ(detect("", body, "2025-03-12T23:30:00-03:00", nullptr)->date, "2025-03-14");
}

} // namespace
} // namespace deadline_test

namespace deadline_test {
namespace {

// The dumped text is compared, so key order counts. It is date, time, excerpt, which is neither
// alphabetical, as a plain nlohmann::json object would sort it, nor the field order of
// MailDeadline. A missing time stays as a null key, and a missing deadline becomes a bare null.
TEST(DeadlineJson, KeysInOrderAndNullWhenAbsent) {
    EXPECT_EQ(to_json(MailDeadline{"2025-03-14", "Até sexta?", std::nullopt}).dump(),
              R"({"date":"2025-03-14","time":null,"excerpt":"Até sexta?"})");
    EXPECT_EQ(to_json(MailDeadline{"2025-03-13", "By tomorrow 3pm.", "15:00"}).dump(),
              R"({"date":"2025-03-13","time":"15:00","excerpt":"By tomorrow 3pm."})");
    EXPECT_EQ(to_json(std::nullopt).dump(), "null");
}

} // namespace
} // namespace deadline_test
