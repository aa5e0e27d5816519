// The scanning steps that the mail readers already carry, checked against the cases their callers
// rely on: unsubscribe links, invitation attendees, the lines of a plain text and code keywords.

#include "content/readable/text.h"
#include "message/lists.h"
#include "message/mime.h"
#include "readers/invite.h"
#include "readers/signin/detect.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

// Puts the header lines into a small message and returns its unsubscribe links. The lines passed
// in must end in CRLF, since Content-Type follows directly. A message without a list gives an
// empty vector.
std::vector<std::string> unsubscribe_links(const std::string& header_lines) {
    const std::string raw = "From: Loja <news@loja.com.br>\r\nTo: eu@exemplo.com.br\r\nSubject: Oi\r\n" +
                            header_lines + "Content-Type: text/plain\r\n\r\nOi\r\n";
    auto message = message::read_message(raw);
    // The marker matches no expected result, so a message that fails to parse cannot pass for one
    // without links.
    if (!message)
        return {"<unreadable>"};
    auto list = message::lists::read(*message, "news@loja.com.br");
    return list ? list->unsubscribe : std::vector<std::string>{};
}

TEST(ScanningSteps, UnsubscribeLinks) {
    EXPECT_EQ(
        unsubscribe_links("List-Unsubscribe: <https://loja.com.br/sair?u=1>, <mailto:sair@loja.com.br>\r\n"),
        (std::vector<std::string>{"https://loja.com.br/sair?u=1", "mailto:sair@loja.com.br"}));
    // The header is folded inside the link; the line break and the space after it are dropped,
    // which joins the two halves.
    EXPECT_EQ(unsubscribe_links("List-Unsubscribe: <https://loja.com.br/\r\n sair>\r\n"),
              (std::vector<std::string>{"https://loja.com.br/sair"}));
    // Plain http is left out. The scheme mailto matches in capitals too, and the link keeps its
    // spelling.
    EXPECT_EQ(unsubscribe_links("List-Unsubscribe: <http://loja.com.br/sair>, <MAILTO:Sair@loja.com.br>\r\n"),
              (std::vector<std::string>{"MAILTO:Sair@loja.com.br"}));
    // Five links go in and the first four come out, in header order.
    EXPECT_EQ(
        unsubscribe_links("List-Unsubscribe: <https://a/1>, <https://a/2>, <https://a/3>, <https://a/4>,"
                          " <https://a/5>\r\n"),
        (std::vector<std::string>{"https://a/1", "https://a/2", "https://a/3", "https://a/4"}));
}

TEST(ScanningSteps, InvitationAttendees) {
    // The attendees cover the forms of PARTSTAT: Bia's lower-case status comes out in capitals,
    // Caio has none and gets NEEDS-ACTION, the iCalendar default, and the third has one that is
    // present but empty, which stays empty. The third also lacks a CN, so its name is empty.
    const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
                                 "UID:u1@agenda\r\nDTSTART:20250320T130000Z\r\nDTEND:20250320T140000Z\r\n"
                                 "SUMMARY:Reunião\r\n"
                                 "ORGANIZER;CN=Ana:mailto:ana@x.org\r\n"
                                 "ATTENDEE;CN=Bia;PARTSTAT=accepted:mailto:bia@x.org\r\n"
                                 "ATTENDEE;CN=Caio:MAILTO:caio@x.org\r\n"
                                 "ATTENDEE;PARTSTAT=:mailto:dora@x.org\r\n"
                                 "END:VEVENT\r\nEND:VCALENDAR\r\n";
    auto invite = readers::invite::parse(calendar);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->attendees,
              (std::vector<domain::invite::Attendee>{{"Bia", "bia@x.org", "ACCEPTED"},
                                                     {"Caio", "caio@x.org", "NEEDS-ACTION"},
                                                     {"", "dora@x.org", ""}}));
}

TEST(ScanningSteps, PlainTextLines) {
    auto lines = content::readable::plain_lines("um\r\n\r\ntrês\r\n");
    // The last CRLF ends the third line and opens no fourth. The check is fatal because the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (content::readable::Line{{"um", std::nullopt}}));
    // The middle line is empty: the readable text keeps it as a line without segments.
    EXPECT_TRUE(lines[1].empty() || lines[1] == (content::readable::Line{{"", std::nullopt}}));
    EXPECT_EQ(lines[2], (content::readable::Line{{"três", std::nullopt}}));
    // Empty text has no line at all, not one empty line.
    EXPECT_TRUE(content::readable::plain_lines("").empty());
}

TEST(ScanningSteps, CodeKeywordsAtWordBoundaries) {
    using readers::signin::detect::fold;
    using readers::signin::detect::keyword_hits;
    EXPECT_FALSE(keyword_hits(fold("your code: 123")).empty());
    EXPECT_FALSE(keyword_hits(fold("two codes here")).empty());
    // A plural s may follow the word, but more letters after it, as in codename, or before it, as
    // in barcode, make it another word.
    EXPECT_TRUE(keyword_hits(fold("the codename is")).empty());
    EXPECT_TRUE(keyword_hits(fold("scan the barcode")).empty());
}

} // namespace
} // namespace corvella
