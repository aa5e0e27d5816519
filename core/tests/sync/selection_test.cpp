/*
 * Checks the selection rules of the sync code on plain values, with no server and no store: which
 * conversation roots and people are taken from headers, which search text is sent, which messages
 * are kept or still missing, and how keys are formed. Each test stands alone and feeds small
 * hand-made records to free functions. Much of what is checked is order, limits and the entries
 * that must be left out, so the expected lists count as much for what they lack as for what they
 * hold.
 */
#include "sync/completion.h"
#include "sync/people.h"
#include "sync/sent.h"
#include "sync/threads.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

TEST(SentRoots, ChainsGiveSearchableDistinctRoots) {
    const std::string long_root = std::string(251, 'a');
    const std::vector<sent::Chain> chains = {
        {"own-1@x", {"root-1@x", "mid@x"}}, // the chain's first id is the root
        {"own-2@x", {}},                    // an empty chain: the message's own id
        {"own-3@x", {"<bracketed@x>"}},     // angle brackets: skipped
        {"own-4@x", {"with blank@x"}},      // a blank inside: skipped
        {"own-5@x", {long_root}},           // 251 bytes: skipped
        {"own-6@x", {"root-1@x"}},          // already given
        {"own-7@x", {"  padded@x \t"}},     // trimmed
        {"own-8@x", {"quote\"@x"}},
        {"own-9@x", {"back\\slash@x"}},
        {"own-10@x", {"acentuação@x"}},
        {"own-11@x", {std::string(250, 'b')}}, // 250 bytes: kept
    };
    // The roots with a quote, a backslash or a non-ASCII letter are dropped as well. A chain whose
    // root is unusable gives nothing at all: "own-3@x" does not take its place, since a message's
    // own id serves only for an empty chain.
    EXPECT_EQ(sent::roots(chains, 100),
              (std::vector<std::string>{"root-1@x", "own-2@x", "padded@x", std::string(250, 'b')}));
    EXPECT_EQ(sent::roots(chains, 2), (std::vector<std::string>{"root-1@x", "own-2@x"}));
    EXPECT_TRUE(sent::roots(chains, 0).empty());
}

TEST(People, HeaderSectionsNameTheirPeople) {
    const std::string own = "eu@exemplo.com.br";
    // Received mail: its senders; the owner's address (ASCII case aside) and list mail add nobody.
    auto from = people::people("From: Ana <ana@x.org>, EU@Exemplo.com.br\r\n"
                               "Date: Mon, 7 Dec 2026 09:00:00 -0300\r\nTo: eu@exemplo.com.br\r\n\r\n",
                               true, own);
    ASSERT_EQ(from.size(), 1u);
    // The date is turned into UTC: 09:00 at -0300 becomes 12:00Z.
    EXPECT_EQ(from[0],
              (people::SeenPerson{"ana@x.org", "Ana", "2026-12-07T12:00:00Z", people::PersonRole::From}));
    EXPECT_TRUE(people::people("From: lista@x.org\r\nList-Id: <l.x.org>\r\n\r\n", true, own).empty());
    // Sent mail: To, then Cc, group members in place; an address only alike to the owner's counts.
    auto sent = people::people("To: Grupo: bia@y.org, Caio <caio@y.org>;\r\nCc: eu@exemplo.com.br.x\r\n"
                               "From: eu@exemplo.com.br\r\nDate: not a date\r\n\r\n",
                               false, own);
    ASSERT_EQ(sent.size(), 3u);
    // The unreadable Date leaves the time empty but does not cost the message its people.
    EXPECT_EQ(sent[0], (people::SeenPerson{"bia@y.org", "", "", people::PersonRole::To}));
    EXPECT_EQ(sent[1], (people::SeenPerson{"caio@y.org", "Caio", "", people::PersonRole::To}));
    EXPECT_EQ(sent[2], (people::SeenPerson{"eu@exemplo.com.br.x", "", "", people::PersonRole::Cc}));
    EXPECT_TRUE(people::people("To: eu@exemplo.com.br\r\n\r\n", false, own).empty());
}

TEST(People, StartingPointFollowsTheFolderIdentity) {
    // The first field is the folder identity that is compared. When it changes, none of the other
    // numbers here are carried over.
    const people::PeopleScan midway{"7:Sent", 1700000000, 900, 400, 2500, false};
    // Never scanned: from the start.
    EXPECT_EQ(people::starting_point(std::nullopt, "7:Sent", 1001),
              (people::PeopleScan{"7:Sent", 0, 0, 0, 0, false}));
    // Same identity: where it stood.
    EXPECT_EQ(people::starting_point(midway, "7:Sent", 1001), midway);
    // Another identity: finished, anchored at UIDNEXT - 1 (0 without UIDNEXT).
    EXPECT_EQ(people::starting_point(midway, "8:Sent", 57),
              (people::PeopleScan{"8:Sent", 0, 56, 1, 0, true}));
    EXPECT_EQ(people::starting_point(midway, "8:Sent", std::nullopt),
              (people::PeopleScan{"8:Sent", 0, 0, 1, 0, true}));
}

std::string wire(const imap::SearchKeys& keys) {
    return keys.wire(imap::Literals::synchronising);
}

TEST(CompletionQueries, ThreadAndRootSearches) {
    const std::vector<std::uint64_t> one = {17}, three = {1, 2, 3};
    EXPECT_EQ(wire(threads::query(one)), "NOT DRAFT X-GM-THRID 17");
    // The IMAP OR takes exactly two keys, so n threads need n - 1 of them in front: three threads
    // give two, read as (1 or 2) or 3.
    EXPECT_EQ(wire(threads::query(three)), "NOT DRAFT OR OR X-GM-THRID 1 X-GM-THRID 2 X-GM-THRID 3");
    const std::vector<std::string> root = {"r1@x"}, roots = {"r1@x", "r2@x"};
    EXPECT_EQ(wire(sent::query(root)), R"(OR HEADER Message-ID "<r1@x>" HEADER References "<r1@x>")");
    // Each root needs its own OR, for the root message itself or a message that refers to it, and
    // one more OR in front joins the two pairs.
    EXPECT_EQ(wire(sent::query(roots)), R"(OR OR HEADER Message-ID "<r1@x>" HEADER References "<r1@x>" )"
                                        R"(OR HEADER Message-ID "<r2@x>" HEADER References "<r2@x>")");
    imap::SearchKeys range;
    range.atom("UID").range(1, 41);
    EXPECT_EQ(wire(range), "UID 1:41");
    // A range of one number is written as that number alone.
    EXPECT_EQ(wire(imap::SearchKeys().atom("UID").range(7, 7)), "UID 7");
    // Zero is no valid UID, and a range that runs backwards is refused rather than turned round.
    EXPECT_TRUE(imap::SearchKeys().range(0, 3).refused());
    EXPECT_TRUE(imap::SearchKeys().range(5, 3).refused());
}

TEST(CompletionSelection, NewestPerThreadAndMissing) {
    std::vector<imap::ThreadRecord> records;
    for (std::uint32_t uid = 1; uid <= 60; ++uid)
        records.push_back({uid, 1000 + uid, 7, false});
    // These three have the highest UIDs, so if they counted, they would push older valid messages
    // out of the 50.
    records.push_back({61, 2000, 7, true});          // a draft
    records.push_back({62, std::nullopt, 7, false}); // no message id
    records.push_back({63, 3000, std::nullopt, false});
    records.push_back({5, 4000, 9, false}); // another thread
    auto kept = threads::newest_per_thread(records, 50);
    // The limit holds for each thread: 50 of thread 7, UIDs 11 to 60, and the single one of thread
    // 9. UID 5 occurs in both threads, and only the record of thread 9 survives, placed first
    // because the result is in UID order.
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept.front().uid, 5u);
    EXPECT_EQ(kept.front().thread_id, 9u);
    EXPECT_EQ(kept[1].uid, 11u);
    EXPECT_EQ(kept.back().uid, 60u);

    std::vector<imap::ThreadRecord> unknown;
    for (std::uint32_t uid = 1; uid <= 250; ++uid)
        unknown.push_back({uid, 5000 + uid, 1, false});
    unknown.push_back({300, std::nullopt, 1, false});
    // The known ids are those of UIDs 250 and 249, and UID 300 has no id to compare. That leaves 1
    // to 248, of which the newest 200 are 49 to 248, in ascending order.
    auto wanted = threads::missing(unknown, {"5250", "5249"}, 200);
    ASSERT_EQ(wanted.size(), 200u);
    EXPECT_EQ(wanted.front(), 49u);
    EXPECT_EQ(wanted.back(), 248u);

    const std::vector<sent::HeaderKey> headers = {{4, "m1"}, {9, "m2"}, {2, "m3"}};
    EXPECT_EQ(sent::missing(headers, {"m2"}, 200), (std::vector<std::uint32_t>{2, 4}));
    // The limit prefers the highest UID, not the first header given.
    EXPECT_EQ(sent::missing(headers, {}, 1), (std::vector<std::uint32_t>{9}));
}

TEST(CompletionKeys, MessageAndThreadKeys) {
    // With no bytes to hash, the result is the FNV-1a 64 starting value. The blanks of the next
    // case are trimmed before hashing, so they give the same key.
    EXPECT_EQ(keys::message_key(""), "mcbf29ce484222325");
    EXPECT_EQ(keys::message_key("  \t"), "mcbf29ce484222325");
    EXPECT_EQ(keys::message_key(" a@x "), keys::message_key("a@x"));
    EXPECT_EQ(keys::message_key("a"), "maf63dc4c8601ec8c"); // FNV-1a 64 of "a"
    // The first reference decides, and the message's own id only when there are none. A reply and
    // the root it names therefore share one key.
    EXPECT_EQ(keys::thread_key({"r1@x", "r2@x"}, "m@x"), keys::thread_key({}, "r1@x"));
    EXPECT_EQ(keys::thread_key({}, "m@x").substr(1), keys::message_key("m@x").substr(1));
    EXPECT_EQ(keys::thread_key({}, "m@x")[0], 't');
}

// Holds just the two fields this test fills; pick_threads is handed a span of this local type.
struct Header {
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> gmail_thread_id;
};

TEST(ThreadPick, EachThreadOnceAtItsFirstPlace) {
    // Thread 30 comes back at UID 4 and thread 10 at UID 6, neither of which may add an entry or
    // move the first one. The limit counts threads, not headers: 3 reaches as far as UID 5 to find
    // thread 20.
    const std::vector<Header> headers = {{1, 30}, {2, std::nullopt}, {3, 10}, {4, 30},
                                         {5, 20}, {6, 10},           {7, 40}};
    struct Case {
        std::size_t limit;
        std::vector<std::uint64_t> threads;
    };
    for (const auto& c : {Case{0, {}}, Case{2, {30, 10}}, Case{3, {30, 10, 20}}, Case{99, {30, 10, 20, 40}}})
        EXPECT_EQ(threads::pick_threads(std::span<const Header>(headers), c.limit), c.threads) << c.limit;

    const std::vector<Header> none = {{1, std::nullopt}, {2, std::nullopt}};
    EXPECT_TRUE(threads::pick_threads(std::span<const Header>(none), 5).empty());
}

} // namespace
} // namespace corvella::sync
