// The people scan against a private Dovecot on loopback (tests/peers/dovecot.sh).
#include "sync/dovecot_fixture.h"
#include "sync/mailbox.h"
#include "sync/people.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using namespace testing_support;

std::string sent_to(int n) {
    return "From: alice@example.org\r\nTo: p" + std::to_string(n % 7) + "@example.org\r\nSubject: s" +
           std::to_string(n) + "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nx\r\n";
}

class PeopleDovecot : public DovecotStore {
protected:
    bool round(std::int64_t now) {
        auto s = open();
        EXPECT_TRUE(testing::run(io_, mailbox::examine(s, "INBOX")));
        auto changed = testing::run(io_, people::scan(s, *store_, account_, now));
        if (!changed)
            throw std::runtime_error(changed.error());
        return *changed;
    }
    people::PeopleScan record(const std::string& kind) {
        auto found = store_->people_scan(account_.id, kind).value();
        if (!found)
            throw std::runtime_error("no record for " + kind);
        return *found;
    }
    std::string counts(const std::string& address) {
        return scalar("SELECT sent || '/' || received FROM mail_people WHERE address = '" + address + "'");
    }
};

// 12,000 sent messages: 2,500 per round, newest first, finished after 5,000; later rounds take only
// new mail, and only once the recheck interval has passed. The store is reopened between rounds,
// as after an engine restart: the scan resumes from its stored record.
TEST_F(PeopleDovecot, ALargeSentFolderIsReadBackInBoundedRounds) {
    seed(1, 12000, "Sent", sent_to);
    const std::int64_t t0 = 1'800'000'000;
    round(t0);
    auto first = record("sent");
    EXPECT_EQ(first.scanned, 2500u);
    EXPECT_EQ(first.floor_uid, 9501u);
    EXPECT_EQ(first.newest_uid, 12000u);
    EXPECT_FALSE(first.done);
    EXPECT_TRUE(record("inbox").done); // an empty INBOX is finished at once

    store_.reset();
    store_.emplace(storage::testing::open_store(dir_.path() / "store.db"));
    round(t0 + 60);
    auto second = record("sent");
    EXPECT_EQ(second.scanned, 5000u);
    EXPECT_EQ(second.floor_uid, 7001u);
    EXPECT_TRUE(second.done);
    // 5,000 messages to p0..p6, 3 points each.
    EXPECT_EQ(scalar("SELECT SUM(sent) FROM mail_people"), "15000");

    append("Sent", sent_to(7)); // to p0
    round(t0 + 120);            // too soon: nothing planned
    EXPECT_EQ(record("sent").newest_uid, 12000u);
    round(t0 + 60 + 1800);
    EXPECT_EQ(record("sent").newest_uid, 12001u);
    EXPECT_EQ(scalar("SELECT SUM(sent) FROM mail_people"), "15003");
}

TEST_F(PeopleDovecot, ListMailAndTheOwnAddressAddNobody) {
    append("INBOX", "From: Ana <ana@example.org>\r\nTo: alice@example.org\r\nDate: Mon, 7 Dec 2026 09:00:00 "
                    "-0300\r\n\r\nx\r\n");
    append("INBOX", "From: list@example.org\r\nList-Id: <news.example.org>\r\n\r\nx\r\n");
    append("INBOX", "From: Alice <ALICE@example.org>\r\n\r\nx\r\n");
    append("Sent",
           "From: alice@example.org\r\nTo: alice@example.org\r\nCc: Bia <bia@example.org>\r\n\r\nx\r\n");
    EXPECT_FALSE(round(1'800'000'000));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_people"), "2");
    EXPECT_EQ(counts("ana@example.org"), "0/1");
    EXPECT_EQ(counts("bia@example.org"), "2/0");
    EXPECT_EQ(scalar("SELECT last_at FROM mail_people WHERE address = 'ana@example.org'"),
              "2026-12-07T12:00:00Z");
    EXPECT_TRUE(record("sent").done);
    EXPECT_TRUE(record("inbox").done);
}

// A Sent folder empty at the first round is still read once mail is sent.
TEST_F(PeopleDovecot, AnEmptySentFolderIsScannedLater) {
    const std::int64_t t0 = 1'800'000'000;
    round(t0);
    EXPECT_TRUE(record("sent").done);
    EXPECT_EQ(record("sent").newest_uid, 0u);
    append("Sent", sent_to(3)); // to p3
    round(t0 + 1800);
    EXPECT_EQ(counts("p3@example.org"), "3/0");
    EXPECT_EQ(record("sent").newest_uid, 1u);
    round(t0 + 3600);
    EXPECT_EQ(counts("p3@example.org"), "3/0"); // not counted twice
}

} // namespace
} // namespace corvella::sync
