// The snooze state shared between devices: its JSON form and its merge into the local tables.

#include "support.h"

#include <fstream>
#include <sstream>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::snooze_sync_cases {
namespace {

using namespace snooze_sync;

// Checks the snooze state that devices exchange: from_json reads a remote state, merge_snoozes
// applies it to the local tables, and snooze_state with to_json turns the result back into text.
// That text is compared with golden files loaded by this helper, which drops trailing newlines
// because to_json writes none. A file that cannot be opened yields an empty string. Local rows are
// inserted by SQL before each merge, and a fixed present keeps the age limits exact.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(CORVELLA_FEATURES_GOLDEN) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    while (!content.empty() && content.back() == '\n')
        content.pop_back();
    return content;
}

// 2025-03-31T12:00:00Z: the window's cutoff is 2025-03-01T12:00:00Z.
const auto kNow = utc(2025, 3, 31, 12);

// Inserts rows directly, so a test can choose each timestamp itself, including an updated_at that
// is NULL.
class SnoozeSync : public FeatureStore {
protected:
    SnoozeSync() { add_account("acc"); }

    // The values are pasted into the statement, so they must not contain a single quote. A missing
    // updated time is written as the bare word NULL, without quotes.
    void snooze(const std::string& thread, const std::string& anchor, const std::string& until,
                const std::string& created, const std::optional<std::string>& updated) {
        sql("INSERT INTO mail_snoozes(account_id, thread_id, anchor, until, created_at, updated_at) VALUES "
            "('acc', '" +
            thread + "', '" + anchor + "', '" + until + "', '" + created + "', " +
            (updated ? "'" + *updated + "'" : std::string("NULL")) + ")");
    }
    void removal(const std::string& thread, const std::string& at) {
        sql("INSERT INTO mail_snooze_removed VALUES ('acc', '" + thread + "', '" + at + "')");
    }
};

// Local rows meet remote entries by thread id, so the thread names here have to agree with those
// in the golden files.
TEST_F(SnoozeSync, MergeAgainstGoldenState) {
    const std::string until = "2025-04-10T00:00:00Z";
    snooze("equal", "m1", until, "2025-03-01T00:00:00Z", "2025-03-20T00:00:00Z");
    snooze("local-newer", "m1", until, "2025-03-01T00:00:00Z", "2025-03-25T00:00:00Z");
    snooze("remote-newer", "m1", until, "2025-03-01T00:00:00Z", "2025-03-10T00:00:00Z");
    snooze("same-content", "m1", until, "2025-03-01T00:00:00Z", "2025-03-10T00:00:00Z");
    snooze("removed-by-remote", "m1", until, "2025-03-01T00:00:00Z", "2025-03-10T00:00:00Z");
    snooze("legacy", "m1", until, "2025-03-05T00:00:00Z", std::nullopt); // written before updated_at existed
    removal("old-removal-beats", "2025-03-25T00:00:00Z");
    removal("replaced-by-snooze", "2025-03-10T00:00:00Z");
    // This removal is 31 days old, one day before the cutoff, and the next is 29 days old, one day
    // after it; the pair straddles the limit.
    removal("aged-31-days", "2025-02-28T12:00:00Z");
    removal("recent-29-days", "2025-03-02T12:00:00Z");

    auto remote = from_json(golden("merge_remote.json"));
    ASSERT_TRUE(remote) << remote.error();
    auto changed = storage_->merge_snoozes("acc", *remote, kNow);
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_TRUE(*changed);

    auto state = storage_->snooze_state("acc", kNow);
    ASSERT_TRUE(state);
    // The comparison is on text, so the order of entries and keys counts as well as the values.
    EXPECT_EQ(to_json(*state), golden("merge_expected.json"));
    // A snooze taken over from the remote keeps its first creation time.
    EXPECT_EQ(scalar("SELECT created_at FROM mail_snoozes WHERE thread_id = 'remote-newer'"),
              "2025-03-01T00:00:00Z");
    // Only a removal existed for this thread locally, so there was no earlier creation time to
    // keep.
    EXPECT_EQ(scalar("SELECT created_at FROM mail_snoozes WHERE thread_id = 'replaced-by-snooze'"),
              "2025-03-20T00:00:00Z");

    // The same remote state again finds every thread settled.
    EXPECT_FALSE(storage_->merge_snoozes("acc", *remote, kNow).value());
    // A repeated merge must also leave the stored state as it was, beyond reporting no change.
    EXPECT_EQ(to_json(storage_->snooze_state("acc", kNow).value()), golden("merge_expected.json"));
}

TEST_F(SnoozeSync, MergeAnswersWhetherLocalSnoozesChanged) {
    // With no updated_at, the creation time of 10 March stands in when ages are compared: a
    // removal of 9 March loses to this snooze.
    snooze("s", "m1", "2025-04-10T00:00:00Z", "2025-03-10T00:00:00Z", std::nullopt);
    // The flag is the merge's return value; the two numbers are the rows expected in each table
    // afterwards.
    struct Case {
        const char* label;
        SnoozeState remote;
        bool changed;
        std::int64_t snoozes, removals;
    };
    // A removal may be dated up to one day after kNow: 2025-04-01T12:00:00Z is applied, and one
    // second more is ignored. A snooze may end up to 366 days after kNow, which is
    // 2026-04-01T12:00:00Z. A newer entry with the same anchor and until, or a removal of a thread
    // that is not snoozed, does not count as a change to local snoozes.
    const Case cases[] = {
        {"empty state", {}, false, 1, 0},
        {"newer, same anchor and until",
         {{{"s", "m1", "2025-04-10T00:00:00Z", "2025-03-11T00:00:00Z"}}, {}},
         false,
         1,
         0},
        {"removal of a thread without rows", {{}, {{"other", "2025-03-11T00:00:00Z"}}}, false, 1, 1},
        {"older removal", {{}, {{"s", "2025-03-09T00:00:00Z"}}}, false, 1, 0},
        {"removal a day ahead", {{}, {{"s", "2025-04-01T12:00:00Z"}}}, true, 0, 1},
        {"removal beyond a day ahead", {{}, {{"s", "2025-04-01T12:00:01Z"}}}, false, 1, 0},
        {"snooze ending a year ahead",
         {{{"n", "a", "2026-04-01T12:00:00Z", "2025-03-11T00:00:00Z"}}, {}},
         true,
         2,
         0},
        {"snooze ending later still",
         {{{"n", "a", "2026-04-01T12:00:01Z", "2025-03-11T00:00:00Z"}}, {}},
         false,
         1,
         0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string account = "case" + std::to_string(n++);
        add_account(account);
        // Each case starts from its own copy of the snooze in "acc", so one merge cannot affect
        // the next.
        sql("INSERT INTO mail_snoozes SELECT '" + account +
            "', thread_id, anchor, until, created_at, updated_at FROM mail_snoozes WHERE account_id = 'acc'");
        auto changed = storage_->merge_snoozes(account, c.remote, kNow);
        ASSERT_TRUE(changed);
        EXPECT_EQ(*changed, c.changed);
        EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snoozes WHERE account_id = '" + account + "'"), c.snoozes);
        EXPECT_EQ(count("SELECT COUNT(*) FROM mail_snooze_removed WHERE account_id = '" + account + "'"),
                  c.removals);
    }
}

TEST_F(SnoozeSync, StateJsonForm) {
    EXPECT_EQ(to_json({}), R"({"snoozes":[],"removed":[]})");
    EXPECT_EQ(to_json(storage_->snooze_state("acc", kNow).value()), R"({"snoozes":[],"removed":[]})");
    // The quote is escaped and the accented letter is written unescaped. "u" and "at" are not
    // times, yet they are written as given.
    EXPECT_EQ(to_json({{{"t\"1", "á", "u", "at"}}, {{"t2", "at"}}}),
              R"({"snoozes":[{"t":"t\"1","a":"á","u":"u","at":"at"}],"removed":[{"t":"t2","at":"at"}]})");

    // A missing array reads as empty and an unknown key is skipped. The values need only be
    // strings at this stage; "3" and "4" pass although they are not times.
    auto no_removed = from_json(R"({"snoozes":[{"t":"1","a":"2","u":"3","at":"4","extra":5}]})");
    ASSERT_TRUE(no_removed);
    EXPECT_EQ(*no_removed, (SnoozeState{{{"1", "2", "3", "4"}}, {}}));
    EXPECT_EQ(from_json("{}").value(), SnoozeState{});

    // One malformed entry makes the whole text unreadable; nothing is returned for the parts that
    // were fine. A repeated key is an error too, instead of the last one winning.
    const char* unreadable[] = {
        R"({"snoozes":[{"t":"1","a":"2","u":"3"}]})",   // no "at"
        R"({"removed":[{"t":"1","at":"2","at":"3"}]})", // "at" twice
        R"({"removed":[{"t":"1","at":2}]})",            // not a string
        R"({"snoozes":{}})",                            // not an array
        R"([])",                                        // not an object
        R"({"snoozes":[],"removed":[],"removed":[]})",  // key twice
        R"({"snoozes":[)",                              // cut short
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(from_json(text).has_value());
    }
}

// Only whole seconds ending in a capital Z on a real calendar date count as canonical. 29 February
// passes in 2024 and fails in 2025, while a fraction, "+00:00" or lower-case letters fail although
// they name a valid instant.
TEST_F(SnoozeSync, CanonicalTimes) {
    for (auto [text, canonical] : {std::pair{"2025-03-01T12:00:00Z", true},
                                   {"2024-02-29T23:59:59Z", true},
                                   {"2025-02-29T00:00:00Z", false},
                                   {"2025-03-01T24:00:00Z", false},
                                   {"2025-03-01T12:00:00.0Z", false},
                                   {"2025-03-01T12:00:00+00:00", false},
                                   {"2025-03-01t12:00:00z", false},
                                   {"99999-03-01T12:00:00Z", false},
                                   {"2025-03-01T12:00:60Z", false},
                                   {"", false}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(canonical_time(text), canonical);
    }
}

} // namespace
} // namespace corvella::storage::testing::snooze_sync_cases
