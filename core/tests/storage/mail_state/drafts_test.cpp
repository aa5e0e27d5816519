/*
 * Checks how the store keeps reply drafts and how it tracks the copies of them written elsewhere.
 * Listing the pending drafts gives each a mirror id, and marking one records which revision was
 * copied. Deleting a draft whose copy was recorded puts the mirror id in a removal queue, where it
 * stays until it is cleared. The tests drive the store's calls in that order, or break the order
 * on purpose, and read the tables directly to see what was left.
 */
#include "base/text/utf8.h"
#include "fixture.h"

#include <regex>

namespace corvella::storage::testing {
namespace {

using domain::outbox::Draft;

// Each test starts with account "a", four conversations and no drafts.
class DraftsTest : public MailStoreTest {
protected:
    // The conversations must exist first, because saving a draft into a missing one fails. None
    // has an external id, yet the two plain threads are listed for mirroring, so that column does
    // not decide what is listed.
    DraftsTest() {
        for (const char* key : {"thread:t1", "thread:t2", "thread:new:x", "chat:1"})
            add_conversation("a", key, std::nullopt);
    }

    // Drafts built here differ only in conversation, revision and body. The braces fill the fields
    // by position, so their order must follow the struct's.
    static Draft draft(const std::string& conversation, std::uint64_t revision,
                       const std::string& body = "oi") {
        return Draft{"a", conversation, body,     "reply",  {"bia@example.com"},
                     {},  {},           "Re: oi", revision, "2025-01-15T09:30:00Z"};
    }
    // The ASSERT leaves only this helper, so a test continues after a failed save.
    void save(const Draft& d) {
        auto saved = store().save_draft(d);
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
    }
    // No draft and a failed load both come back as nullopt; the failed load also fails the test.
    std::optional<Draft> load(const std::string& conversation) {
        auto loaded = store().load_draft("a", conversation);
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
        return loaded.value_or(std::nullopt);
    }
    // This is more than a read: the store assigns a mirror id to a listed draft that has none.
    // Several tests call it just for that effect and then read the ids with mirror_id.
    std::vector<DraftToMirror> to_mirror(const std::string& domain = "example.com") {
        auto listed = store().drafts_to_mirror("a", domain);
        EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().message());
        return listed.value_or(std::vector<DraftToMirror>{});
    }
    std::vector<std::string> listed_conversations() {
        std::vector<std::string> keys;
        for (const auto& item : to_mirror())
            keys.push_back(item.draft.conversation_id);
        // Sorted so that the expected lists don't depend on the order the store returns.
        std::ranges::sort(keys);
        return keys;
    }
    std::string mirror_id(const std::string& conversation) {
        return scalar("SELECT mirror_id FROM drafts WHERE conversation_id = '" + conversation + "'");
    }
    std::int64_t removals() { return count("SELECT COUNT(*) FROM mail_draft_removals"); }
    // The revision is the one that was copied, which may be older than the one now stored.
    void mark(const std::string& conversation, const std::string& id, std::uint64_t revision) {
        ASSERT_TRUE(store().mark_draft_mirrored("a", conversation, id, revision).has_value());
    }
};

// The steps share one row, each starting from what the step before left. After revision 5 with
// body "d", the save of revision 3 is dropped, and the second save of revision 5 replaces "d" with
// "f".
TEST_F(DraftsTest, RevisionsOnlyGrow) {
    struct Step {
        std::uint64_t revision;
        std::string body;
        std::uint64_t stored_revision;
        std::string stored_body;
    };
    const Step steps[] = {
        {0, "a", 1, "a"},                   // 0 is stored as 1
        {1, "b", 1, "b"},                   // an equal revision overwrites
        {0, "c", 1, "c"},                   // 0 again counts as 1
        {5, "d", 5, "d"}, {3, "e", 5, "d"}, // a late save of an older revision changes nothing and succeeds
        {5, "f", 5, "f"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.body);
        save(draft("thread:t1", step.revision, step.body));
        auto stored = load("thread:t1");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->revision, step.stored_revision);
        EXPECT_EQ(stored->body, step.stored_body);
    }
}

TEST_F(DraftsTest, LoadReturnsWhatWasSaved) {
    EXPECT_EQ(load("thread:t1"), std::nullopt);
    // The sample holds what could be lost on the way: a line break, a quote inside an address,
    // accents, two recipients in one list and none in another.
    Draft full{"a",     "thread:t1", "Olá,\nsegue.", "replyAll", {"Zoë <z@x.pt>", "a\"b"},
               {"c@x"}, {},          "Re: ação",     42,         "2025-01-15T09:30:00Z"};
    save(full);
    EXPECT_EQ(load("thread:t1"), full);
    // Compact arrays, characters outside ASCII written as UTF-8.
    EXPECT_EQ(scalar("SELECT to_json || cc_json || bcc_json FROM drafts"),
              "[\"Zoë <z@x.pt>\",\"a\\\"b\"][\"c@x\"][]");
}

TEST_F(DraftsTest, TextThatIsNotUtf8IsStoredRepaired) {
    // The byte FF cannot occur in valid UTF-8. The subject is split into two literals because a
    // hex escape takes every hex digit that follows, so an "a" in the same literal would be read
    // as part of the escape.
    Draft broken{"a",
                 "thread:t1",
                 "fim\xFF",
                 "reply",
                 {"x\xFF@y"},
                 {"\xFF"},
                 {},
                 "Re: \xFF"
                 "a",
                 1,
                 "2025-01-15T09:30:00Z\xFF"};
    save(broken);
    auto stored = load("thread:t1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->body, "fim\uFFFD");
    EXPECT_EQ(stored->subject, "Re: \uFFFDa");
    EXPECT_EQ(stored->to, std::vector<std::string>{"x\uFFFD@y"});
    EXPECT_EQ(stored->cc, std::vector<std::string>{"\uFFFD"});
    EXPECT_EQ(stored->updated_at, "2025-01-15T09:30:00Z\uFFFD");
    // 65533 is U+FFFD in decimal. Comparing inside SQLite shows that the repaired text is what was
    // stored, not something mended on load.
    EXPECT_EQ(scalar("SELECT count(*) FROM drafts WHERE body = 'fim' || char(65533)"), "1");
}

// The revision passed in is an upper limit. A stored 5 survives a clear at 4 and goes with a clear
// at 5 or 6.
TEST_F(DraftsTest, ClearKeepsANewerDraft) {
    save(draft("thread:t1", 5));
    ASSERT_TRUE(store().clear_draft("a", "thread:t1", 4).has_value());
    EXPECT_TRUE(load("thread:t1").has_value());
    ASSERT_TRUE(store().clear_draft("a", "thread:t1", 5).has_value());
    EXPECT_FALSE(load("thread:t1").has_value());
    save(draft("thread:t1", 5));
    ASSERT_TRUE(store().clear_draft("a", "thread:t1", 6).has_value());
    EXPECT_FALSE(load("thread:t1").has_value());
    EXPECT_TRUE(store().clear_draft("a", "thread:t1", 7).has_value()); // nothing there: no error
}

TEST_F(DraftsTest, RefusedWritesStoreNothing) {
    // 2 to the 63rd is one more than the largest signed 64-bit integer, which is the widest
    // integer SQLite stores.
    constexpr std::uint64_t too_large = std::uint64_t{1} << 63;
    Draft forward = draft("thread:t1", 1);
    forward.reply_mode = "forward";
    struct Case {
        const char* name;
        StorageResult<void> result;
    };
    // All six calls run while the array is built, before the first check. The clear, skip and mark
    // cases name a conversation without a draft. That alone is no error for a clear, as the test
    // above shows, so there it is the number that is refused.
    const Case cases[] = {
        {"reply mode", store().save_draft(forward)},
        {"no conversation", store().save_draft(draft("thread:gone", 1))},
        {"revision too large", store().save_draft(draft("thread:t1", too_large))},
        {"clear too large", store().clear_draft("a", "thread:t1", too_large)},
        {"skip too large", store().skip_draft_mirror("a", "thread:t1", too_large)},
        {"mark too large", store().mark_draft_mirrored("a", "thread:t1", "m", too_large)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(c.result.error().kind, StorageErrorKind::sqlite);
    }
    // Checked after all the calls, so a row left by any one of them would show here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM drafts"), 0);
    EXPECT_EQ(removals(), 0);
}

TEST_F(DraftsTest, StoredColumnsThatDoNotConvertFailTheRead) {
    // Each entry breaks one column: an object instead of an array, a number instead of a string,
    // text that isn't JSON, text that isn't a number, and a negative revision. The last one needs
    // the check constraints off to be written at all, and turns them on again for the statements
    // that follow.
    const char* corruptions[] = {
        "UPDATE drafts SET to_json = '{\"a\":1}'",
        "UPDATE drafts SET cc_json = '[1]'",
        "UPDATE drafts SET bcc_json = 'nada'",
        "UPDATE drafts SET revision = '2x'",
        "PRAGMA ignore_check_constraints = ON; UPDATE drafts SET revision = -1;"
        " PRAGMA ignore_check_constraints = OFF",
    };
    for (const char* corruption : corruptions) {
        SCOPED_TRACE(corruption);
        // A new row for each case keeps the corruptions apart and starts with no mirror id, which
        // the last check of the loop relies on.
        sql("DELETE FROM drafts");
        save(draft("thread:t1", 1));
        sql(corruption);
        auto loaded = store().load_draft("a", "thread:t1");
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, StorageErrorKind::sqlite);
        auto listed = store().drafts_to_mirror("a", "example.com");
        ASSERT_FALSE(listed.has_value());
        // The mirror id assigned before the failing read is rolled back with the call.
        EXPECT_EQ(mirror_id("thread:t1"), "NULL");
    }
    sql("DELETE FROM drafts");
    save(draft("thread:t1", 1));
    sql("UPDATE drafts SET to_json = '  [\"a\"]\n'");
    EXPECT_EQ(load("thread:t1")->to, std::vector<std::string>{"a"}); // blanks around the array are fine
}

TEST_F(DraftsTest, OnlyPendingReplyDraftsAreListedWithAStableMirrorId) {
    for (const char* key : {"thread:t1", "thread:t2", "thread:new:x", "chat:1"})
        save(draft(key, 1));
    auto first = to_mirror();
    // Four drafts were saved, but those of "thread:new:x" and "chat:1" are not listed.
    ASSERT_EQ(first.size(), 2u);
    // The id is 32 lowercase hex digits between a fixed prefix and the domain given to the
    // listing.
    const std::regex form("draft-[0-9a-f]{32}@example\\.com");
    for (const auto& item : first) {
        EXPECT_TRUE(std::regex_match(item.mirror_id, form)) << item.mirror_id;
        EXPECT_EQ(item.mirror_id, mirror_id(item.draft.conversation_id));
        EXPECT_EQ(std::optional(item.draft), load(item.draft.conversation_id));
    }
    EXPECT_NE(first[0].mirror_id, first[1].mirror_id);

    // Listed again until recorded, under the same id.
    auto second = to_mirror("other.org");
    ASSERT_EQ(second.size(), 2u);
    for (const auto& item : second)
        EXPECT_EQ(item.mirror_id, mirror_id(item.draft.conversation_id));

    // Kept to show at the end that the id outlives both the recording and a later edit.
    std::string t1 = mirror_id("thread:t1");
    mark("thread:t1", t1, 1);
    EXPECT_EQ(listed_conversations(), std::vector<std::string>{"thread:t2"});

    // Saving the mirrored revision again is not a change to mirror; a new revision is.
    save(draft("thread:t1", 1, "mesma revisão"));
    EXPECT_EQ(listed_conversations(), std::vector<std::string>{"thread:t2"});
    save(draft("thread:t1", 2, "nova"));
    EXPECT_EQ(listed_conversations(), (std::vector<std::string>{"thread:t1", "thread:t2"}));
    EXPECT_EQ(mirror_id("thread:t1"), t1);
    // Edits keep using the same copy, so there is nothing to delete.
    EXPECT_EQ(removals(), 0);
}

TEST_F(DraftsTest, EmptyDomainLeavesTheIdEndingWithTheAtSign) {
    save(draft("thread:t1", 1));
    auto listed = to_mirror("");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(std::regex_match(listed[0].mirror_id, std::regex("draft-[0-9a-f]{32}@")));
}

TEST_F(DraftsTest, EditsAndDeletesDuringAMirrorWriteAreSafe) {
    save(draft("thread:t1", 1));
    save(draft("thread:t2", 1));
    to_mirror();
    // Both ids are read now because t2's row is gone after the clear below.
    std::string t1 = mirror_id("thread:t1");
    std::string t2 = mirror_id("thread:t2");

    // t1 is edited while its copy of revision 1 is being written: it stays pending, nothing queued.
    save(draft("thread:t1", 2, "editado"));
    // The copy holds revision 1 and the draft is at 2. Recording it would make the edit look
    // mirrored, so the mark succeeds without storing anything.
    mark("thread:t1", t1, 1);
    EXPECT_EQ(scalar("SELECT mirrored_revision FROM drafts WHERE conversation_id = 'thread:t1'"), "NULL");
    EXPECT_EQ(removals(), 0);

    // t2 is cleared while its first copy is being written: the trigger saw no recorded copy, so
    // recording it queues the copy for deletion.
    ASSERT_TRUE(store().clear_draft("a", "thread:t2", 1).has_value());
    EXPECT_EQ(removals(), 0);
    mark("thread:t2", t2, 1);
    EXPECT_EQ(store().draft_removals("a"), std::vector<std::string>{t2});
    // The set joins ids of live drafts with ids waiting for removal: t1 comes from its draft, t2
    // from the queue.
    EXPECT_EQ(store().own_draft_ids("a"), (std::set<std::string>{t1, t2}));

    // Cleared and saved anew in between: the new draft gets a new id; the old copy is queued.
    save(draft("thread:t2", 3));
    to_mirror();
    // Empties the queue, so that the entry found below can only come from the mark that follows.
    ASSERT_TRUE(store().clear_draft_removal("a", t2).has_value());
    // The revision matches the new draft, but the id belongs to the deleted one. The id decides:
    // the copy is queued and the new draft keeps its own id.
    mark("thread:t2", t2, 3);
    EXPECT_EQ(store().draft_removals("a"), std::vector<std::string>{t2});
    EXPECT_NE(mirror_id("thread:t2"), t2);

    ASSERT_TRUE(store().clear_draft_removal("a", t2).has_value());
    ASSERT_TRUE(store().clear_draft_removal("a", t2).has_value()); // already gone: no error
    EXPECT_EQ(store().own_draft_ids("a"), (std::set<std::string>{t1, mirror_id("thread:t2")}));
}

TEST_F(DraftsTest, DeletingAMirroredDraftQueuesItsCopyOnce) {
    for (const char* key : {"thread:t1", "thread:t2"})
        save(draft(key, 1));
    // The fixture has no such conversation. This one is deleted further down to see what happens
    // to its draft.
    add_conversation("a", "thread:t3", "t3");
    save(draft("thread:t3", 1));
    to_mirror();
    std::string t1 = mirror_id("thread:t1");
    std::string t3 = mirror_id("thread:t3");
    mark("thread:t1", t1, 1);
    mark("thread:t3", t3, 1);

    // t2 was listed but its copy never recorded: deleting it queues nothing.
    ASSERT_TRUE(store().clear_draft("a", "thread:t2", 1).has_value());
    EXPECT_EQ(removals(), 0);

    // t1's copy is already queued (by hand from the server list): the first time stamp stays.
    ASSERT_TRUE(store().add_draft_removal("a", t1).has_value());
    // An old stamp makes it visible if a later insert replaces the row instead of leaving it.
    sql("UPDATE mail_draft_removals SET created_at = '2020-01-01T00:00:00Z'");
    ASSERT_TRUE(store().add_draft_removal("a", t1).has_value());
    EXPECT_EQ(store().own_draft_ids("a"), (std::set<std::string>{t1, t3}));
    // The draft was recorded as mirrored, so deleting it queues its id a second time. The queue
    // still has one row, with the old stamp.
    ASSERT_TRUE(store().clear_draft("a", "thread:t1", 1).has_value());
    EXPECT_EQ(removals(), 1);
    EXPECT_EQ(scalar("SELECT created_at FROM mail_draft_removals"), "2020-01-01T00:00:00Z");

    // A deleted conversation takes its mirrored draft along and queues the copy too.
    sql("DELETE FROM conversations WHERE id = 'thread:t3'");
    // Fixed stamps put t1's entry, of 2020, before t3's, of 2021, whatever the clock says. That is
    // the order expected from the list.
    sql("UPDATE mail_draft_removals SET created_at = '2021-01-01T00:00:00Z' WHERE mirror_id <> '" + t1 + "'");
    EXPECT_EQ(store().draft_removals("a"), (std::vector<std::string>{t1, t3}));
    EXPECT_EQ(store().draft_removals("b"), std::vector<std::string>{});
}

TEST_F(DraftsTest, SkippingOnlyAppliesToDraftsNeverMirrored) {
    save(draft("thread:t1", 1));
    save(draft("thread:t2", 1));
    // Gives both drafts their ids, which the mark and the last part of the test need.
    to_mirror();
    std::string t2 = mirror_id("thread:t2");

    ASSERT_TRUE(store().skip_draft_mirror("a", "thread:t1", 2).has_value()); // not the current revision
    EXPECT_EQ(listed_conversations(), (std::vector<std::string>{"thread:t1", "thread:t2"}));
    ASSERT_TRUE(store().skip_draft_mirror("a", "thread:t1", 1).has_value());
    EXPECT_EQ(listed_conversations(), std::vector<std::string>{"thread:t2"});

    // Mirrored once, then edited: a skip changes nothing, the copy must still be updated.
    mark("thread:t2", t2, 1);
    // The recorded copy holds revision 1 and the draft is now at 2, so it is pending again.
    save(draft("thread:t2", 2));
    ASSERT_TRUE(store().skip_draft_mirror("a", "thread:t2", 2).has_value());
    EXPECT_EQ(listed_conversations(), std::vector<std::string>{"thread:t2"});

    // A skipped draft that has a mirror id is queued like a mirrored one when deleted.
    std::string t1 = mirror_id("thread:t1");
    ASSERT_TRUE(store().clear_draft("a", "thread:t1", 1).has_value());
    EXPECT_EQ(store().draft_removals("a"), std::vector<std::string>{t1});
    EXPECT_EQ(removals(), 1);
}

} // namespace
} // namespace corvella::storage::testing
