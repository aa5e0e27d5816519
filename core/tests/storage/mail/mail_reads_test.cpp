/*
 * Checks the read side of the mail store against a real database file: listings, visibility,
 * scopes, counts and the decoded mail kept between reads. Mail is seeded through batches in the
 * INBOX and CONTEXT scopes, raw SQL then edits or damages rows, and the next read must follow the
 * rows. The large-inbox tests compare the store with counts worked out from the seed or by plain
 * SQL. The last tests compare a long-lived store with one opened afresh on the same file, and use
 * a decode counter and object identity to show how much was reused.
 */
#include "support.h"

#include <algorithm>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace corvella::storage {
// Read in a failed expectation: found by its argument's namespace.
inline void PrintTo(const OlderInbox& o, std::ostream* out) {
    *out << o.conversations << " conversations, " << o.unread << " unread (" << o.unread_primary << " / "
         << o.unread_updates << " / " << o.unread_promotions << ")";
}

} // namespace corvella::storage

namespace corvella::storage::testing {
namespace {

using domain::MailRecord;

// Keeps the order of the records, so comparing the result with a list also checks the sorting.
std::vector<std::string> ids(const std::vector<MailRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r.id);
    return out;
}

// Starts both scopes before a test runs, because a batch for a scope that was not begun is
// refused. Inbox mail and context mail share the messages table and differ by their scope column.
class MailReads : public MailStore {
protected:
    void SetUp() override {
        add_account();
        begin("INBOX");
        begin("CONTEXT");
    }
    // A failed ASSERT_TRUE here ends the helper and not the test that called it. The identity "7"
    // has to match the one the scope was begun with; another identity is refused, as the context
    // tests show with "8".
    void inbox(std::vector<MailRecord> records) {
        ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", records, std::nullopt, "1"));
    }
    void context(std::vector<MailRecord> records) {
        ASSERT_TRUE(store().apply_context_batch("a1", "7", records));
    }
    // Builds a message written by the account's owner. Whether mail is one's own is taken from
    // author_self, not from comparing addresses.
    MailRecord own(const std::string& id, const std::string& thread, std::uint32_t uid,
                   const std::string& at) {
        MailRecord r = message(id, thread, uid, at);
        r.author_self = true;
        return r;
    }
};

// The limit picks from the newest end, but the result is then given oldest first: with 3 of the 4
// inbox messages, d is the one dropped and a leads. The context message x is newer than all of
// them and still does not appear. A limit of 0 gives an empty list, not an error.
TEST_F(MailReads, RecentMailIsTheNewestInboxMailOldestFirst) {
    inbox({message("a", "t1", 3, "2025-01-02T00:00:00Z"), message("b", "t2", 1, "2025-01-03T00:00:00Z"),
           message("c", "t3", 2, "2025-01-03T00:00:00Z"), message("d", "t4", 4, "2025-01-01T00:00:00Z")});
    context({message("x", "t1", 9, "2025-02-01T00:00:00Z")});
    EXPECT_EQ(ids(store().recent_mail("a1", 3).value()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ids(store().recent_mail("a1", 10).value()), (std::vector<std::string>{"d", "a", "b", "c"}));
    EXPECT_TRUE(store().recent_mail("a1", 0).value().empty());

    // An object where the address list should be makes the whole read fail; the damaged row is not
    // skipped.
    sql("UPDATE messages SET to_json = '{}' WHERE id = 'd'");
    EXPECT_FALSE(store().recent_mail("a1", 10));
}

// Walks past newer candidates that carry no usable name: d was received, c has its address as its
// name, and b has an empty name. That leaves a, the oldest. With no candidate the answer is an
// empty optional inside a successful result.
TEST_F(MailReads, OwnDisplayNameComesFromTheNewestOwnMessageThatCarriesOne) {
    EXPECT_EQ(store().own_display_name("a1").value(), std::nullopt);
    MailRecord named = own("a", "t1", 1, "2025-01-01T00:00:00Z");
    named.sender_name = "Ana Silva";
    MailRecord empty = own("b", "t1", 2, "2025-01-02T00:00:00Z");
    empty.sender_name = "";
    MailRecord address = own("c", "t1", 3, "2025-01-03T00:00:00Z");
    address.sender_name = address.sender_address;
    MailRecord received = message("d", "t1", 4, "2025-01-04T00:00:00Z");
    inbox({named, empty, address, received});
    EXPECT_EQ(store().own_display_name("a1").value(), "Ana Silva");

    // A message without a folder scope does not count.
    sql("UPDATE messages SET scope = NULL WHERE id = 'a'");
    EXPECT_EQ(store().own_display_name("a1").value(), std::nullopt);
}

// The HTML view and its extras are stored in separate columns, so damage to view_json costs the
// extras and leaves the HTML readable. Message p was written without a rich view and answers the
// same as an unknown id: success with no value.
TEST_F(MailReads, RichViewToleratesDamagedExtras) {
    MailRecord rich = message("r", "t1", 1);
    rich.rich = domain::MailRich{"<b>x</b>", {"t1", "t2"}, 7};
    inbox({rich, message("p", "t1", 2)});
    EXPECT_EQ(store().mail_rich("a1", "r").value(), rich.rich);
    EXPECT_EQ(store().mail_rich("a1", "p").value(), std::nullopt);
    EXPECT_EQ(store().mail_rich("a1", "missing").value(), std::nullopt);

    // The values are SQL literals, quotes included, so the first one is a real NULL. A missing key
    // takes its default, and an array is read in key order, so 5 is cleanedLinks. Anything that
    // does not decode drops all the extras together: 4294967296 exceeds 32 bits by one, and the
    // valid tracker beside it is lost too. A repeated key or trailing text has the same effect.
    const std::pair<const char*, domain::MailRich> cases[] = {
        {"NULL", {"<b>x</b>", {}, 0}},
        {R"('{"trackers":["a"]}')", {"<b>x</b>", {"a"}, 0}},
        {R"('[5,["a"]]')", {"<b>x</b>", {"a"}, 5}},
        {R"('{"cleanedLinks":4294967296,"trackers":["a"]}')", {"<b>x</b>", {}, 0}},
        {R"('{"cleanedLinks":1,"cleanedLinks":2}')", {"<b>x</b>", {}, 0}},
        {R"('{"cleanedLinks":1} x')", {"<b>x</b>", {}, 0}},
        {R"('not json')", {"<b>x</b>", {}, 0}},
    };
    for (const auto& [view_json, expected] : cases) {
        sql(std::string("UPDATE messages SET view_json = ") + view_json + " WHERE id = 'r'");
        EXPECT_EQ(store().mail_rich("a1", "r").value(), expected) << view_json;
    }
}

// Covers three listings with different reach: chains and threads start from inbox mail, while
// mail_ids covers both scopes.
TEST_F(MailReads, InboxListingsForThreadContext) {
    MailRecord first = message("a", "t1", 1, "2025-01-01T00:00:00Z");
    first.rfc_message_id = "<a@x>";
    MailRecord second = message("b", "t2", 2, "2025-01-02T00:00:00Z");
    second.rfc_message_id = "<b@x>";
    second.references = {"<a@x>", "<z@x>"};
    inbox({first, second, message("c", "t3", 3, "2025-01-03T00:00:00Z")});
    // A context message makes t1 the most recently active thread; t9 lies only in the context.
    context({message("x", "t1", 9, "2025-02-01T00:00:00Z"), message("y", "t9", 10, "2025-03-01T00:00:00Z")});

    using Chain = std::pair<std::string, std::vector<std::string>>;
    // Newest first, the reverse of the message listings. c is left out, as no Message-ID was set
    // for it here, and the context messages x and y are left out as well. An empty reference list
    // is still reported for a.
    EXPECT_EQ(store().inbox_chains("a1", 300).value(),
              (std::vector<Chain>{{"<b@x>", {"<a@x>", "<z@x>"}}, {"<a@x>", {}}}));
    // Threads are ordered by their latest message in either scope: x from February puts t1 ahead
    // of t3 and t2, although its inbox message is the oldest. t9 has no inbox message and is not
    // listed. A limit of 1 therefore gives t1.
    EXPECT_EQ(store().inbox_threads("a1", 100).value(), (std::vector<std::string>{"t1", "t3", "t2"}));
    EXPECT_EQ(store().inbox_threads("a1", 1).value(), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(store().mail_ids("a1").value(), (std::set<std::string>{"a", "b", "c", "x", "y"}));
    // Asked by candidates: the whole set's answer, kept to the candidates (any scope, repeats once).
    const std::vector<std::pair<std::vector<std::string>, std::set<std::string>>> candidates = {
        {{}, {}},
        {{"q"}, {}},
        {{"a", "x", "q", "c"}, {"a", "c", "x"}},
        {{"y", "y"}, {"y"}},
    };
    for (const auto& [among, stored] : candidates)
        EXPECT_EQ(store().mail_ids("a1", among).value(), stored) << among.size();
    // An account that has no mail answers with an empty set, not with an error, although a1 holds
    // both ids.
    EXPECT_EQ(store().mail_ids("a2", {"a", "b"}).value(), std::set<std::string>{});
    // A row whose scope is NULL counts as not stored, even when it is asked for by id. The scope
    // is put back afterwards because the next check needs the inbox as it was.
    sql("UPDATE messages SET scope = NULL WHERE id = 'c'");
    EXPECT_EQ(store().mail_ids("a1", {"b", "c"}).value(), std::set<std::string>{"b"});
    sql("UPDATE messages SET scope = 'INBOX' WHERE id = 'c'");

    sql("UPDATE messages SET references_json = '{}' WHERE id = 'a'");
    // One undecodable reference list fails the whole listing, although the chain of b could still
    // be read.
    auto broken = store().inbox_chains("a1", 300);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, StorageErrorKind::sqlite);
}

TEST_F(MailReads, ContextAndIndexScopesRetainApplyAndClear) {
    inbox({message("a", "t1", 1)});
    context({message("a", "t1", 50), message("x", "t1", 51), message("y", "t2", 52), message("z", "t3", 53)});
    // The inbox row never became a context row.
    EXPECT_EQ(scalar("SELECT scope || remote_uid FROM messages WHERE id = 'a'"), "INBOX1");
    // Gives two conversations something besides mail: an archive mark on t2 and a draft on t3. The
    // retain call below treats them differently.
    sql("INSERT INTO mail_archive (account_id, thread_id, anchor, archived_at) VALUES ('a1', 't2', 'x', 'c');"
        "INSERT INTO drafts VALUES ('a1', 'thread:t3', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u', NULL, "
        "NULL)");

    // Takes the uids to keep and returns how many messages went: y (52) and z (53). The repeated
    // 51 and the unknown 99 do no harm, and the inbox message is out of its reach.
    EXPECT_EQ(store().retain_context("a1", "7", {51, 51, 99}).value(), 2u);
    EXPECT_EQ(store().mail_uids("a1", "CONTEXT").value(), (std::vector<std::uint32_t>{51}));
    // The mark of t2 went together with its last message. Conversation t3 has lost its mail too
    // but stays, because a draft still hangs on it.
    EXPECT_EQ(count("SELECT count(*) FROM mail_archive"), 0);
    EXPECT_EQ(scalar("SELECT group_concat(id, ',') FROM (SELECT id FROM conversations ORDER BY id)"),
              "thread:t1,thread:t3");
    EXPECT_EQ(store().retain_context("a1", "7", {51}).value(), 0u);

    // An identity other than the stored one is refused before anything changes. This matters most
    // for the empty keep list, which would otherwise remove the whole scope. The refused batch
    // below leaves no row behind either.
    EXPECT_FALSE(store().retain_context("a1", "8", {}));
    EXPECT_FALSE(store().apply_context_batch("a1", "8", {message("n", "t5", 60)}));
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE id = 'n'"), 0);

    // The count covers context mail only, so x is counted and the inbox message a survives.
    EXPECT_EQ(store().clear_context("a1").value(), 1u);
    EXPECT_EQ(store().clear_context("a1").value(), 0u);
    EXPECT_EQ(store().mail_ids("a1").value(), (std::set<std::string>{"a"}));

    // The offline index: same protocol under its own keys.
    EXPECT_FALSE(store().apply_index_batch("a1", "INDEX:all", "1", {message("i1", "t7", 5)}));
    // The refusal just above came from the scope not being begun; the same message is accepted
    // once it is.
    begin("INDEX:all", "1");
    ASSERT_TRUE(
        store().apply_index_batch("a1", "INDEX:all", "1", {message("i1", "t7", 5), message("i2", "t8", 6)}));
    // An empty batch is valid and deletes nothing: the retain that follows still finds both
    // messages.
    ASSERT_TRUE(store().apply_index_batch("a1", "INDEX:all", "1", {}));
    // With the right identity an empty keep list means that nothing is kept. The two conversations
    // have no draft, so they go along with their mail.
    EXPECT_EQ(store().retain_index("a1", "INDEX:all", "1", {}).value(), 2u);
    EXPECT_EQ(count("SELECT count(*) FROM conversations WHERE id IN ('thread:t7', 'thread:t8')"), 0);
}

// Decides which conversations are shown. One is shown for its inbox mail, or when it holds only
// the owner's messages and a recent successful send matches one of them. Each thread below breaks
// one of these conditions, and most carry a later date than the visible ones, so a wrongly
// admitted thread would be noticed.
TEST_F(MailReads, VisibleConversations) {
    add_account("g1", "gmail");
    inbox({message("in", "t_inbox", 1, "2025-01-01T00:00:00Z")});
    // Received mail only in the context: never visible, however recent.
    context({message("ctx", "t_ctx", 2, "2025-06-01T00:00:00Z")});
    // Own messages only, matched to sends by Message-ID.
    MailRecord recent = own("s_recent", "t_recent", 3, "2025-01-02T00:00:00Z");
    recent.rfc_message_id = "<recent@x>";
    MailRecord old = own("s_old", "t_old", 4, "2025-01-03T00:00:00Z");
    old.rfc_message_id = "<old@x>";
    MailRecord failed = own("s_failed", "t_failed", 5, "2025-01-04T00:00:00Z");
    failed.rfc_message_id = "<failed@x>";
    // Own message plus a received one in the same thread, outside the inbox: not visible.
    MailRecord mixed = own("s_mixed", "t_mixed", 6, "2025-01-05T00:00:00Z");
    mixed.rfc_message_id = "<mixed@x>";
    // A send without a Message-ID matches no stored mail by it, not even mail with an empty one.
    MailRecord blank = own("s_blank", "t_blank", 8, "2025-01-06T00:00:00Z");
    blank.rfc_message_id = "";
    context({recent, old, failed, mixed, blank, message("r_mixed", "t_mixed", 7, "2025-01-05T00:00:00Z")});
    // Inserts a send whose creation time is an offset from SQLite's current time. The 30-day
    // window moves with the clock, so fixed dates would make the test fail some day. The arguments
    // are pasted into the SQL text and must not contain quotes.
    auto send = [&](const std::string& account, const std::string& id, const std::string& conversation,
                    const std::string& state, const std::string& age, const std::string& message_id,
                    const std::string& reference) {
        sql("INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, "
            "cc_json, subject,"
            " state, created_at, updated_at, message_id, remote_reference) VALUES ('" +
            id + "', '" + account + "', '" + conversation + "', 'b', 'reply', '[]', '[]', 's', '" + state +
            "', strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '" + age + "'), 'u', '" + message_id + "', '" +
            reference + "')");
    };
    // 29 and 31 days lie on either side of the 30-day window. The failed send is young enough and
    // its Message-ID matches, so its state alone keeps t_failed hidden; t_mixed is hidden by the
    // received message in its thread.
    send("a1", "o1", "thread:t_recent", "sent", "-29 days", "<recent@x>", "");
    send("a1", "o2", "thread:t_old", "sent", "-31 days", "<old@x>", "");
    send("a1", "o3", "thread:t_failed", "failed", "-1 days", "<failed@x>", "");
    send("a1", "o4", "thread:t_mixed", "sent", "-1 days", "<mixed@x>", "");
    send("a1", "o5", "thread:t_blank", "sent", "-1 days", "", "");

    auto visible = store().conversation_mail("a1", 100);
    ASSERT_TRUE(visible) << visible.error().message();
    EXPECT_EQ(ids(*visible), (std::vector<std::string>{"in", "s_recent"}));
    // The limit counts conversations and keeps the most recent, so the inbox conversation makes
    // way for the newer sent one.
    EXPECT_EQ(ids(store().conversation_mail("a1", 1).value()), (std::vector<std::string>{"s_recent"}));

    // Once the send is older than 30 days the conversation drops out.
    sql("UPDATE send_operations SET created_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-30 days', '-1 "
        "minutes')"
        " WHERE id = 'o1'");
    EXPECT_EQ(ids(store().conversation_mail("a1", 100).value()), (std::vector<std::string>{"in"}));

    // On a Gmail REST account the send's delivery reference names the stored message.
    sql("INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
        " VALUES ('g1', 'thread:gt', 'gt', 'email', 'x', '[]');"
        "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, remote_uid) VALUES ('g1', 'thread:gt', '255', 1, 's', 'b', '[]', '[]', "
        "'[]',"
        " 'CONTEXT', 1)");
    // The Message-ID matches no stored mail on purpose, so the match must come from the reference:
    // it is hexadecimal while the stored id is decimal, and ff is 255.
    send("g1", "g_o", "thread:gt", "sent", "-1 days", "<other@x>", "ff");
    EXPECT_EQ(ids(store().conversation_mail("g1", 100).value()), (std::vector<std::string>{"255"}));
    // The rows stay the same and only the provider changes, which shows that matching by reference
    // depends on the account's kind.
    sql("UPDATE accounts SET provider = 'gmail_password' WHERE id = 'g1'");
    EXPECT_TRUE(store().conversation_mail("g1", 100).value().empty());
}

// Equal dates are settled by conversation id, ascending, for both the choice and the order. b was
// put in the batch first and belongs to t2, so a limit of 1 that went by insertion order would
// give b instead of a.
TEST_F(MailReads, VisibleConversationsOfOneDateComeByConversationId) {
    inbox({message("b", "t2", 1, "2025-01-02T00:00:00Z"), message("a", "t1", 2, "2025-01-02T00:00:00Z"),
           message("c", "t3", 3, "2025-01-01T00:00:00Z")});
    EXPECT_EQ(ids(store().conversation_mail("a1", 1).value()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(store().conversation_mail("a1", 2).value()), (std::vector<std::string>{"a", "b"}));
}

// A large new-mail sync leaves thousands of inbox conversations beyond the shown hundred; moving or
// snoozing shown ones must not shrink the list, and the counts of the rest must cover the whole store.
class LargeInbox : public MailReads {
protected:
    static constexpr int kConversations = 3'000;
    // Assigned in turn by i % 4. The null entry leaves a message without a category, and the
    // counts treat it as primary.
    static constexpr const char* kCategories[] = {"primary", "updates", "promotions", nullptr};

    // The base SetUp must run first, since it begins the scopes the batch is written to. All 3,000
    // messages go in one batch, with uids from 1 upwards because uid i + 1 belongs to message i.
    void SetUp() override {
        MailReads::SetUp();
        std::vector<MailRecord> batch;
        for (int i = 0; i < kConversations; ++i) {
            MailRecord r = message(id(i), thread(i), static_cast<std::uint32_t>(i + 1), at(i));
            r.unseen = i % 10 != 0; // every tenth read
            if (const char* category = kCategories[i % 4])
                r.category = category;
            batch.push_back(std::move(r));
        }
        inbox(std::move(batch));
    }
    // Conversation i is newer than every conversation below it.
    static std::string id(int i) { return "m" + std::to_string(i); }
    static std::string thread(int i) { return "t" + std::to_string(i); }
    // One minute per conversation, with 1440 minutes to a day. For i = 2999 this gives day 3, hour
    // 49 % 24 = 1 and minute 59, so 2025-01-03T01:59:00Z. The zero padding makes text order equal
    // to time order.
    static std::string at(int i) {
        return fmt::format("2025-01-{:02}T{:02}:{:02}:00Z", 1 + i / 1440, i / 60 % 24, i % 60);
    }
    std::vector<std::string> shown_ids() {
        auto shown = store().shown_conversations("a1", 100);
        EXPECT_TRUE(shown) << shown.error().message();
        std::vector<std::string> out;
        // A failed read is reported by the expectation above and then treated as an empty list, so
        // the helper can go on. The ids are sorted because the callers compare which conversations
        // are shown, not their order.
        for (const auto& c : shown.value_or(std::vector<SharedConversation>{}))
            out.push_back(c->id);
        std::ranges::sort(out);
        return out;
    }
    // What the counts of the conversations outside `shown` and `aside` must be, from the seed.
    static OlderInbox expected(const std::set<int>& shown, const std::set<int>& aside) {
        OlderInbox want;
        // Each seeded conversation holds exactly one message, so one pass can count conversations
        // and unread messages together. Read ones, every tenth, add to the conversations alone.
        for (int i = 0; i < kConversations; ++i) {
            if (shown.contains(i) || aside.contains(i))
                continue;
            ++want.conversations;
            if (i % 10 == 0)
                continue;
            ++want.unread;
            const char* category = kCategories[i % 4];
            if (category && std::string_view(category) == "updates")
                ++want.unread_updates;
            else if (category && std::string_view(category) == "promotions")
                ++want.unread_promotions;
            else
                ++want.unread_primary;
        }
        return want;
    }
    static std::vector<std::string> conversations(const std::set<int>& numbers) {
        std::vector<std::string> out;
        for (int i : numbers)
            out.push_back("thread:" + thread(i));
        // The set is in numeric order but the ids are compared as text, where thread:t10 comes
        // before thread:t2, so it must be sorted again to match shown_ids.
        std::ranges::sort(out);
        return out;
    }
    // Half open: `to` itself is not included, which is why the callers pass newest + 1.
    static std::set<int> range(int from, int to) {
        std::set<int> out;
        for (int i = from; i < to; ++i)
            out.insert(i);
        return out;
    }
};

// Follows one store through moves, snoozes, direct edits and undoing. Each part continues from the
// state the previous one left, so the order of the steps matters.
TEST_F(LargeInbox, ShownConversationsKeepAHundredInTheInboxAsConversationsAreMovedOrSnoozed) {
    const int newest = kConversations - 1;
    EXPECT_EQ(shown_ids(), conversations(range(newest - 99, newest + 1)));
    auto older = store().older_inbox("a1", shown_ids());
    ASSERT_TRUE(older) << older.error().message();
    EXPECT_EQ(*older, expected(range(newest - 99, newest + 1), {}));
    // A plain number beside the computed expectation: 3,000 seeded less the hundred shown. It does
    // not depend on the helper's own arithmetic.
    EXPECT_EQ(older->conversations, 2'900u);

    // Fifty of the shown archived, to the trash or a folder (every move is an archive mark), five
    // snoozed; among the older ones seven archived and one whose mark names an older message.
    std::set<int> moved = range(newest - 49, newest + 1);
    for (int i : moved)
        ASSERT_TRUE(store().set_archived("a1", thread(i), id(i)));
    // The destination differs between marks, yet the expectation below treats all fifty alike.
    sql("UPDATE mail_archive SET destination = 'trash' WHERE thread_id IN ('t2999', 't2998')");
    sql("UPDATE mail_archive SET destination = 'folder' WHERE thread_id = 't2997'");
    std::set<int> snoozed = range(newest - 54, newest - 49);
    for (int i : snoozed)
        ASSERT_TRUE(
            store().set_snooze("a1", thread(i), id(i), "2030-01-01T00:00:00Z", "2025-01-01T00:00:00Z"));
    // All seven lie below 2845, the oldest conversation shown after the moves, so they affect the
    // counts and not the shown list.
    std::set<int> older_moved = {10, 200, 1'000, 1'500, 2'000, 2'500, 2'800};
    for (int i : older_moved)
        ASSERT_TRUE(store().set_archived("a1", thread(i), id(i)));
    // Half a minute after m7, whose time is 00:07:00. The archive mark set below names m7, which
    // is then no longer the newest message of its thread, so the mark does not take the
    // conversation out of the inbox.
    MailRecord reply = message("reply", thread(7), 90'000, "2025-01-01T00:07:30Z"); // 7's newest now
    reply.unseen = true;
    inbox({reply});
    ASSERT_TRUE(store().set_archived("a1", thread(7), id(7)));

    std::set<int> aside = moved;
    aside.insert(snoozed.begin(), snoozed.end());
    // 155 conversations, 2845 to 2999: the 50 moved, the 5 snoozed and 100 more that are still in
    // the inbox. Those set aside are returned on top of the hundred, not in place of it.
    std::set<int> shown = range(newest - 154, newest + 1);
    EXPECT_EQ(shown_ids(), conversations(shown));
    older = store().older_inbox("a1", shown_ids());
    ASSERT_TRUE(older) << older.error().message();
    // Starts from the seed without the shown and the moved ones. Unread counts messages, not
    // conversations: m7 was unread already, so conversation 7 now adds two, while the number of
    // conversations stays the same.
    OlderInbox want = expected(shown, older_moved);
    ++want.unread; // the reply to conversation 7, which keeps it in the inbox
    ++want.unread_primary;
    EXPECT_EQ(*older, want);

    // The counts kept follow this connection's writes: marks read and unread, a category changed,
    // a message gone, new mail, a message moved to another folder. Each time they are what the rows
    // say, counted afresh.
    const auto fresh = [&](const std::vector<std::string>& left_out) {
        // Starts with an empty text so that the NOT IN list is valid SQL even when nothing is left
        // out.
        std::string in = "''";
        for (const auto& id : left_out)
            in += ", '" + id + "'";
        const std::string where = " FROM messages WHERE account_id = 'a1' AND scope = 'INBOX'"
                                  " AND conversation_id NOT IN (" +
                                  in + ")";
        OlderInbox want;
        want.conversations =
            static_cast<std::uint64_t>(count("SELECT COUNT(DISTINCT conversation_id)" + where));
        const auto unread = [&](const std::string& category) {
            return static_cast<std::uint64_t>(
                count("SELECT COUNT(*)" + where + " AND unread = 1 AND " + category));
        };
        want.unread_updates = unread("category = 'updates'");
        want.unread_promotions = unread("category = 'promotions'");
        // The NULL test is needed because NOT IN gives NULL for a row without a category, and such
        // a row would drop out of the count.
        want.unread_primary = unread("(category IS NULL OR category NOT IN ('updates', 'promotions'))");
        want.unread = want.unread_primary + want.unread_updates + want.unread_promotions;
        return want;
    };
    // Taken once, before the writes. It stays right because the writes touch only old
    // conversations and leave the shown list as it is. Conversation 7 is not in it: despite its
    // mark it still counts.
    std::vector<std::string> left_out = shown_ids();
    for (int i : older_moved)
        left_out.push_back("thread:" + thread(i));
    // Each write moves the counts in its own way. 20 is a multiple of ten, so t20 starts out read
    // and gains an unread message. t21 goes from updates to promotions, while t22 was there
    // already. t30 was read, so losing it lowers the conversations and not the unread count.
    const char* writes[] = {
        "UPDATE messages SET unread = 0 WHERE conversation_id IN ('thread:t11', 'thread:t12', 'thread:t13')",
        "UPDATE messages SET unread = 1 WHERE conversation_id = 'thread:t20'",
        "UPDATE messages SET category = 'promotions' WHERE conversation_id IN ('thread:t21', 'thread:t22')",
        "DELETE FROM messages WHERE conversation_id IN ('thread:t30', 'thread:t31')",
        "UPDATE messages SET scope = 'CONTEXT' WHERE conversation_id = 'thread:t40'",
    };
    for (const char* write : writes) {
        sql(write);
        EXPECT_EQ(store().older_inbox("a1", shown_ids()).value(), fresh(left_out)) << write;
    }
    // Thirty seconds after the oldest seeded message, so the new conversation lands among the
    // older ones and the shown list does not shift.
    MailRecord late = message("late", "t_late", 95'000, "2025-01-01T00:00:30Z");
    late.unseen = true;
    late.category = "updates";
    inbox({late});
    EXPECT_EQ(store().older_inbox("a1", shown_ids()).value(), fresh(left_out)) << "new mail";

    // Undone, a move counts again; the list is back to its hundred.
    for (int i : moved)
        ASSERT_TRUE(store().set_archived("a1", thread(i), std::nullopt));
    // 105 conversations, from 2895 up: a hundred in the inbox and the five still snoozed, which
    // come on top.
    EXPECT_EQ(shown_ids(), conversations(range(newest - 104, newest + 1)));

    // The server took the snoozed ones out of the inbox: the next read holds no more than a hundred.
    sql("DELETE FROM messages WHERE conversation_id IN ('thread:t2945', 'thread:t2946', 'thread:t2947',"
        " 'thread:t2948', 'thread:t2949')");
    // Taking 2945 to 2949 out of the 105 leaves exactly a hundred, so no older conversation moves
    // up to fill their places.
    shown = range(newest - 104, newest + 1);
    for (int i : snoozed)
        shown.erase(i);
    EXPECT_EQ(shown_ids(), conversations(shown));
}

// A thread is read across both scopes, oldest first: c comes from the context and leads by its
// date. a and b share a date and come out as a, b although b was written first. An unknown thread
// is an empty list, not an error.
TEST_F(MailReads, ThreadMailAndLocation) {
    inbox({message("b", "t1", 2, "2025-01-01T00:00:00Z"), message("a", "t1", 1, "2025-01-01T00:00:00Z")});
    context({message("c", "t1", 9, "2024-12-31T00:00:00Z")});
    EXPECT_EQ(ids(store().thread_mail("a1", "t1").value()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(store().thread_mail("a1", "nothing").value().empty());
    sql("UPDATE messages SET scope = NULL WHERE id = 'c'");
    EXPECT_EQ(ids(store().thread_mail("a1", "t1").value()), (std::vector<std::string>{"a", "b"}));

    auto located = store().mail_location("a1", "b");
    // Two layers are checked: the result, which tells whether the query worked, and the optional
    // inside it, which tells whether the message has a location.
    ASSERT_TRUE(located);
    ASSERT_TRUE(*located);
    EXPECT_EQ((*located)->record.remote_uid, 2u);
    EXPECT_EQ((*located)->scope, "INBOX");
    EXPECT_EQ((*located)->identity, "7");

    // A location needs a remote uid and a scope that the store has an identity for. Without the
    // uid, or in a scope that was never begun such as Arquivo, the answer is empty but still
    // successful.
    sql("UPDATE messages SET remote_uid = NULL WHERE id = 'a'");
    EXPECT_EQ(store().mail_location("a1", "a").value(), std::nullopt);
    sql("UPDATE messages SET scope = 'Arquivo' WHERE id = 'b'");
    EXPECT_EQ(store().mail_location("a1", "b").value(), std::nullopt);
    EXPECT_EQ(store().mail_location("a1", "missing").value(), std::nullopt);
}

// The shown mail is kept decoded between reads; a read after any change of its rows answers what a
// store opened afresh on the same file reads, whether the change came through this store's
// connection or through another one.
TEST_F(MailReads, ShownMailReadAgainFollowsEveryChangeOfItsRows) {
    inbox({message("a", "t1", 1, "2025-01-01T00:00:00Z"), message("b", "t1", 2, "2025-01-03T00:00:00Z"),
           message("c", "t2", 3, "2025-01-02T00:00:00Z")});
    // A second store on the file: its writes reach this one's connection only through the file.
    auto second_connection = open_connection((folder_ / "corvella.sqlite3").string(), kReadWriteFlags);
    ASSERT_TRUE(second_connection);
    auto second = Storage::from_connection(std::move(*second_connection));
    ASSERT_TRUE(second);
    // Opens a new store on each call, so nothing decoded earlier can be in it; its answer is what
    // the rows alone say. It uses EXPECT because a lambda that returns a value cannot use the
    // ASSERT macros.
    const auto afresh = [&] {
        auto connection = open_connection((folder_ / "corvella.sqlite3").string(), kReadWriteFlags);
        EXPECT_TRUE(connection);
        auto other = Storage::from_connection(std::move(*connection));
        EXPECT_TRUE(other);
        return other->conversation_mail("a1", 10).value();
    };
    // Also fills the kept mail. Without this first read the loop would start with nothing stale to
    // detect.
    ASSERT_EQ(ids(store().conversation_mail("a1", 10).value()), (std::vector<std::string>{"a", "c", "b"}));

    struct Change {
        const char* what;
        bool other_connection;
        const char* sql;
    };
    // The changes build on each other: c leaves the folders in one and comes back in a later one,
    // through the other connection. The renamed conversation covers a change in a table other than
    // messages, whose value is part of the decoded mail too.
    const Change changes[] = {
        {"a body edited", false, "UPDATE messages SET body = 'corpo novo, ação' WHERE id = 'a'"},
        {"recipients edited", false,
         "UPDATE messages SET to_json = '[\"ze@exemplo.com.br\"]' WHERE id = 'c'"},
        {"the server thread renamed", false,
         "UPDATE conversations SET external_id = 'fio' WHERE id = 'thread:t2'"},
        {"a message gone", false, "DELETE FROM messages WHERE id = 'b'"},
        {"a message left the folders", false, "UPDATE messages SET scope = NULL WHERE id = 'c'"},
        {"a subject edited elsewhere", true, "UPDATE messages SET subject = 'Outro' WHERE id = 'a'"},
        {"a message came back elsewhere", true, "UPDATE messages SET scope = 'INBOX' WHERE id = 'c'"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        if (change.other_connection) {
            auto written = second->with_connection([&](Connection& db) { return db.exec(change.sql); });
            ASSERT_TRUE(written) << written.error().message();
        } else
            sql(change.sql);
        const auto read = store().conversation_mail("a1", 10);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, afresh());
    }
    // Here the change comes through a regular batch instead of raw SQL. b was deleted in the loop,
    // so t1 now holds a and d.
    inbox({message("d", "t1", 4, "2025-01-04T00:00:00Z")});
    EXPECT_EQ(ids(store().conversation_mail("a1", 10).value()), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(store().conversation_mail("a1", 10).value(), afresh());
    // Fewer conversations asked for: the kept mail of the others is not shown.
    EXPECT_EQ(ids(store().conversation_mail("a1", 1).value()), (std::vector<std::string>{"a", "d"}));
}

// Each kind of change, then the next read of the shown mail with its marks: the same as a store
// opened afresh on the file reads, and only the conversations the change touched decoded again.
TEST_F(MailReads, ShownMailDecodesAgainOnlyTheConversationsAChangeTouched) {
    // The second account has a thread with the same id as one of a1, so anything kept by thread id
    // alone would mix the two.
    add_account("a2");
    ASSERT_TRUE(store().begin_mail_scope("a2", "INBOX", "7", "100"));
    MailRecord unseen = message("c", "t2", 3, "2025-01-02T00:00:00Z");
    unseen.unseen = true;
    inbox({message("a", "t1", 1, "2025-01-01T00:00:00Z"), message("b", "t1", 2, "2025-01-03T00:00:00Z"),
           unseen, message("d", "t3", 4, "2025-01-04T00:00:00Z")});
    ASSERT_TRUE(store().apply_mail_batch("a2", "INBOX", "7", {message("z", "t1", 1, "2025-01-05T00:00:00Z")},
                                         std::nullopt, "1"));
    auto second_connection = open_connection((folder_ / "corvella.sqlite3").string(), kReadWriteFlags);
    ASSERT_TRUE(second_connection);
    auto second = Storage::from_connection(std::move(*second_connection));
    ASSERT_TRUE(second);
    const auto afresh = [&](const std::string& account) {
        auto connection = open_connection((folder_ / "corvella.sqlite3").string(), kReadWriteFlags);
        EXPECT_TRUE(connection);
        auto other = Storage::from_connection(std::move(*connection));
        EXPECT_TRUE(other);
        return other->shown_mail(account, 10).value();
    };
    // Compares the marks as well as the records, since unread and flagged travel beside the mail
    // as sets of ids and could go stale separately.
    const auto same = [](const ShownMail& read, const ShownMail& fresh) {
        EXPECT_EQ(read.records, fresh.records);
        EXPECT_EQ(read.marks.unread, fresh.marks.unread);
        EXPECT_EQ(read.marks.flagged, fresh.marks.flagged);
    };
    // Fills the kept mail of both accounts before counting starts, so the decodes measured below
    // come from the changes alone.
    ASSERT_TRUE(store().shown_mail("a1", 10));
    ASSERT_TRUE(store().shown_mail("a2", 10));
    ASSERT_EQ(store().shown_mail("a1", 10).value().marks.unread, (std::set<std::string>{"c"}));

    // A copy of a1's message `from` as the unread message `id` of `conversation`, of its own server id.
    const auto copied = [](const char* from, const char* id, const char* conversation, const char* insert) {
        // The INSERT names no columns, so values are matched by position and this list must follow
        // the column order of the messages table. Where a literal appears, the copied value is
        // replaced: the sent time, and the 1 for unread. Adding 10 to the uid keeps it apart from
        // the source row's.
        const std::string rest =
            "author_self, '2025-01-02T05:00:00Z', body, to_json, cc_json, attachments_json,"
            " send_state, scope, remote_uid + 10, subject, sender_name, sender_address, segments_json,"
            " quoted, truncated, rfc_message_id, references_json, reply_to_json, media_kind, edited, "
            "media_blob,"
            " quote_text, quote_author, quote_media, receipt, reactions_json, thread_ts, reply_count,"
            " latest_reply, wa_participant, layout, signature, view_html, view_json, list_id, list_name,"
            " list_unsubscribe, list_one_click, list_read, 1, flagged, sender_auth, invite_json, category,"
            " witness";
        return std::string(insert) + " INTO messages SELECT account_id, '" + conversation + "', '" + id +
               "', '" + id + "@copy', " + rest + " FROM messages WHERE account_id = 'a1' AND id = '" + from +
               "'";
    };
    enum Through { kThisConnection, kOtherConnection, kRolledBack };
    // decoded_a1 counts conversations, not messages. Moving b from t1 to t3 costs 2, as does
    // replacing e into another conversation, because both the old and the new one change. When c
    // leaves the folders, t2 is no longer shown and the cost is 0; its return costs 1. A commit
    // through the other connection costs 3, which is everything a1 shows.
    struct Change {
        const char* what;
        Through through;
        std::string sql;
        std::int64_t decoded_a1; // conversations of a1 decoded again by its next read
    };
    // a1 shows t1 (a, b), t2 (c) and t3 (d); a2 shows its own t1 (z).
    const Change changes[] = {
        {"a body edited", kThisConnection, "UPDATE messages SET body = 'corpo novo, ação' WHERE id = 'a'", 1},
        {"read", kThisConnection, "UPDATE messages SET unread = 0 WHERE account_id = 'a1' AND id = 'c'", 1},
        {"flagged", kThisConnection, "UPDATE messages SET flagged = 1 WHERE account_id = 'a1' AND id = 'd'",
         1},
        {"unread again", kThisConnection,
         "UPDATE messages SET unread = 1 WHERE account_id = 'a1' AND id = 'a'", 1},
        {"the conversation row edited", kThisConnection,
         "UPDATE conversations SET external_id = 'fio' WHERE account_id = 'a1' AND id = 'thread:t3'", 1},
        {"a message moved to another conversation", kThisConnection,
         "UPDATE messages SET conversation_id = 'thread:t3' WHERE account_id = 'a1' AND id = 'b'", 2},
        {"a message left the folders", kThisConnection,
         "UPDATE messages SET scope = NULL WHERE account_id = 'a1' AND id = 'c'", 0},
        {"a message came back", kThisConnection,
         "UPDATE messages SET scope = 'INBOX' WHERE account_id = 'a1' AND id = 'c'", 1},
        {"a message added", kThisConnection, copied("c", "e", "thread:t2", "INSERT"), 1},
        {"a message replaced into another conversation", kThisConnection,
         copied("e", "e", "thread:t1", "INSERT OR REPLACE"), 2},
        {"a message deleted", kThisConnection, "DELETE FROM messages WHERE account_id = 'a1' AND id = 'e'",
         1},
        {"another account's message edited", kThisConnection,
         "UPDATE messages SET body = 'outro' WHERE account_id = 'a2' AND id = 'z'", 0},
        {"a write taken back", kRolledBack, "UPDATE messages SET body = 'desfeito' WHERE id = 'd'", 0},
        {"a subject edited elsewhere", kOtherConnection,
         "UPDATE messages SET subject = 'Outro' WHERE account_id = 'a1' AND id = 'a'", 3},
        {"flagged elsewhere", kOtherConnection,
         "UPDATE messages SET flagged = 1 WHERE account_id = 'a1' AND id = 'a'", 3},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        switch (change.through) {
        case kThisConnection:
            sql(change.sql);
            break;
        case kOtherConnection: {
            auto written =
                second->with_connection([&](Connection& db) { return db.exec(change.sql.c_str()); });
            ASSERT_TRUE(written) << written.error().message();
            break;
        }
        case kRolledBack: {
            // Returning an error from the callback makes the transaction roll back. The update has
            // run by then, so this checks that a change that was undone does not count as one.
            auto undone = store().transaction([&](Connection& db) -> StorageResult<void> {
                if (auto written = db.exec(change.sql.c_str()); !written)
                    return written;
                return std::unexpected(StorageError::invalid_state("taken back"));
            });
            ASSERT_FALSE(undone);
            break;
        }
        }
        // The counter runs over the life of the store, so a difference is taken. It is read again
        // before a2 is queried, because a2's decodes go into the same counter.
        const std::int64_t before = store().shown_conversations_decoded();
        const auto a1 = store().shown_mail("a1", 10);
        ASSERT_TRUE(a1);
        EXPECT_EQ(store().shown_conversations_decoded() - before, change.decoded_a1);
        same(*a1, afresh("a1"));
        const auto a2 = store().shown_mail("a2", 10);
        ASSERT_TRUE(a2);
        same(*a2, afresh("a2"));
        // Read again unchanged: nothing is decoded.
        const std::int64_t settled = store().shown_conversations_decoded();
        // a2 was read in between, so this also shows that reading one account does not push out
        // the kept mail of another.
        ASSERT_TRUE(store().shown_mail("a1", 10));
        EXPECT_EQ(store().shown_conversations_decoded(), settled);
    }
    // d was flagged through this connection and a through the other one; both marks have survived
    // the changes in between.
    EXPECT_EQ(store().shown_mail("a1", 10).value().marks.flagged, (std::set<std::string>{"a", "d"}));
}

// A conversation whose rows stay as they were is handed out as the very object an earlier read gave,
// so that what a reader made of it may be kept; one whose rows changed is a new object with what the
// rows hold now, and a commit of another connection makes every one new.
TEST_F(MailReads, ShownConversationsStayTheSameObjectsWhileTheirRowsStay) {
    inbox({message("a", "t1", 1, "2025-01-01T00:00:00Z"), message("b", "t1", 2, "2025-01-03T00:00:00Z"),
           message("c", "t2", 3, "2025-01-02T00:00:00Z"), message("d", "t3", 4, "2025-01-04T00:00:00Z")});
    // Keeps the handles themselves, so comparing two of these maps compares which objects were
    // handed out, not what they contain.
    const auto read = [&] {
        std::map<std::string, SharedConversation> by_id;
        auto shown = store().shown_conversations("a1", 10);
        EXPECT_TRUE(shown);
        if (shown)
            for (const auto& conversation : *shown)
                by_id.emplace(conversation->id, conversation);
        return by_id;
    };
    const auto first = read();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.at("thread:t1")->mail.size(), 2u);
    // A second read with nothing changed must give the same objects for all three conversations.
    EXPECT_EQ(read(), first);

    sql("UPDATE messages SET flagged = 1 WHERE account_id = 'a1' AND id = 'c'");
    const auto second = read();
    // Only t2 had a row changed, so t1 and t3 must still be the objects from the first read.
    EXPECT_EQ(second.at("thread:t1"), first.at("thread:t1"));
    EXPECT_EQ(second.at("thread:t3"), first.at("thread:t3"));
    EXPECT_NE(second.at("thread:t2"), first.at("thread:t2"));
    // The new object carries the flag, while the one held since the first read stays without it. A
    // reader can therefore go on using an old handle after a change.
    EXPECT_EQ(second.at("thread:t2")->flagged, (std::set<std::string>{"c"}));
    EXPECT_TRUE(first.at("thread:t2")->flagged.empty()); // what was handed out never changes

    auto other_connection = open_connection((folder_ / "corvella.sqlite3").string(), kReadWriteFlags);
    ASSERT_TRUE(other_connection);
    auto other = Storage::from_connection(std::move(*other_connection));
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->with_connection(
        [](Connection& db) { return db.exec("UPDATE messages SET unread = 1 WHERE id = 'd'"); }));
    const auto third = read();
    // The write touched only d in t3, yet t1 and t2 must be new objects as well, so holding equal
    // content is not enough for one to be reused across another connection's commit.
    for (const auto& [id, conversation] : third)
        EXPECT_NE(conversation, second.at(id)) << id;
    EXPECT_EQ(third.at("thread:t3")->unread, (std::set<std::string>{"d"}));
}

} // namespace
} // namespace corvella::storage::testing
