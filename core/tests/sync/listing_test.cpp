/*
 * Checks the table that keeps message listings per account and key, and the lookups that find a
 * message in them by its id. Most tests fill a local Table with remember and then compare what
 * place, locate and rich answer, an empty optional meaning not found. One test writes and reads
 * from two threads, and the last goes through the free functions, whose table outlives a single
 * test.
 */
#include "sync/listing.h"

#include <gtest/gtest.h>
#include <thread>

namespace corvella::sync::listing {
namespace {

domain::MailRecord record(std::string id, std::uint32_t uid, std::optional<std::string> html = std::nullopt) {
    domain::MailRecord r;
    r.id = std::move(id);
    r.remote_uid = uid;
    // The rich view exists only when html is given. Its one tracker and its count of 2 are the
    // values the rich lookup is checked against later.
    if (html)
        r.rich = domain::MailRich{*html, {"pixel.example"}, 2};
    return r;
}

TEST(ListingTable, EmptyAnswersNothing) {
    Table table;
    EXPECT_FALSE(table.place("a1", "trash", "m1"));
    EXPECT_FALSE(table.rich("a1", "m1"));
    EXPECT_FALSE(table.locate("a1", "m1"));
}

TEST(ListingTable, PlaceAnswersEveryUidOfTheMessageInListingOrder) {
    Table table;
    // m1 is listed twice, with UID 40 before UID 7, so the expected {40, 7} shows that the UIDs
    // are neither sorted nor cut to the first.
    table.remember("a1", "trash", {"Lixeira", {record("m1", 40), record("m2", 41), record("m1", 7)}, 99});
    table.remember("a1", "archive", {"Arquivo", {record("m3", 5)}, 12});
    // The parentheses around Place keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(table.place("a1", "trash", "m1"), (Place{"Lixeira", {40, 7}, 99}));
    EXPECT_FALSE(table.place("a1", "archive", "m1")); // only in the trash entry
    EXPECT_FALSE(table.place("a2", "trash", "m1"));
    EXPECT_FALSE(table.place("a1", "trash", "m9"));
}

TEST(ListingTable, RememberReplacesAndForgetRemovesByPrefix) {
    Table table;
    table.remember("a1", "search:INBOX", {"INBOX", {record("m1", 1)}, 1});
    table.remember("a1", "search:Enviados", {"Enviados", {record("m2", 2)}, 1});
    table.remember("a1", "folder:Clientes", {"Clientes", {record("m3", 3)}, 1});
    table.remember("a2", "search:INBOX", {"INBOX", {record("m4", 4)}, 1});

    // A second search forgets every folder of the first, also those it does not return.
    table.forget("a1", "search:");
    table.remember("a1", "search:INBOX", {"INBOX", {record("m5", 5)}, 1});
    EXPECT_FALSE(table.locate("a1", "m1"));
    EXPECT_FALSE(table.locate("a1", "m2"));
    EXPECT_TRUE(table.locate("a1", "m5"));
    // m3 is kept because its key starts with "folder:", and m4 because it belongs to a2.
    EXPECT_TRUE(table.locate("a1", "m3"));
    EXPECT_TRUE(table.locate("a2", "m4"));

    // Remembering under an existing key replaces the listing instead of adding to it, so m3 is
    // gone once m6 is stored.
    table.remember("a1", "folder:Clientes", {"Clientes", {record("m6", 6)}, 2});
    EXPECT_FALSE(table.locate("a1", "m3"));
}

TEST(ListingTable, LocateAndRichCopyTheFirstMatchOfTheAccount) {
    Table table;
    table.remember("a1", "archive", {"[Gmail]/Todos", {record("m1", 70, "<p>oi</p>")}, 3});
    table.remember("a1", "folder:Clientes", {"Clientes", {record("m2", 9)}, 8});

    auto located = table.locate("a1", "m1");
    ASSERT_TRUE(located);
    EXPECT_EQ(located->kind, "FOLDER");
    EXPECT_EQ(located->value, "3:[Gmail]/Todos");
    EXPECT_EQ(located->uid, 70u);
    EXPECT_EQ(located->record.id, "m1");

    auto rich = table.rich("a1", "m1");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->html, "<p>oi</p>");
    EXPECT_EQ(rich->trackers, std::vector<std::string>{"pixel.example"});
    EXPECT_EQ(rich->cleaned_links, 2u);
    EXPECT_FALSE(table.rich("a1", "m2")); // listed, but without a rich view
    EXPECT_FALSE(table.rich("a2", "m1")); // another account
}

TEST(ListingTable, ConcurrentWritersAndReadersSeeWholeListings) {
    Table table;
    std::vector<domain::MailRecord> sixty;
    // All sixty records share the id "m", so one place call returns the UIDs of the entire
    // listing, and a half-replaced listing would show up as a count other than 60.
    for (std::uint32_t uid = 1; uid <= 60; ++uid)
        sixty.push_back(record("m", uid));
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            table.remember("a1", "trash", {"Lixeira", sixty, static_cast<std::uint32_t>(i)});
    });
    // The reader may run before the first remember, so an empty answer is accepted and only found
    // places are checked.
    for (int i = 0; i < 200; ++i)
        if (auto place = table.place("a1", "trash", "m")) {
            // EXPECT rather than ASSERT: returning early would destroy the joinable writer thread,
            // which ends the program.
            EXPECT_EQ(place->uids.size(), 60u);
        }
    writer.join();
}

TEST(ListingTable, TheProcessTableIsShared) {
    // The account id is used by no other test here, because this table is shared by the process.
    remember("acct-shared", "trash", {"Lixeira", {record("m1", 4)}, 5});
    EXPECT_EQ(place("acct-shared", "trash", "m1"), (Place{"Lixeira", {4}, 5}));
    forget("acct-shared", "");
    EXPECT_FALSE(locate("acct-shared", "m1"));
    EXPECT_FALSE(rich("acct-shared", "m1"));
}

} // namespace
} // namespace corvella::sync::listing
