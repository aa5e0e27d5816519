// Gmail ids in both forms, the inbox tab, internal messages, Message-ID matching and the
// correlation check.
#include "gmail/ids.h"

#include <gtest/gtest.h>

namespace corvella::gmail {
namespace {

Message with(std::vector<std::string> labels, std::vector<Header> headers = {}) {
    Message m;
    m.id = "1";
    m.label_ids = std::move(labels);
    m.payload.headers = std::move(headers);
    return m;
}

// local_id turns Gmail's hexadecimal ids into decimal ones and remote_id goes back. An empty
// expected string in either table means the input must be refused.
TEST(GmailIds, LocalAndRemote) {
    // Leading zeros are accepted, but only up to 16 digits: the last entry of the second row has
    // 17 and fails although its value is 1. Zero itself is no valid id.
    const std::pair<const char*, const char*> local[] = {
        {"00ff", "255"}, {"FF", "255"}, {"ff", "255"}, {"ffffffffffffffff", "18446744073709551615"},
        {"0", ""},       {"000", ""},   {"", ""},      {"00000000000000001", ""},
        {"+1", ""},      {"-1", ""},    {"g", ""},
    };
    for (const auto& [in, out] : local) {
        // The "?" fallback turns an unexpected failure into an ordinary mismatch that prints the
        // input.
        auto got = local_id(in);
        if (*out)
            EXPECT_EQ(got.value_or("?"), out) << in;
        else
            EXPECT_EQ(got.error(), "gmail_invalid_response") << in;
    }
    // A plus sign is accepted in this direction only: +123 is 7 * 16 + 11, hence 7b. The last
    // entry is 2^64, one more than fits.
    const std::pair<const char*, const char*> remote[] = {
        {"+123", "7b"}, {"18446744073709551615", "ffffffffffffffff"},
        {"0", ""},      {"", ""},
        {"+", ""},      {"12a", ""},
        {" 12", ""},    {"18446744073709551616", ""},
    };
    for (const auto& [in, out] : remote) {
        auto got = remote_id(in);
        if (*out)
            EXPECT_EQ(got.value_or("?"), out) << in;
        else
            EXPECT_EQ(got.error(), "message_moved") << in;
    }
}

TEST(GmailIds, CategoryAndInternal) {
    EXPECT_EQ(category(with({})), "primary");
    // Promotions win even when another category is listed first. The updates, social and forums
    // tabs share "updates", and label names are matched by exact case.
    EXPECT_EQ(category(with({"CATEGORY_UPDATES", "CATEGORY_PROMOTIONS"})), "promotions");
    EXPECT_EQ(category(with({"CATEGORY_SOCIAL"})), "updates");
    EXPECT_EQ(category(with({"CATEGORY_FORUMS"})), "updates");
    EXPECT_EQ(category(with({"category_promotions"})), "primary");

    EXPECT_TRUE(internal(with({"INBOX", "DRAFT"})));
    // The header name is matched in any case and its value is trimmed, but the value's own case
    // counts, as the next check shows.
    EXPECT_TRUE(internal(with({}, {{"x-corvella-STATE", "  snoozes \t"}})));
    EXPECT_FALSE(internal(with({}, {{"X-Corvella-State", "Snoozes"}})));
    EXPECT_FALSE(internal(with({"draft"})));
}

TEST(GmailIds, MessageIdMatching) {
    // Repeated angle brackets and blanks are stripped from the header's side only, so the id
    // searched for must come bare.
    const auto m = with({}, {{"Subject", "<a@b>"}, {"X-Google-Original-Message-ID", " <<a@b>> "}});
    EXPECT_TRUE(matches_message_id(m, "a@b"));
    EXPECT_FALSE(matches_message_id(m, "<a@b>"));
    EXPECT_FALSE(matches_message_id(m, "A@b"));
    EXPECT_TRUE(matches_message_id(with({}, {{"message-id", "<x@y>"}}), "x@y"));
}

TEST(GmailIds, Correlation) {
    EXPECT_FALSE(valid_correlation(""));
    // With the 25 characters of "X-Corvella-Message-ID: <" and ">" around it, 973 makes a line of
    // 998, the most RFC 5322 allows before the CRLF.
    EXPECT_TRUE(valid_correlation(std::string(973, 'a')));
    EXPECT_FALSE(valid_correlation(std::string(974, 'a')));
    EXPECT_TRUE(valid_correlation("aZ9+-./=@_"));
    for (const char* bad : {"a b", "a\"b", "<a", "a>", "a\xc3\xa9"})
        EXPECT_FALSE(valid_correlation(bad)) << bad;
}

} // namespace
} // namespace corvella::gmail
