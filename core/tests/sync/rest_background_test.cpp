// The background jobs of Gmail REST accounts against the scripted HTTPS server's mailbox model: the
// offline index's REST variant and the people scan, with their limits shrunk.
#include "gmail/fake.h"
#include "sync/offline_index.h"
#include "sync/reading.h"
#include "sync/reading_limits.h"
#include "sync/rest_people.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using nlohmann::json;

// Runs the offline index and the people scan of a REST account against a mailbox given as JSON,
// with limits small enough that a few messages take several runs. The fixture sets the limits on
// the core, a test fills peer_ with a mailbox, and each run of a job is followed by a look at the
// listings requested and at the progress kept in the store's settings. Since a job picks up from
// those settings, the order of the runs matters, and requests are cleared before a run whose
// listings are counted afresh. Message ages are taken back from the present in milliseconds, so
// they hold on any date.
std::int64_t ms_ago(std::int64_t seconds) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return now - seconds * 1000;
}

// The jobs return nothing, so this gives them a value to pass through run like the reading
// operations. An exception in the job still gets out through the co_await.
asio::awaitable<bool> finished(asio::awaitable<void> op) {
    co_await std::move(op);
    co_return true;
}

// Replaces the whole header list, so the message carries exactly the pairs given, in their order.
// The message is taken by value and the caller's copy stays as it was.
json with_headers(json message, const std::vector<std::pair<std::string, std::string>>& headers) {
    json list = json::array();
    for (const auto& [name, value] : headers)
        list.push_back({{"name", name}, {"value", value}});
    message["payload"]["headers"] = list;
    return message;
}

class RestBackground : public gmail::testing::GmailFake {
protected:
    RestBackground() {
        // The limits belong to the core object: a test that replaces core_ has to set them again.
        auto& limits = reading_limits(*core_);
        limits.network = network_;
        limits.rest_quota = quota_;
        account_ = account();
    }
    template <class T> T value_of(storage::StorageResult<T> read) { return read.value(); }
    std::optional<std::string> setting(const std::string& key) { return core_->storage.setting(key).value(); }
    // Only page listings have the path "messages" exactly; reads of single messages, such as
    // "messages/b01", are left out. The order of the requests is kept, so index 0 is the first
    // listing.
    std::vector<json> listings() {
        std::vector<json> out;
        for (auto& r : gmail_requests())
            if (r["path"] == "messages")
                out.push_back(r);
        return out;
    }

    domain::AccountRecord account_;
};

TEST_F(RestBackground, OfflineIndexStoresAStepPerRunAndThenRests) {
    auto& limits = reading_limits(*core_);
    // At most five new messages are taken per run, so the eight archived ones need two: 5, then 3.
    limits.index_fetch = 5;
    json box = {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "100"}}},
                {"historyId", "100"},
                {"messages", json::array()}};
    for (int i = 1; i <= 8; ++i)
        box["messages"].push_back(gmail::testing::message("a" + std::to_string(i), "b" + std::to_string(i),
                                                          {"Label_9"}, ms_ago(86400 * i),
                                                          "arquivada " + std::to_string(i)));
    // One message still in the inbox and one 400 days old, neither of which may be indexed: the
    // final count must be 8 and not 10.
    box["messages"].push_back(gmail::testing::message("f1", "cf", {"INBOX"}, ms_ago(60), "caixa"));
    box["messages"].push_back(
        gmail::testing::message("f2", "c2", {"Label_9"}, ms_ago(86400 * 400), "antiga"));
    peer_.mailbox(box);
    // This setting marks a finished index. It is absent while messages are left over and written
    // by the run that takes the last ones.
    const std::string key = "gmail-api-index:" + account_.id;

    run(finished(offline_index::run(core_, account_.id)));
    auto lists = listings();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(corvella::testing::HttpsPeer::value(lists[0]["query"], "q"),
              std::string(offline_index::rest_query));
    EXPECT_EQ(value_of(core_->storage.gmail_cached_ids(account_.id)).size(), 5u);
    EXPECT_EQ(setting(key), std::nullopt); // more were new than one run takes

    // Three messages were left, fewer than the five a run may take, so this run finishes the index
    // and records it.
    run(finished(offline_index::run(core_, account_.id)));
    EXPECT_EQ(value_of(core_->storage.gmail_cached_ids(account_.id)).size(), 8u);
    EXPECT_TRUE(setting(key).has_value());

    // Resting: the run ends before listing anything.
    peer_.clear_requests();
    run(finished(offline_index::run(core_, account_.id)));
    EXPECT_TRUE(listings().empty());
    auto hits = run(reading::gmail_search(core_, "arquivada", std::nullopt));
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->size(), 8u);
}

TEST_F(RestBackground, PeopleScanReadsOnePagePerPassUpToTheCap) {
    auto& limits = reading_limits(*core_);
    // The cap is compared after whole pages: with 2 messages a page the scan goes 2, 4, 6 and
    // stops there, past 5 but short of the seventh message.
    limits.people_page = 2;
    limits.people_cap = 5;
    json box = {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "100"}}},
                {"historyId", "100"},
                {"messages", json::array()}};
    // Ages grow with i, so a01 is the newest and a07 the oldest, the one the cap leaves unread.
    // The own address in Cc is in capitals to show that case does not make it a new person.
    for (int i = 1; i <= 7; ++i)
        box["messages"].push_back(
            with_headers(gmail::testing::message("a0" + std::to_string(i), "c0" + std::to_string(i), {"SENT"},
                                                 ms_ago(7200 + i)),
                         {{"From", gmail::testing::me},
                          {"To", "Pessoa " + std::to_string(i) + " <p" + std::to_string(i) + "@example.org>"},
                          {"Cc", "ME@example.org"},
                          {"Date", "Mon, 7 Dec 2026 10:00:00 -0300"}}));
    box["messages"].push_back(
        with_headers(gmail::testing::message("b01", "d01", {"INBOX"}, ms_ago(7200)),
                     {{"From", "Quem <quem@example.org>"}, {"To", gmail::testing::me}}));
    // The List-Id header is what should keep this sender out.
    box["messages"].push_back(with_headers(gmail::testing::message("b02", "d02", {"INBOX"}, ms_ago(7200)),
                                           {{"From", "lista@example.org"}, {"List-Id", "<l.example.org>"}}));
    peer_.mailbox(box);
    // A header name with a blank is left out of the block.
    peer_.script({{route("GET", "messages/b01"),
                   {{"json",
                     {{"id", "b01"},
                      {"threadId", "d01"},
                      {"payload",
                       {{"headers",
                         {{{"name", "From"}, {"value", "Quem <quem@example.org>"}},
                          {{"name", "Bad Name"}, {"value", "x"}},
                          {{"name", "To"}, {"value", gmail::testing::me}}}}}}}}}},
                  {"/token", {{"json", {{"access_token", "at-1"}}}}}});
    // Progress is kept per account and per set under this prefix: the next page, the number read,
    // the start of the running scan and the time of the last complete one.
    const std::string sent = "gmail-api-people:" + account_.id + ":sent";

    run(finished(background::scan_people(core_, account_)));
    auto pages = listings();
    ASSERT_EQ(pages.size(), 2u); // one page of each set
    EXPECT_EQ(corvella::testing::HttpsPeer::value(pages[0]["query"], "labelIds"), "SENT");
    EXPECT_EQ(corvella::testing::HttpsPeer::value(pages[0]["query"], "maxResults"), "2");
    // No scan has been completed yet, so the first one has no date limit.
    EXPECT_EQ(corvella::testing::HttpsPeer::value(pages[0]["query"], "q"), std::nullopt);
    EXPECT_EQ(corvella::testing::HttpsPeer::value(pages[1]["query"], "labelIds"), "INBOX");
    EXPECT_EQ(setting(sent + ":page"), "2");
    EXPECT_EQ(setting(sent + ":count"), "2");
    // Noted on the first pass and kept for the comparison once the scan ends, two passes later.
    const auto start = setting(sent + ":start");
    ASSERT_TRUE(start);

    // An engine restart: the next pass goes on from the stored page.
    const ReadingLimits kept = limits;
    // Progress is in the database and comes back with it; the credentials and the limits are not
    // and have to be handed to the new core. The limits reference still points into the old core,
    // hence the copy taken before this line.
    core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                         storage::testing::open_store(dir_.path() / "corvella.sqlite3"), "",
                                         "", "", nullptr);
    core_->credentials = store_;
    reading_limits(*core_) = kept;
    peer_.clear_requests();
    run(finished(background::scan_people(core_, account_)));
    pages = listings();
    ASSERT_EQ(pages.size(), 1u); // the inbox set is complete and rests
    EXPECT_EQ(corvella::testing::HttpsPeer::value(pages[0]["query"], "pageToken"), "2");
    run(finished(background::scan_people(core_, account_))); // 6 read: the cap ends the scan
    // An empty page and a zero count mean that no scan is under way.
    EXPECT_EQ(setting(sent + ":page"), "");
    EXPECT_EQ(setting(sent + ":count"), "0");
    // The time recorded is when the scan started, not when it ended, so mail sent while the passes
    // were running falls to the next scan.
    EXPECT_EQ(setting(sent + ":at"), start);

    // Resting: nothing is due.
    peer_.clear_requests();
    run(finished(background::scan_people(core_, account_)));
    EXPECT_TRUE(listings().empty());

    // Half an hour later only mail after the last complete scan's start is asked for.
    core_->clock = [] {
        // Only the core's clock moves ahead; the messages keep the ages they were given.
        return std::chrono::system_clock::now() + std::chrono::seconds(1800);
    };
    run(finished(background::scan_people(core_, account_)));
    pages = listings();
    ASSERT_EQ(pages.size(), 2u);
    // One second is taken off so that mail from the very second of the start is not missed: a
    // start of 1000 asks for "after:999".
    EXPECT_EQ(corvella::testing::HttpsPeer::value(pages[0]["query"], "q"),
              "after:" + std::to_string(std::stoull(*start) - 1));

    // The people found: the recipients of sent mail and the sender of inbox mail, never the own
    // address nor list mail.
    auto contacts = run(reading::mail_contacts(core_));
    ASSERT_TRUE(contacts);
    std::set<std::string> addresses;
    for (const auto& c : *contacts)
        addresses.insert(c.address);
    EXPECT_EQ(addresses,
              (std::set<std::string>{"p1@example.org", "p2@example.org", "p3@example.org", "p4@example.org",
                                     "p5@example.org", "p6@example.org", "quem@example.org"}));
}

} // namespace
} // namespace corvella::sync
