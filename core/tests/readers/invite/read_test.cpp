/*
 * Checks how an invitation is found inside a mail message. Each message is built from raw bytes by
 * GMime and handed to invite::read, which answers with an invitation or nothing. The expected
 * values come from parsing the matching calendar directly or from the fixture's known texts.
 */
#include "readers/invite.h"
#include "support.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace invite = corvella::readers::invite;
using invite_test::fixture;
using invite_test::ScopedTz;

namespace {

// GMime's objects are GObjects, so one deleter taking void* serves the stream, the parser and the
// message.
struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
using MessagePtr = std::unique_ptr<GMimeMessage, Unref>;

MessagePtr parse_message(const std::string& bytes) {
    // A static local is initialised once, on the first call, so GMime is set up before its first
    // use however many tests call this.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
    // Declared before the parser so that it is released after it; the message returned has its own
    // owner and outlives both.
    std::unique_ptr<GMimeStream, Unref> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    std::unique_ptr<GMimeParser, Unref> parser(g_mime_parser_new_with_stream(stream.get()));
    return MessagePtr(g_mime_parser_construct_message(parser.get(), nullptr));
}

} // namespace

TEST(InviteRead, TakesTheFirstCalendarPartThatGivesAnInvitation) {
    ScopedTz tz("UTC");
    // Skipped in order: the calendar inside an attached message, a part that is not UTF-8 and
    // declares no charset, a part without UID. The base64 part with the Exchange event wins.
    const auto message = parse_message(fixture("outlook_invite.eml"));
    ASSERT_NE(message, nullptr);
    const auto found = invite::read(message.get());
    ASSERT_TRUE(found.has_value());
    // Comparing the whole invitation shows that the transport, base64 in a MIME part, changes
    // nothing against reading the calendar file itself.
    EXPECT_EQ(found, invite::parse(fixture("windows_zone.ics")));
    EXPECT_EQ(found->uid, "040000008200E00074C5B7101A82E00800000000");
}

TEST(InviteRead, ConvertsADeclaredCharset) {
    ScopedTz tz("UTC");
    const auto message = parse_message(fixture("latin1_invite.eml"));
    ASSERT_NE(message, nullptr);
    const auto found = invite::read(message.get());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->uid, "latin");
    // The expected text is UTF-8, so the part's bytes must have been converted by the charset it
    // declares.
    EXPECT_EQ(found->summary, "Reunião");
}

TEST(InviteRead, MessagesWithoutAnInvitation) {
    ScopedTz tz("UTC");
    // In order: a complete event, but in a text/plain part, which is not looked at; a
    // text/calendar part whose event has no UID; a message without any body.
    const std::string messages[] = {
        "From: a@example.com\r\nSubject: hi\r\nContent-Type: text/plain\r\n\r\nBEGIN:VCALENDAR\r\n"
        "BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20240101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        "From: a@example.com\r\nSubject: hi\r\nContent-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:no uid\r\nDTSTART:20240101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        "From: a@example.com\r\nSubject: empty\r\n\r\n",
    };
    for (const auto& bytes : messages) {
        const auto message = parse_message(bytes);
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(invite::read(message.get()).has_value()) << bytes;
    }
    // A null message is allowed and gives no invitation.
    EXPECT_FALSE(invite::read(nullptr).has_value());
}
