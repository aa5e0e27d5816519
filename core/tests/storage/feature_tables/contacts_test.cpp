/*
 * Checks how addresses and names of mail partners are cleaned, counted and ranked into a contact
 * list. Sightings reach the list by two routes: `record_people` adds them to `mail_people`
 * together with the progress of a folder scan, and `mail_contacts` reads stored messages directly.
 * For one person the larger count of the two routes is used, since both may have seen the same
 * mail. `rank_contacts` then orders the people by score and latest time and cuts the list at a
 * limit.
 */
#include "support.h"

namespace corvella::storage {
namespace {

using contacts::Contact;
using contacts::PeopleScan;
using contacts::PersonRole;
using contacts::SeenPerson;
using testing::FeatureStore;
using testing::MessageRow;

// `person_address` returns the trimmed, lowercased address, or nothing when there is no at sign or
// the part before it looks automatic. The robot words match inside a longer local part, as in
// "news-noreply" and "bounces-list", and in any case. Text after the last at sign is not searched,
// so "a@b@noreply" passes.
TEST(PersonAddress, NormalisesAndRefusesRobots) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  Ana.Souza@Example.COM \t", "ana.souza@example.com"},
        {"ÉLIO@exemplo.com.br", "élio@exemplo.com.br"},
        {"sem-arroba", std::nullopt},
        {"", std::nullopt},
        {"news-noreply@x.com", std::nullopt},
        {"NO_REPLY@x.com", std::nullopt},
        {"do-not-reply@x.com", std::nullopt},
        {"postmaster@x.com", std::nullopt},
        {"bounces-list@x.com", std::nullopt},
        {"MAILER-DAEMON@x.com", std::nullopt},
        {"ana@noreply.example.com", "ana@noreply.example.com"}, // the domain does not matter
        {"a@b@noreply", "a@b@noreply"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(contacts::person_address(input), expected) << input;
}

// `display_name` trims blanks, removes quote characters from both ends, paired or not, and trims
// again. In `'' "Ana"'` the leading quotes go first and a blank then stops the stripping; at the
// end both quotes go, and the last trim leaves `"Ana`. A name that equals the address, ignoring
// case, becomes empty, as does one with nothing but quotes or blanks.
TEST(DisplayName, StripsQuotesAndDropsTheAddressItself) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"  \"Ana Souza\" ", "ana@x.com", "Ana Souza"},
        {"'\"Ana\"'' ", "ana@x.com", "Ana"},
        {"'' \"Ana\"'", "ana@x.com", "\"Ana"}, // quotes behind inner blanks stay
        {"\" Ana \"", "ana@x.com", "Ana"},
        {"O'Brien", "o@x.com", "O'Brien"},
        {"\"ANA@X.com\"", "ana@x.com", ""},
        {"\"\"", "ana@x.com", ""},
        {"   ", "ana@x.com", ""},
    };
    for (const auto& [name, address, expected] : cases)
        EXPECT_EQ(contacts::display_name(name, address), expected) << name;
}

// Shares one `scan_` value between `record` and the assertions. Each `record` call writes it along
// with the sightings, so a test that changes `scan_` changes what the next call stores.
class PeopleStore : public FeatureStore {
protected:
    // Joins one row as name, time of the name, sent, received and last time, so a single
    // comparison covers all five values.
    std::string person(const std::string& address) {
        return scalar("SELECT name || '|' || name_at || '|' || sent || '|' || received || '|' || last_at"
                      " FROM mail_people WHERE address = " +
                      testing::quoted(address));
    }
    // The assertion stops this helper only, not the test that called it, which is why the helper
    // returns nothing.
    void record(const std::vector<SeenPerson>& sightings, const std::string& folder = "sent") {
        auto done = store().record_people("a1", folder, scan_, sightings);
        ASSERT_TRUE(done) << done.error().message();
    }
    // 4294967295 is the largest value 32 unsigned bits can hold; reading it back unchanged shows
    // that the column does not narrow it.
    PeopleScan scan_{"uidvalidity-9", 1700000000, 4294967295u, 1, 42, true};
};

TEST_F(PeopleStore, RecordingCountsSightingsAndKeepsTheBestName) {
    // Five sightings in one call, four of them the same person after normalisation. A To adds 3 to
    // sent, a Cc adds 2 and a From adds 1 to received. The newest sighting has no name and the
    // next one only repeats the address, so "Ana S" from January 3rd is the newest real name,
    // while the last time still comes from January 5th.
    record({{" Ana@X.com", "", "2025-01-05T00:00:00Z", PersonRole::To},
            {"ana@x.com", "\"Ana S\"", "2025-01-03T00:00:00Z", PersonRole::From},
            {"noreply@x.com", "Robot", "2025-01-09T00:00:00Z", PersonRole::From},
            {"ana@x.com", "Ana Antiga", "2025-01-02T00:00:00Z", PersonRole::Cc},
            {"ANA@X.COM", "ana@x.com", "2025-01-04T00:00:00Z", PersonRole::From}});
    // sent 3 + 2, received 2; the newest time seen; the name of the newest named sighting.
    EXPECT_EQ(person("ana@x.com"), "Ana S|2025-01-03T00:00:00Z|5|2|2025-01-05T00:00:00Z");
    // The robot left no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_people"), 1);

    // A name as recent as the stored one replaces it; an older one and an empty one do not.
    record({{"ana@x.com", "Ana Nova", "2025-01-03T00:00:00Z", PersonRole::From}});
    EXPECT_EQ(person("ana@x.com"), "Ana Nova|2025-01-03T00:00:00Z|5|3|2025-01-05T00:00:00Z");
    // The empty name comes with the newest time, so the last time moves to February while the name
    // and its own time stay. Both sightings add to received, 3 + 2 = 5, whether or not their name
    // is used.
    record({{"ana@x.com", "", "2025-02-01T00:00:00Z", PersonRole::From},
            {"ana@x.com", "Velha", "2025-01-01T00:00:00Z", PersonRole::From}});
    EXPECT_EQ(person("ana@x.com"), "Ana Nova|2025-01-03T00:00:00Z|5|5|2025-02-01T00:00:00Z");
}

TEST_F(PeopleStore, ScanProgressIsWrittenEvenWithoutSightings) {
    // A folder that was never scanned is a successful answer without a value, not an error.
    EXPECT_EQ(store().people_scan("a1", "inbox").value(), std::nullopt);
    record({}, "inbox");
    EXPECT_EQ(store().people_scan("a1", "inbox").value(), scan_);
    // Progress is kept per folder: writing "inbox" does not create a row for "sent".
    EXPECT_EQ(store().people_scan("a1", "sent").value(), std::nullopt);
    // A second scan replaces the stored progress completely, including with zeros, a negative
    // number and false.
    scan_ = {"other", -5, 0, 0, 0, false};
    record({}, "inbox");
    EXPECT_EQ(store().people_scan("a1", "inbox").value(), scan_);

    // A folder the table does not know fails its CHECK and takes the sightings with it.
    auto refused = store().record_people("a1", "drafts", scan_,
                                         {{"bia@x.com", "", "2025-01-01T00:00:00Z", PersonRole::From}});
    EXPECT_EQ(refused.error().kind, StorageErrorKind::sqlite);
    // The person is inserted in the same transaction as the progress, so a refused progress row
    // leaves no person behind. Otherwise a repeated scan would count the same mail twice.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_people"), 0);

    // 4294967296 is one more than 32 bits can hold. Reading must fail here, because a silent cut
    // would turn it into 0.
    sql("UPDATE mail_people_scans SET scanned = 4294967296");
    EXPECT_EQ(store().people_scan("a1", "inbox").error().kind, StorageErrorKind::sqlite);
    // `scanned` goes back to a valid number first, so the negative uid is the only thing left that
    // can cause the error.
    sql("UPDATE mail_people_scans SET scanned = 0, newest_uid = -1");
    EXPECT_EQ(store().people_scan("a1", "inbox").error().kind, StorageErrorKind::sqlite);
}

TEST_F(PeopleStore, ContactsTakeTheLargerCountOfTheTwoSources) {
    add_account("a2", "Segunda@Example.com");
    add_account("chat", "bot@chat.example", "whatsapp");
    // Five received from Ana in the store, two in the people table: five, not seven.
    for (int i = 0; i < 5; ++i)
        add_message({.thread = "t" + std::to_string(i),
                     .id = "ana" + std::to_string(i),
                     .sent_at = "2025-01-0" + std::to_string(i + 1) + "T00:00:00Z",
                     .sender_name = "Ana",
                     .sender_address = "Ana@X.com"});
    // The insert names no columns, so the values follow the order of the table: account, address,
    // name, time of the name, sent, received, last time. The name here is newer than the "Ana" in
    // the messages and wins.
    sql("INSERT INTO mail_people VALUES ('a1', 'ana@x.com', 'Ana Souza', '2025-01-09T00:00:00Z', 1, 2,"
        " '2025-01-09T00:00:00Z')");
    // The user's own mail: To weighs 3, Cc 2, plain address texts count; list mail still counts here.
    add_message({.thread = "own",
                 .id = "own1",
                 .author_self = true,
                 .sent_at = "2025-01-06T00:00:00Z",
                 .to_json = R"([{"name":"Bia","address":"bia@x.com"},"caio@x.com"])",
                 .cc_json = R"([{"name":null,"address":"bia@x.com"}])",
                 .list_id = "team.x.com"});
    // Received list mail, senders without an at sign and robots do not count.
    add_message({.thread = "news", .id = "news", .sender_address = "letter@news.com", .list_id = "news"});
    add_message({.thread = "odd", .id = "odd", .sender_address = "sem arroba"});
    add_message({.thread = "bot", .id = "bot", .sender_address = "no-reply@x.com"});
    // The user's own addresses, in any ASCII case, never appear.
    add_message({.thread = "self", .id = "self", .sender_address = "ME@example.com"});
    // The address belongs to "a2", which shows that the addresses of the user's mail accounts are
    // excluded and not just those of "a1". With 9 sent it would otherwise lead the list.
    sql("INSERT INTO mail_people VALUES ('a2', 'segunda@example.com', '', '', 9, 9, '2025-01-01T00:00:00Z')");
    // People of accounts of other services stay out.
    add_conversation("chat", "c");
    // With 50 sent this person would rank first, so a leak from the chat account could not go
    // unnoticed.
    sql("INSERT INTO mail_people VALUES ('chat', 'zed@x.com', '', '', 50, 0, '2025-01-01T00:00:00Z')");
    sql("INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, sender_address) VALUES ('chat', 'thread:c', 'c1', 0, "
        "'2025-01-01T00:00:00Z',"
        " '', '[]', '[]', '[]', 'INBOX', 'yan@x.com')");

    auto contacts = store().mail_contacts(3000);
    ASSERT_TRUE(contacts) << contacts.error().message();
    // Each count is compared separately: Ana has the larger of 0 and 1 sent, and of 5 and 2
    // received. Bia has 3 for To plus 2 for Cc, and the null name in the Cc entry does not erase
    // "Bia". Caio, given as plain text, has 3 and no name.
    EXPECT_EQ(*contacts, (std::vector<Contact>{
                             {"Ana Souza", "ana@x.com", "2025-01-09T00:00:00Z", 1, 5},
                             {"Bia", "bia@x.com", "2025-01-06T00:00:00Z", 5, 0},
                             {"", "caio@x.com", "2025-01-06T00:00:00Z", 3, 0},
                         }));
}

TEST_F(PeopleStore, ContactsCountEveryMessageOfALargeStore) {
    // More messages than one read takes under the lock: every one still counts once, whatever
    // stretch of the store it lies in.
    add_conversation("a1", "big");
    // 10,000 messages one minute apart, shared by three senders through `i % 3`. The index runs
    // from 0 to 9999, so "p0" gets 3334 messages and the other two get 3333 each.
    sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
        " INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, sender_name, sender_address)"
        " SELECT 'a1', 'thread:big', 'r' || i, 0,"
        "   strftime('%Y-%m-%dT%H:%M:%SZ', '2025-01-01', '+' || i || ' minutes'), '', '[]', '[]', '[]',"
        "   'INBOX', 'Pessoa ' || (i % 3), 'p' || (i % 3) || '@x.com' FROM n");
    // Own mail with recipient entries that name nobody (a number, null, an address that is not a
    // text, a list that is an object): skipped, the rest still read.
    const std::pair<const char*, const char*> lists[] = {
        {"[\"gil@x.com\", 5]", "[]"},
        {"{\"address\":\"eva@x.com\"}", "[42, null, {\"address\": 7}]"},
        {"[{\"name\":\"Dora D\",\"address\":\"dora@x.com\"}]", "[\"fabio@x.com\"]"},
    };
    int own = 0;
    // Members in braces are initialised in order, so the id uses the counter before `++own` and
    // the time uses it afterwards: "own0" is dated February 1st, "own1" the 2nd and "own2" the
    // 3rd.
    for (const auto& [to, cc] : lists)
        add_message({.thread = "big",
                     .id = "own" + std::to_string(own),
                     .author_self = true,
                     .sent_at = "2025-02-0" + std::to_string(++own) + "T00:00:00Z",
                     .to_json = to,
                     .cc_json = cc});

    auto contacts = store().mail_contacts(10);
    ASSERT_TRUE(contacts) << contacts.error().message();
    // The last message, 9999 minutes after the start, is 6 days, 22 hours and 39 minutes later and
    // belongs to "p0". The three senders tie on score despite their thousands of messages, so the
    // latest time orders them. Dora and Gil tie at 3 in the same way; Fabio, in Cc, has 2. Eva
    // does not appear, because her list is an object and not an array.
    EXPECT_EQ(*contacts, (std::vector<Contact>{
                             {"Pessoa 0", "p0@x.com", "2025-01-07T22:39:00Z", 0, 3334},
                             {"Pessoa 2", "p2@x.com", "2025-01-07T22:38:00Z", 0, 3333},
                             {"Pessoa 1", "p1@x.com", "2025-01-07T22:37:00Z", 0, 3333},
                             {"Dora D", "dora@x.com", "2025-02-03T00:00:00Z", 3, 0},
                             {"", "gil@x.com", "2025-02-01T00:00:00Z", 3, 0},
                             {"", "fabio@x.com", "2025-02-03T00:00:00Z", 2, 0},
                         }));
}

// Received mail adds to the score only up to a ceiling: 100 received give 5, the same as 4 sent
// and 1 received. People the user writes to therefore outrank those who merely send a lot.
TEST(RankContacts, ScoreThenLatestTimeWithinTheLimit) {
    contacts::ContactSources sources;
    sources.people = {
        {"quiet@x.com", "", "", 0, 100, "2025-01-01T00:00:00Z"}, // score 5
        {"writer@x.com", "", "", 6, 0, "2025-01-01T00:00:00Z"},  // score 6
        {"older@x.com", "", "", 5, 0, "2025-01-01T00:00:00Z"},   // score 5, older
        {"newer@x.com", "", "", 4, 1, "2025-01-02T00:00:00Z"},   // score 5, newer
    };
    auto ranked = contacts::rank_contacts(sources, 10);
    std::vector<std::string> order;
    for (const auto& contact : ranked)
        order.push_back(contact.address);
    // Three people share score 5. The newer one comes first; "older" and "quiet" also share their
    // time and still have a fixed order, here the alphabetical one.
    EXPECT_EQ(order, (std::vector<std::string>{"writer@x.com", "newer@x.com", "older@x.com", "quiet@x.com"}));
    EXPECT_EQ(contacts::rank_contacts(sources, 2).size(), 2u);
    // A limit of zero gives an empty list, not an unlimited one.
    EXPECT_TRUE(contacts::rank_contacts(sources, 0).empty());

    // A name from the messages replaces the stored one only when at least as recent.
    sources.people = {{"ana@x.com", "Ana Guardada", "2025-01-05T00:00:00Z", 0, 1, "2025-01-05T00:00:00Z"}};
    sources.sightings = {{"ana@x.com", "Ana Antiga", "2025-01-04T00:00:00Z", PersonRole::From}};
    EXPECT_EQ(contacts::rank_contacts(sources, 1).at(0).name, "Ana Guardada");
    // Same time as the stored name, and the name from the message wins the tie.
    sources.sightings = {{"ana@x.com", "Ana Nova", "2025-01-05T00:00:00Z", PersonRole::From}};
    EXPECT_EQ(contacts::rank_contacts(sources, 1).at(0).name, "Ana Nova");
}

TEST_F(PeopleStore, ContactsKeepTheBestThreeThousand) {
    // 3005 people; person i has sent = i, so the 3000 best are 6 .. 3005.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3005)"
        " INSERT INTO mail_people SELECT 'a1', 'p' || i || '@x.com', '', '', i, 0, '2025-01-01T00:00:00Z' "
        "FROM n");
    auto contacts = store().mail_contacts(contacts::kContactLimit);
    ASSERT_TRUE(contacts);
    // The sent counts are all different and have no ceiling, so the order is fixed although the
    // times are equal. "p1" to "p5" are the ones cut.
    ASSERT_EQ(contacts->size(), 3000u);
    EXPECT_EQ(contacts->front().address, "p3005@x.com");
    EXPECT_EQ(contacts->back().address, "p6@x.com");
}

} // namespace
} // namespace corvella::storage
