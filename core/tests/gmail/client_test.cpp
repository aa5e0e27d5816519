// The request pipeline against the Gmail fake on a fake quota clock: repeats and deferrals, status
// codes, "retry-after" forms, bodies and caps, listing pages, the message-level operations, the
// sent-copy lookup and the raw send with its outcome table.
#include "gmail/fake.h"
#include "gmail/send.h"

#include <fmt/core.h>

namespace corvella::gmail {
namespace {

using namespace std::chrono_literals;
using testing::GmailFake;
using Json = nlohmann::json;

// Recorded query pairs are arrays of [name, value].
Json pairs(const QueryPairs& list) {
    // Starts from an explicit array so that an empty list compares as [] and not as null. Unlike
    // an object, the array keeps order and repeated names, such as the three metadataHeaders in
    // FindSent.
    Json out = Json::array();
    for (const auto& [name, value] : list)
        out.push_back(Json::array({name, value}));
    return out;
}

class GmailClient : public GmailFake {
protected:
    Outcome<Profile> profile() { return run(client().profile()); }
    std::size_t count(std::string_view path) {
        std::size_t n = 0;
        for (const auto& r : gmail_requests())
            n += r["path"] == path;
        return n;
    }
};

TEST_F(GmailClient, ReadRepeatedThreeTimesWithGrowingDeferrals) {
    peer_.script({{route("GET", "profile"), {{"status", 503}}}});
    const auto t0 = time_->now;
    EXPECT_EQ(profile().error(), "gmail_unavailable");
    EXPECT_EQ(count("profile"), 3u);
    // Deferrals of 1, 2 and 4 seconds add up: the waits end at 0+1=1 and 1+2=3, and the last
    // failure moves the quota to 3+4=7.
    EXPECT_EQ(time_->sleeps, (std::vector<Quota::Instant>{t0 + 1s, t0 + 3s}));
    EXPECT_EQ(quota_->next(), t0 + 7s); // the 4-second deferral holds back the next request
}

TEST_F(GmailClient, RetryAfterDecidesTheRepeat) {
    peer_.script({{route("GET", "profile"), {{"status", 429}, {"headers", {{"Retry-After", "31"}}}}}});
    const auto t0 = time_->now;
    // A wait of 31 seconds is not sat out inside the call: the error returns after one request and
    // the quota carries the wait.
    EXPECT_EQ(profile().error(), "gmail_rate_limited");
    EXPECT_EQ(count("profile"), 1u);
    EXPECT_EQ(quota_->next(), t0 + 31s);

    peer_.clear_requests();
    // The first entry is used up after one answer, then the second takes over. A stated wait of 0
    // still allows a repeat.
    peer_.script({{route("GET", "profile"),
                   {{{"status", 503}, {"times", 1}, {"headers", {{"Retry-After", "0"}}}},
                    {{"json", {{"emailAddress", "me@example.org"}, {"historyId", "5"}}}}}}});
    ASSERT_TRUE(profile());
    EXPECT_EQ(count("profile"), 2u);

    // Absurd waits never overflow and are bounded by an hour.
    for (const char* huge : {"18446744073709551615", "Fri, 31 Dec 9999 23:59:59 GMT"}) {
        peer_.clear_requests();
        // The first value is 2^64-1 seconds, the second a date, so the one-hour bound is checked
        // for both forms. The bound is measured from the present fake time, because the clock may
        // have moved on from t0.
        peer_.script({{route("GET", "profile"), {{"status", 429}, {"headers", {{"Retry-After", huge}}}}}});
        EXPECT_EQ(profile().error(), "gmail_rate_limited");
        EXPECT_EQ(count("profile"), 1u) << huge;
        EXPECT_EQ(quota_->next(), time_->now + 1h) << huge;
    }
}

TEST_F(GmailClient, WritesAreNeverRepeated) {
    peer_.script({{route("POST", "messages/7/modify"), {{"status", 429}}}});
    const auto t0 = time_->now;
    EXPECT_EQ(run(client().mark_read("7")).error(), "gmail_rate_limited");
    EXPECT_EQ(count("messages/7/modify"), 1u);
    // The refusal still moves the quota, so requests that follow wait although this one is not
    // sent again.
    EXPECT_GE(quota_->next(), t0 + 1s);
}

TEST_F(GmailClient, StatusCodes) {
    // `attempts` tells repeatable errors from final ones: 3 for a failure taken as passing, 1 for
    // the rest. A null body sends no body, a string goes out as raw text and anything else as
    // JSON.
    struct Case {
        int status;
        Json body;
        const char* code;
        std::size_t attempts;
    };
    // The 403 rows show that the reason in the body decides. Text that is not JSON falls back to
    // gmail_forbidden, and in the row with two reasons the rate limit wins although it is listed
    // second, which also makes the request repeatable.
    const Case cases[] = {
        {401, nullptr, "session_expired", 1},
        {404, nullptr, "gmail_not_found", 1},
        {400, nullptr, "gmail_request_rejected", 1},
        {403, "not json", "gmail_forbidden", 1},
        {403, {{"error", {{"errors", {{{"reason", "insufficientPermissions"}}}}}}}, "scope_denied", 1},
        {403, {{"error", {{"errors", {{{"reason", "serviceDisabled"}}}}}}}, "gmail_api_disabled", 1},
        {403,
         {{"error",
           {{"errors", {{{"reason", "accessNotConfigured"}}, {{"reason", "userRateLimitExceeded"}}}}}}},
         "gmail_rate_limited",
         3},
        {502, nullptr, "gmail_unavailable", 3},
    };
    for (const auto& c : cases) {
        peer_.clear_requests();
        Json answer = {{"status", c.status}};
        if (c.body.is_string())
            answer["body"] = c.body;
        else if (!c.body.is_null())
            answer["json"] = c.body;
        peer_.script({{route("GET", "profile"), answer}});
        EXPECT_EQ(profile().error(), c.code) << c.status;
        EXPECT_EQ(count("profile"), c.attempts) << c.status;
    }
    peer_.clear_requests();
    peer_.script({{route("GET", "profile"), {{"redirect", peer_.url() + "/elsewhere"}}}});
    EXPECT_EQ(profile().error(), "gmail_request_rejected");
    EXPECT_EQ(peer_.requests().size(), 1u); // the redirect is not followed
}

TEST_F(GmailClient, RetryDelayForms) {
    const auto now = wall_ + 800ms; // 90.2 s before the date below
    const auto date = [](const char* text) {
        return std::optional<std::string_view>(text);
    };
    // The second argument is the fallback in seconds, returned when the header is absent or
    // unreadable.
    EXPECT_EQ(client::retry_delay(std::nullopt, 4, now), 4u);
    EXPECT_EQ(client::retry_delay(date(" +12 "), 4, now), 12u);
    // 2^64-1 still fits and comes back whole, since the one-hour bound is not applied here; one
    // more overflows and gives the fallback 4.
    EXPECT_EQ(client::retry_delay(date("18446744073709551615"), 4, now), 18446744073709551615ull);
    EXPECT_EQ(client::retry_delay(date("18446744073709551616"), 4, now), 4u);
    for (const char* bad : {"", "+", "-", "-3", "1.5", "soon"})
        EXPECT_EQ(client::retry_delay(date(bad), 4, now), 4u) << bad;
    // The same instant in the three date forms of HTTP. From 00:00:00.8 to 00:01:31 is 90.2
    // seconds, rounded up to 91 so that the wait does not end early.
    EXPECT_EQ(client::retry_delay(date("Sat, 01 Mar 2025 00:01:31 GMT"), 4, now), 91u);
    EXPECT_EQ(client::retry_delay(date("Saturday, 01-Mar-25 00:01:31 GMT"), 4, now), 91u);
    EXPECT_EQ(client::retry_delay(date("Sat Mar  1 00:01:31 2025"), 4, now), 91u);
    // A date already past means no wait, unlike an unreadable one, which gives the fallback.
    EXPECT_EQ(client::retry_delay(date("Fri, 28 Feb 2025 23:00:00 GMT"), 4, now), 0u);
}

TEST_F(GmailClient, BodiesAndLengths) {
    peer_.script({{"*", {{"status", 204}, {"body", ""}}}});
    auto c = client();
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH"})
        ASSERT_TRUE(run(c.request_empty(method, "labels/x"))) << method;
    ASSERT_TRUE(run(c.request_empty("GET", "labels/x")));
    ASSERT_TRUE(run(c.request_empty("POST", "labels", Json{{"name", "é"}})));
    const auto sent = gmail_requests();
    // The indexes below follow the order of the calls: 0 to 3 are the writes without a body, 4 is
    // the GET and 5 the POST with JSON.
    ASSERT_EQ(sent.size(), 6u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        std::optional<std::string> length, type, authorization;
        for (const auto& h : sent[i]["headers"]) {
            if (h[0] == "Content-Length")
                length = h[1];
            if (h[0] == "Content-Type")
                type = h[1];
            if (h[0] == "Authorization")
                authorization = h[1];
        }
        EXPECT_EQ(authorization, "Bearer at-1");
        // A write without a body has to state its length as 0, while the GET states none.
        if (i < 4) {
            EXPECT_EQ(length, "0") << sent[i]["method"];
        }
        if (i == 4) {
            EXPECT_FALSE(length) << "GET";
        }
        if (i == 5) {
            EXPECT_EQ(type, "application/json");
            EXPECT_EQ(sent[i]["json"], (Json{{"name", "é"}}));
        }
        EXPECT_EQ(sent[i]["body"], i == 5 ? sent[i]["body"] : Json(""));
    }
    // The byte 0xff is not valid UTF-8, so the value cannot be serialised to JSON; the client
    // turns that into an error code instead of letting an exception out.
    EXPECT_EQ(run(c.request_empty("POST", "labels", Json("\xff"))).error(), "gmail_invalid_response");
}

TEST_F(GmailClient, AnswerCapsAndTimeOut) {
    const Json profile_json = {{"emailAddress", "me@example.org"}, {"historyId", "5"}};
    // The cap is inclusive: json_cap passes and one more fails. The error code speaks of an
    // attachment even though a profile was asked for.
    peer_.script({{route("GET", "profile"), {{"json", profile_json}, {"size", json_cap}}}});
    EXPECT_TRUE(profile());
    peer_.script({{route("GET", "profile"), {{"json", profile_json}, {"size", json_cap + 1}}}});
    EXPECT_EQ(profile().error(), "attachment_too_large");

    peer_.clear_requests();
    network_.limits.http = 300ms;
    peer_.script({{route("GET", "profile"), {{"json", profile_json}, {"delay", 2}}}});
    EXPECT_EQ(profile().error(), "network_failed");
    peer_.script({{route("GET", "profile"), {{"drop", true}}}});
    EXPECT_EQ(profile().error(), "network_failed");
    EXPECT_EQ(count("profile"), 2u); // neither is repeated
}

TEST_F(GmailClient, ListingPages) {
    Json first = Json::array(), second = Json::array();
    for (int i = 1; i <= 500; ++i)
        first.push_back(Json{{"id", fmt::format("{:x}", i)}});
    for (int i = 501; i <= 800; ++i)
        second.push_back(Json{{"id", fmt::format("{:x}", i)}});
    // The entry with a match comes first; the request without a page token does not fit it and
    // falls through to the first page.
    peer_.script({{route("GET", "messages"),
                   {{{"match", {{"query", {{"pageToken", "p2"}}}}}, {"json", {{"messages", second}}}},
                    {{"json", {{"messages", first}, {"nextPageToken", "p2"}}}}}}});
    auto listed = run(client().list_messages("from:x", "INBOX", 750));
    ASSERT_TRUE(listed);
    // Page two offers 300 ids but 750-500=250 are still wanted, so the client asks for 250 and
    // drops the surplus.
    EXPECT_EQ(listed->size(), 750u);
    const auto sent = gmail_requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(
        sent[0]["query"],
        pairs({{"maxResults", "500"}, {"includeSpamTrash", "true"}, {"q", "from:x"}, {"labelIds", "INBOX"}}));
    EXPECT_EQ(sent[1]["query"], pairs({{"maxResults", "250"},
                                       {"includeSpamTrash", "true"},
                                       {"q", "from:x"},
                                       {"labelIds", "INBOX"},
                                       {"pageToken", "p2"}}));

    // Each answer names the same next page, which would loop. The limit of 2000 lies beyond two
    // pages of 500, so it is the repeated token that ends the listing.
    peer_.script({{route("GET", "messages"), {{"json", {{"messages", first}, {"nextPageToken", "same"}}}}}});
    EXPECT_EQ(run(client().list_messages("", std::nullopt, 2000)).error(), "gmail_invalid_response");
    peer_.clear_requests();
    EXPECT_TRUE(run(client().list_messages("", std::nullopt, 0))->empty());
    EXPECT_TRUE(gmail_requests().empty());
}

TEST_F(GmailClient, MessageOperationsCheckBeforeSending) {
    peer_.mailbox({{"profile", {{"emailAddress", testing::me}, {"historyId", "1"}}},
                   {"messages", {testing::message("1a", "1a", {"INBOX", "UNREAD"}, 1000)}},
                   {"attachments", {{"h-1", mime::encode_url("bytes")}}}});
    auto c = client();
    // These ids are refused locally, as the empty request list below confirms: an empty one, one
    // of 18 digits (a 64-bit id has at most 16 in hexadecimal), an attachment id with a dot, and a
    // raw-message id that is not a number.
    EXPECT_EQ(run(c.message("")).error(), "gmail_invalid_response");
    EXPECT_EQ(run(c.message("00000000000000001a")).error(), "gmail_invalid_response");
    EXPECT_EQ(run(c.attachment("1a", "a.b")).error(), "attachment_missing");
    EXPECT_EQ(run(c.raw_message("x")).error(), "message_moved");
    EXPECT_TRUE(gmail_requests().empty());

    EXPECT_EQ(run(c.message("1a"))->label_ids, (std::vector<std::string>{"INBOX", "UNREAD"}));
    EXPECT_EQ(run(c.attachment("1a", "h-1")).value(), "bytes");
    // message and attachment take the hexadecimal id, attachment_content and mark_read the decimal
    // one: 26 is 0x1a, so the request below goes to messages/1a/modify.
    EXPECT_EQ(run(c.attachment_content("26", "1")).value(), "Hello");
    EXPECT_EQ(run(c.attachment_content("26", "2")).error(), "attachment_missing");
    ASSERT_TRUE(run(c.mark_read("26")));
    // Braces around one string make a one-element array in nlohmann::json, matching the label
    // list.
    EXPECT_EQ(peer_.mailbox_state()["messages"][0]["labelIds"], (Json{"INBOX"}));
    const auto modify = gmail_requests().back();
    EXPECT_EQ(modify["path"], "messages/1a/modify");
    EXPECT_EQ(modify["json"], (Json{{"removeLabelIds", {"UNREAD"}}}));
}

TEST_F(GmailClient, FindSent) {
    // Three candidates, one right: 2b has the SENT label and the id in its X-Corvella header, 3c
    // has the id but not the label, and 4d has the label but is not given the id.
    auto sent_copy = testing::message("2b", "2b", {"SENT"}, 2000);
    sent_copy["payload"]["headers"] = {{{"name", "X-Corvella-Message-ID"}, {"value", "<k1@x>"}}};
    auto unlabelled = testing::message("3c", "3c", {"INBOX"}, 3000);
    unlabelled["payload"]["headers"] = {{{"name", "Message-ID"}, {"value", "<k1@x>"}}};
    peer_.mailbox({{"profile", {{"emailAddress", testing::me}, {"historyId", "1"}}},
                   {"messages", {sent_copy, unlabelled, testing::message("4d", "4d", {"SENT"}, 4000)}}});
    // Pass 1 lists the unlabelled copy and the sent copy; pass 2 lists the sent copy again.
    peer_.script({{route("GET", "messages"),
                   {{{"match", {{"query", {{"q", "rfc822msgid:k1@x"}}}}},
                     {"json", {{"messages", {{{"id", "3c"}}, {{"id", "4d"}}}}}}},
                    {{"json", {{"messages", {{{"id", "4d"}}, {{"id", "2b"}}}}}}}}}});
    auto c = client();
    EXPECT_EQ(run(c.find_sent("k 1", "SENT")).error(), "verify_unavailable");
    EXPECT_TRUE(gmail_requests().empty());
    EXPECT_EQ(run(c.find_sent("k1@x", "SENT")).value(), "2b");
    std::vector<std::string> fetched;
    for (const auto& r : gmail_requests())
        if (r["path"] != "messages")
            fetched.push_back(r["path"]);
    // 4d is listed by both passes but fetched once, so the second pass skips what the first has
    // already looked at.
    EXPECT_EQ(fetched, (std::vector<std::string>{"messages/3c", "messages/4d", "messages/2b"}));
    EXPECT_EQ(gmail_requests()[1]["query"], pairs({{"format", "metadata"},
                                                   {"metadataHeaders", "Message-ID"},
                                                   {"metadataHeaders", "X-Corvella-Message-ID"},
                                                   {"metadataHeaders", "X-Google-Original-Message-ID"}}));
    // Both passes get the unconditional listing here, and no candidate carries the id. That is a
    // success with an empty value, not an error.
    EXPECT_EQ(run(c.find_sent("nobody@x", "SENT")).value(), std::nullopt);

    // Found in the first pass through its own Message-ID: no second listing.
    auto by_message_id = testing::message("5e", "5e", {"SENT"}, 5000);
    by_message_id["payload"]["headers"] = {{{"name", "Message-ID"}, {"value", "<k2@x>"}}};
    peer_.mailbox({{"profile", {{"emailAddress", testing::me}, {"historyId", "1"}}}, {"messages", {by_message_id}}});
    peer_.script(Json::object());
    peer_.clear_requests();
    EXPECT_EQ(run(c.find_sent("k2@x", "SENT")).value(), "5e");
    EXPECT_EQ(gmail_requests().size(), 2u);
}

smtp::OutgoingMessage outgoing(std::optional<std::string> thread = std::nullopt) {
    return {{"me@example.org", {"ana@example.net", "hidden@example.net"}},
            "To: Ana <ana@example.net>\r\nMessage-ID: <c1@example.org>\r\nSubject: Hi\r\n\r\nBody\r\n",
            std::move(thread)};
}

TEST_F(GmailClient, SendThroughTheTransportNeverOpensSmtp) {
    peer_.mailbox(
        {{"profile", {{"emailAddress", testing::me}, {"historyId", "1"}}}, {"messages", Json::array()}});
    auto login = domain::server::Login::gmail(testing::me, "at-1");
    login.server.smtp_host = "127.0.0.1";
    login.server.smtp_port = 1; // nothing listens: an SMTP attempt would fail
    auto sent = run(smtp::send_message(login, outgoing("77"), network_, send::rest_send(options())));
    ASSERT_TRUE(sent) << sent.error().code;
    const auto request = gmail_requests().back();
    EXPECT_EQ(request["path"], "messages/send");
    EXPECT_EQ(request["json"]["threadId"], "77");
    const std::string raw = request["json"]["raw"];
    EXPECT_EQ(raw.find('='), std::string::npos);
    // Two lines go in front of the message: Bcc with the recipient that To does not name, and a
    // copy of the Message-ID under the X-Corvella header, which find_sent also looks at.
    EXPECT_EQ(mime::decode(raw).value(),
              "Bcc: hidden@example.net\r\nX-Corvella-Message-ID: <c1@example.org>\r\n" + outgoing().bytes);
    const auto state = peer_.mailbox_state();
    EXPECT_EQ(state["messages"][0]["id"], *sent);
    EXPECT_EQ(state["messages"][0]["labelIds"], (Json{"SENT"}));
    // Without a thread the key is left out, not sent as null.
    ASSERT_TRUE(run(client().send_raw(outgoing())));
    EXPECT_FALSE(gmail_requests().back()["json"].contains("threadId"));
}

TEST_F(GmailClient, SendOutcomes) {
    using Kind = SendFailure::Kind;
    struct Case {
        Json answer;
        SendFailure failure;
    };
    // `failed` means the request was refused; `uncertain` means the message may have gone out, so
    // it cannot be taken as unsent. A success without a usable id is uncertain too: zz is not
    // hexadecimal.
    const Case cases[] = {
        {{{"json", {{"threadId", "1"}}}}, {Kind::uncertain, "no_confirmation"}},
        {{{"json", {{"id", "zz"}}}}, {Kind::uncertain, "no_confirmation"}},
        {{{"status", 401}}, {Kind::failed, "auth_failed"}},
        {{{"status", 403}, {"json", {{"error", {{"errors", {{{"reason", "dailyLimitExceeded"}}}}}}}}},
         {Kind::failed, "temporary"}},
        {{{"status", 404}}, {Kind::failed, "rejected"}},
        {{{"status", 502}}, {Kind::uncertain, "no_confirmation"}},
        {{{"drop", true}}, {Kind::uncertain, "no_confirmation"}},
    };
    for (const auto& c : cases) {
        peer_.script({{route("POST", "messages/send"), c.answer}});
        auto sent = run(client().send_raw(outgoing()));
        ASSERT_FALSE(sent) << c.answer.dump();
        EXPECT_EQ(sent.error(), c.failure) << c.answer.dump();
    }
    // With nothing listening on port 1 no connection is made, so the message cannot have left and
    // the outcome is `retry`; the dropped connection above stays `uncertain`.
    env_.set("CORVELLA_GMAIL_REST_URL", "https://127.0.0.1:1");
    EXPECT_EQ(run(client().send_raw(outgoing())).error(), (SendFailure{Kind::retry, ""}));
}

} // namespace
} // namespace corvella::gmail
