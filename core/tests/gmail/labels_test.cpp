// Labels as folders, the folder listings by whole conversations, the drafts interface and the Gmail
// REST half of the server search, against the Gmail fake.
#include "gmail/drafts.h"
#include "gmail/fake.h"
#include "gmail/labels.h"
#include "gmail/search.h"

#include <fmt/core.h>

namespace corvella::gmail {
namespace {

using Json = nlohmann::json;
using testing::message;

// Passing nullopt leaves the "type" key out altogether, which the folder list test uses for a
// label that must not be shown.
Json label(std::string id, std::string name, std::optional<std::string> type = "user") {
    Json l = {{"id", id}, {"name", name}};
    if (type)
        l["type"] = *type;
    return l;
}

class GmailLabels : public testing::GmailFake {
protected:
    // The base fixture is complete by now, so account() can already use the store and the
    // keychain.
    GmailLabels() { account_ = account(); }

    // Carries no "drafts" entry; a test that needs drafts adds it to the result.
    Json box(Json messages, Json labels = Json::array()) {
        return {{"profile", {{"emailAddress", testing::me}, {"historyId", "1"}}},
                {"messages", std::move(messages)},
                {"labels", std::move(labels)}};
    }
    Outcome<std::pair<std::string, std::vector<domain::MailRecord>>> query(std::string folder) {
        return run(labels::folder_query(core_, account_, std::move(folder), options()));
    }
    // The slash matters: only reads of a single conversation, such as "threads/10", are counted.
    std::size_t thread_requests() {
        std::size_t n = 0;
        for (const auto& r : gmail_requests())
            n += std::string(r["path"]).starts_with("threads/");
        return n;
    }

    domain::AccountRecord account_;
};

// Folder keys use IMAP's modified UTF-7: é becomes &AOk-, a literal ampersand becomes &-, and
// plain ASCII with slashes stays as it is.
TEST(GmailFolderKeys, ModifiedUtf7AndBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"Café", "Caf&AOk-"}, {"A&B", "A&-B"}, {"Work/Projects", "Work/Projects"}, {"日本", "&ZeVnLA-"}};
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(labels::folder_key(name), key);
        EXPECT_EQ(imap::folders::display_name(key), name);
    }
}

TEST_F(GmailLabels, ClientForAccount) {
    auto other = account_;
    other.provider = "gmail_password";
    EXPECT_EQ(run(Client::for_account(core_, other, options())).error(), "unsupported_provider");
    auto built = run(Client::for_account(core_, account_, options()));
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->base(), peer_.url() + "/gmail/v1/users/me/");
    EXPECT_EQ(built->quota(), quota_);
    // The second build fails although the first one succeeded a moment ago, so the token obtained
    // then is not reused: for_account asks the endpoint each time, and invalid_grant comes out as
    // an expired session.
    peer_.script({{"/token", {{"status", 400}, {"json", {{"error", "invalid_grant"}}}}}});
    EXPECT_EQ(run(Client::for_account(core_, account_, options())).error(), "session_expired");
}

TEST_F(GmailLabels, FolderListWithoutSystemAndOwnLabels) {
    // INBOX is left out as a system label, NoType because it does not say it is a user label, and
    // Corvella because that exact name is reserved; lower-case "corvella" stays an ordinary
    // folder.
    peer_.mailbox(box(Json::array(), {label("INBOX", "INBOX", "system"), label("L0", "NoType", std::nullopt),
                                      label("L1", "beta"), label("L2", "Alpha"), label("L3", "alpha"),
                                      label("L4", "Corvella"), label("L5", "corvella"), label("L6", "_misc"),
                                      label("L7", "Zeta"), label("L8", "Café")}));
    auto record = run(labels::folders(core_, account_, options()));
    ASSERT_TRUE(record) << record.error();
    // The order ignores case by comparing upper-case forms: "_" comes after "Z" but before "a" in
    // ASCII, so "_misc" lands behind "Zeta" and not at the front.
    EXPECT_EQ(record->folders,
              (std::vector<std::string>{"Alpha", "alpha", "beta", "Caf&AOk-", "corvella", "Zeta", "_misc"}));
    EXPECT_EQ(record->trash, "TRASH");
    EXPECT_EQ(record->spam, "SPAM");
    EXPECT_EQ(record->all, "Gmail API");
    EXPECT_EQ(record->archive, "Gmail API");
    EXPECT_EQ(record->prefix, "");

    // Looking up an id follows the same rules as the list: the reserved name and a label without
    // the user type are reported as missing, even though both are present here.
    const std::vector<Label> listed = {
        {"L4", "Corvella", "user"}, {"L5", "corvella", "user"}, {"S", "Work", ""}};
    EXPECT_EQ(labels::label_id_for(listed, "corvella").value(), "L5");
    EXPECT_EQ(labels::label_id_for(listed, "Corvella").error(), "folder_missing");
    EXPECT_EQ(labels::label_id_for(listed, "Work").error(), "folder_missing");
}

TEST_F(GmailLabels, FolderQueries) {
    // Mailbox ids are hexadecimal and records carry decimal ones, so message 10 is expected below
    // as 16 and message 30 as 48.
    peer_.mailbox(box({message("10", "10", {"TRASH"}, 1'700'000'001'000),
                       message("20", "20", {"INBOX"}, 1'700'000'002'000),
                       message("30", "30", {"Label_W"}, 1'700'000'003'000),
                       message("40", "40", {"Label_C"}, 1'700'000'004'000),
                       message("50", "50", {"SENT"}, 1'700'000'005'000)},
                      {label("Label_W", "Work"), label("Label_C", "Corvella")}));
    // Refused for different reasons: folder names are matched by exact case, "found" cannot be
    // listed this way, and no label is called Gone.
    for (const char* bad : {"Trash", "found", "folder:Gone"})
        EXPECT_EQ(query(bad).error(), "invalid_folder") << bad;
    const auto ids = [](const auto& answer) {
        std::vector<std::string> out;
        for (const auto& r : answer.second)
            out.push_back(r.id);
        return out;
    };
    auto trash = query("trash");
    ASSERT_TRUE(trash) << trash.error();
    EXPECT_EQ(trash->first, "trash");
    EXPECT_EQ(ids(*trash), (std::vector<std::string>{"16"}));
    auto archive = query("archive");
    ASSERT_TRUE(archive);
    // Only message 30 counts as archived. Those in trash, inbox and sent are left out, and so is
    // 40, which carries the reserved Corvella label.
    EXPECT_EQ(ids(*archive), (std::vector<std::string>{"48"}));
    auto work = query("folder:Work");
    ASSERT_TRUE(work);
    EXPECT_EQ(ids(*work), (std::vector<std::string>{"48"}));
    for (const auto& r : gmail_requests()) {
        if (r["path"] == "messages") {
            // The query is kept as a list of name and value pairs in the order sent, so the page
            // size must come first in every message listing.
            EXPECT_EQ(r["query"][0], (Json{"maxResults", "60"}));
        }
    }
}

TEST_F(GmailLabels, ListingLimits) {
    // Sets up 180 messages in 60 conversations. The step between a conversation's messages,
    // 1,000,000 ms, exceeds the whole spread between conversations, 60,000 ms, so the newest 60
    // are the third message of each.
    Json messages = Json::array();
    // The newest 60 messages belong to 60 conversations.
    for (int t = 1; t <= 60; ++t)
        for (int m = 0; m < 3; ++m)
            messages.push_back(message(fmt::format("{:x}", t * 16 + m), fmt::format("{:x}", t * 16),
                                       {"TRASH"}, 1'700'000'000'000 + m * 1'000'000 + t * 1000));
    peer_.mailbox(box(messages));
    auto listed = query("trash");
    ASSERT_TRUE(listed);
    // Whole conversations are added until the limit is reached: 50 conversations of 3 messages
    // make 150, and the other ten are not fetched.
    EXPECT_EQ(listed->second.size(), 150u);
    EXPECT_EQ(thread_requests(), 50u); // the fiftieth conversation brings the listing to 150
    // Oldest first. The times are text in one UTC form, so comparing them as strings compares the
    // instants.
    EXPECT_TRUE(std::ranges::is_sorted(listed->second, {}, &domain::MailRecord::sent_at));

    // Without this the conversation reads of the first half would be added to the count below.
    peer_.clear_requests();
    messages = Json::array();
    for (int m = 1; m <= 45; ++m)
        messages.push_back(
            message(fmt::format("{:x}", 0x100 + m), "100", {"TRASH"}, 1'700'000'000'000 + m * 1000));
    // The draft is the newest message and its conversation is still fetched, but it must not show
    // up among the records.
    messages.push_back(message("200", "200", {"TRASH", "DRAFT"}, 1'700'000'100'000));
    peer_.mailbox(box(messages));
    listed = query("trash");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->second.size(), 30u);
    // One conversation gives at most its newest 30 messages: of 1 to 45, those from 16 to 45
    // remain, so the first id is 256 + 16 = 272.
    EXPECT_EQ(listed->second.front().id, std::to_string(0x100 + 16));
    EXPECT_EQ(thread_requests(), 2u); // 45 listed messages of one conversation, and the draft's
}

TEST_F(GmailLabels, Drafts) {
    // Only ASCII letters, digits, "-" and "_" pass. The id becomes part of a request path such as
    // "drafts/d2", where a slash or blank would change the request.
    for (const char* bad : {"", "a b", "a.b", "a/b", "é"})
        EXPECT_EQ(drafts::valid_draft_id(bad).error(), "gmail_invalid_response") << bad;
    EXPECT_TRUE(drafts::valid_draft_id("r-12_Ab"));

    // Replaces all the usual headers, so the correlation header is the only one a search can
    // match. Both drafts made with it carry the same id on purpose.
    auto with_id = [](std::string draft, std::string message_id) {
        auto m = message(draft == "d3" ? "33" : "31", "31", {"DRAFT"}, 1'700'000'000'000);
        m["payload"]["headers"] = {{{"name", "X-Corvella-Message-ID"}, {"value", "<" + message_id + ">"}}};
        return m;
    };
    auto b = box({with_id("d1", "k@x"), with_id("d3", "k@x")});
    b["drafts"] = {{{"id", "d1"}, {"message", {{"id", "31"}}}},
                   {{"id", "d2"}, {"message", {{"id", "32"}}}},
                   {{"id", "d3"}, {"message", {{"id", "33"}}}}};
    // The mailbox answers reads of single drafts while the script below takes over the list route.
    // Draft d2 points at message 32, which the mailbox lacks, so it sits between the two hits
    // without matching.
    peer_.mailbox(b);
    // Pages of one draft each: 0, 1, then the last page.
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("GET", "drafts"),
                   {{{"match", {{"query", {{"pageToken", "p2"}}}}},
                     {"json", {{"drafts", {b["drafts"][2]}}, {"nextPageToken", ""}}}},
                    {{"match", {{"query", {{"pageToken", "p1"}}}}},
                     {"json", {{"drafts", {b["drafts"][1]}}, {"nextPageToken", "p2"}}}},
                    {{"json", {{"drafts", {b["drafts"][0]}}, {"nextPageToken", "p1"}}}}}}});
    // The first request has no page token and gets the entry without a "match"; the empty
    // nextPageToken on the third page ends the walk.
    auto all = run(drafts::list(client()));
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ(gmail_requests()[0]["query"], Json::parse(R"([["maxResults","500"]])"));
    // Returns every matching draft in list order rather than stopping at the first, so duplicates
    // stay visible to the caller.
    EXPECT_EQ(run(drafts::find_message(client(), "k@x", *all)).value(),
              (std::vector<std::string>{"d1", "d3"}));
    EXPECT_EQ(run(client().fetch_draft("GET", "drafts/d2"))->message.id, "32");
    peer_.clear_requests();
    // Malformed ids are refused before anything is sent, with an error distinct from the empty
    // list that means no draft matches.
    for (const char* bad : {"k x", "<k@x>", "k,x", ""})
        EXPECT_EQ(run(drafts::find_message(client(), bad, *all)).error(), "verify_unavailable") << bad;
    EXPECT_TRUE(gmail_requests().empty());
    EXPECT_TRUE(run(drafts::find_message(client(), "k@x", {}))->empty());
    // The mailbox has no d9. A draft that cannot be read fails the whole search instead of being
    // skipped, as a skipped one might have been the match.
    EXPECT_EQ(run(drafts::find_message(client(), "k@x", {Draft{"d9", {}}})).error(),
              "gmail_invalid_response");

    // Every request now gets the same page and the same next token, so following it would never
    // end; the list must fail instead.
    peer_.script(
        {{"/token", {{"json", {{"access_token", "at-1"}}}}},
         {route("GET", "drafts"), {{"json", {{"drafts", {b["drafts"][0]}}, {"nextPageToken", "same"}}}}}});
    EXPECT_EQ(run(drafts::list(client())).error(), "gmail_invalid_response");

    // With the script emptied, the mailbox model serves the drafts again, so the deletions below
    // change its state.
    peer_.script(Json::object());
    peer_.clear_requests();
    // Ids are checked one at a time as the removal proceeds: d1 is deleted, the bad id stops the
    // run, and d3 is never reached. A failure can therefore leave the work partly done.
    EXPECT_EQ(run(drafts::remove(client(), {"d1", "bad id", "d3"})).error(), "gmail_invalid_response");
    EXPECT_EQ(gmail_requests().size(), 1u);
    EXPECT_EQ(peer_.mailbox_state()["drafts"].size(), 2u);
    // A draft that no longer exists counts as removed, so a run that stopped halfway can be
    // repeated.
    EXPECT_TRUE(run(drafts::remove(client(), {"d1", "d2"}))); // d1 is gone already
    EXPECT_TRUE(run(drafts::remove(client(), {})));
}

// nullopt means nothing searchable is left. Quotes, backslashes and control characters, tab and
// newline included, are deleted without leaving a space, while runs of blanks shrink to one and
// U+2003 counts as a blank.
TEST(GmailSearchTerm, Cleaning) {
    // The limit is 100 characters, not bytes: é plus 99 letters is kept, which is 101 bytes. The
    // cut comes after trimming, so 99 letters, a blank and "b" end in the blank.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"  hello   \"world\"  ", "hello world"},
        {"a\\b\tc\nd", "abcd"},
        {"x\xc2\x85y", "xy"},
        {"\"\" \\", std::nullopt},
        {"", std::nullopt},
        {std::string(99, 'a') + " b", std::string(99, 'a') + " "},
        {"é" + std::string(120, 'e'), "é" + std::string(99, 'e')},
        {"a\xe2\x80\x83"
         "b",
         "a b"},
    };
    for (const auto& [typed, want] : cases)
        EXPECT_EQ(search::term(typed), want) << typed;
}

TEST_F(GmailLabels, RestSearch) {
    // Both invoice messages belong to conversation 10, so the answer should hold two messages
    // under one hit.
    peer_.mailbox(box({message("10", "10", {"INBOX"}, 1'700'000'001'000, "Invoice March"),
                       message("11", "10", {"SENT"}, 1'700'000'002'000, "Re: Invoice March"),
                       message("20", "20", {"INBOX"}, 1'700'000'003'000, "Lunch")}));
    auto hits = run(search::search_account(core_, account_, "invoice", options()));
    ASSERT_TRUE(hits) << hits.error();
    ASSERT_EQ(hits->size(), 1u);
    // The same made-up folder name that the folder list gives for "all" and "archive".
    EXPECT_EQ((*hits)[0].folder, "Gmail API");
    EXPECT_EQ((*hits)[0].display, "Gmail API");
    EXPECT_EQ((*hits)[0].uid_validity, 1u);
    ASSERT_EQ((*hits)[0].messages.size(), 2u);
    EXPECT_EQ((*hits)[0].messages[0].id, "16");
    // The listing is the first Gmail request; spam and trash are searched too, and the parameters
    // are compared in the order sent.
    const auto listing = gmail_requests()[0];
    EXPECT_EQ(listing["query"],
              Json::parse(R"([["maxResults","40"],["includeSpamTrash","true"],["q","invoice"]])"));

    hits = run(search::search_account(core_, account_, "nothing", options()));
    ASSERT_TRUE(hits);
    // No match still yields one hit for the account with an empty message list, so a caller has to
    // look inside the hit.
    EXPECT_TRUE((*hits)[0].messages.empty());

    auto imap = account_;
    imap.provider = "gmail_password";
    EXPECT_EQ(run(search::search_account(core_, imap, "x", options())).error(), "unsupported_provider");
}

} // namespace
} // namespace corvella::gmail
