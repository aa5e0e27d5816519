/*
 * Checks the JSON snapshot that gmail_status answers: its fields, the rows it leaves out, the
 * clock it uses and the anchors of its marks. Several tests watch what an engine keeps between two
 * snapshots. They change the store, ask again and compare the text with that of a new engine on
 * the same data, which has nothing kept. Others count how many message views or findings were
 * worked out again, since a correct answer alone would not show that anything was reused.
 */
#include "../support/command_bus.h"
#include "accounts/hooks.h"
#include "accounts/snapshot.h"
#include "engine.h"
#include "storage/lock.h"
#include "wire/findings.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace corvella::accounts {
namespace {

using domain::SendOperation;
using nlohmann::json;

TEST(SnapshotBuild, WithoutAccountsTheFlagsAndPhaseAreStillFilled) {
    testing::Engine engine;
    // The two functions give the values of "configured" and "outlookConfigured". They are
    // installed for the process and not for this engine, so the test takes them out again once it
    // has its snapshot.
    install_sign_in_seams({[] { return true; }, [] { return false; }, nullptr});
    auto running = engine.core->account_flow.begin(host::Phase::checking_smtp);
    ASSERT_TRUE(running);
    json snapshot = engine.ok("gmail_status");
    install_sign_in_seams({});
    EXPECT_EQ(snapshot["configured"], true);
    EXPECT_EQ(snapshot["outlookConfigured"], false);
    EXPECT_EQ(snapshot["phase"], "checking_smtp");
    // An empty list has to be written as []. A key missing from the answer would read as null here
    // and fail the comparison.
    for (auto key : {"accounts", "messages", "outbox", "turns", "subscriptions", "archived", "failedActions",
                     "muted", "paidBills", "inviteAnswers", "snoozes", "followups", "tags",
                     "conversationTags", "ai", "coverage", "sync"})
        EXPECT_EQ(snapshot[key], json::array()) << key;
    for (auto key : {"selectedAccountId", "account", "report"})
        EXPECT_EQ(snapshot[key], nullptr) << key;
}

TEST(SnapshotBuild, WatchabilityFollowsTheConfiguredSignIns) {
    install_sign_in_seams({[] { return false; }, [] { return true; }, nullptr});
    domain::AccountRecord account;
    // Just the Outlook sign-in is configured above: gmail cannot be watched, outlook can, and imap
    // and icloud do not depend on either function.
    for (auto [provider, watchable] :
         {std::pair{"gmail", false}, {"outlook", true}, {"imap", true}, {"icloud", true}}) {
        account.provider = provider;
        EXPECT_EQ(can_watch(account), watchable) << provider;
    }
    install_sign_in_seams({});
}

TEST(SnapshotBuild, AFailedRequiredReadAnswersStorageFailed) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    // Without the table the read of the turns fails. Both commands answer with a snapshot, so both
    // must report the failure instead of a snapshot that lacks its turns.
    engine.sql("DROP TABLE mail_turns");
    EXPECT_EQ(engine.code("gmail_status"), "storage_failed");
    EXPECT_EQ(engine.code("gmail_select", {{"accountId", "a1"}}), "storage_failed");
}

// A row the reader cannot use (no UID, a body that is no text) is left out and counted, and the rest
// of the snapshot stands.
TEST(SnapshotBuild, OneUnreadableRowIsLeftOutNotTheWholeSnapshot) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    engine.add_inbox("a1", {testing::mail("m1", "t1", "2025-03-10T10:00:00Z"),
                            testing::mail("m2", "t2", "2025-03-10T11:00:00Z"),
                            testing::mail("m3", "t3", "2025-03-10T12:00:00Z")});
    engine.sql("UPDATE messages SET remote_uid = NULL WHERE id = 'm1'");
    // X'00' is a blob literal, so the column then holds a value that is not of the text type.
    engine.sql("UPDATE messages SET body = X'00' WHERE id = 'm2'");
    json snapshot = engine.ok("gmail_status");
    std::vector<std::string> shown;
    for (const auto& message : snapshot["messages"])
        shown.push_back(message["id"]);
    EXPECT_EQ(shown, (std::vector<std::string>{"m3"}));
    // One for the missing UID of m1 and one for the blob in m2.
    EXPECT_EQ(engine.store().diagnostic_counts()->unreadable_mail, 2);
}

// The snapshot keeps what it read of the shown conversations between answers: after each kind of
// change of their rows, its answer is byte for byte what an engine opened afresh on the file answers.
TEST(SnapshotBuild, AfterEachKindOfChangeTheAnswerIsWhatAFreshEngineGives) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    engine.add_account("a2", "imap", "outra@exemplo.com.br");
    auto unseen =
        testing::mail("m3", "t2", "2025-03-10T12:00:00Z", "Fatura de março", "Segue a fatura, ação já.");
    unseen.unseen = true;
    engine.add_inbox("a1", {testing::mail("m1", "t1", "2025-03-10T10:00:00Z"),
                            testing::mail("m2", "t1", "2025-03-10T11:00:00Z"), unseen,
                            testing::mail("m4", "t3", "2025-03-10T13:00:00Z")});
    engine.add_inbox("a2", {testing::mail("n1", "t1", "2025-03-10T09:00:00Z")});
    // Opens a second connection on the same database file and builds a separate core on it, so its
    // answer comes from the rows alone.
    const auto afresh = [&] {
        auto connection =
            storage::open_connection((engine.folder / "corvella.sqlite3").string(), storage::kReadWriteFlags);
        EXPECT_TRUE(connection);
        auto opened = storage::Storage::from_connection(std::move(*connection));
        EXPECT_TRUE(opened);
        auto core =
            std::make_shared<host::Core>(storage::LockFile(-1), std::move(*opened), engine.folder,
                                         engine.folder / "cache", engine.folder / "downloads", nullptr);
        auto answer = testing::dispatch(core, "gmail_status", json::object());
        EXPECT_TRUE(answer);
        return answer ? *answer : std::string();
    };
    // The first snapshot fills what the engine keeps. Without it, the first change would be tried
    // on an engine with nothing to get wrong.
    ASSERT_TRUE(engine.call("gmail_status"));

    // The changes add up. For example, t1 of a1 starts with m1 and m2; m2 moves to t3, and the
    // later deletion of m1 leaves t1 empty. Both accounts have a conversation t1, so anything kept
    // by conversation alone would mix them up.
    const char* changes[] = {
        "UPDATE messages SET unread = 0 WHERE account_id = 'a1' AND id = 'm3'",
        "UPDATE messages SET flagged = 1 WHERE account_id = 'a1' AND id = 'm1'",
        "UPDATE messages SET body = 'Corpo novo: não é isso' WHERE account_id = 'a1' AND id = 'm4'",
        "UPDATE messages SET conversation_id = 'thread:t3' WHERE account_id = 'a1' AND id = 'm2'",
        "UPDATE messages SET scope = NULL WHERE account_id = 'a1' AND id = 'm4'",
        "UPDATE messages SET scope = 'INBOX', unread = 1 WHERE account_id = 'a1' AND id = 'm4'",
        "UPDATE conversations SET external_id = 'fio' WHERE account_id = 'a1' AND id = 'thread:t1'",
        "DELETE FROM messages WHERE account_id = 'a1' AND id = 'm1'",
        "UPDATE messages SET flagged = 1 WHERE account_id = 'a2' AND id = 'n1'",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        engine.sql(change);
        auto answer = engine.call("gmail_status");
        ASSERT_TRUE(answer);
        // The text is compared, not the parsed JSON, so a different order of keys or rows counts
        // as a difference too.
        EXPECT_EQ(*answer, afresh());
    }
}

// "Now" of the snapshot is the engine's clock: a snooze that ended by the system's clock but not by
// the engine's is still listed.
TEST(SnapshotBuild, NowIsTheEnginesClock) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    // 2025-03-10T12:00:00Z
    const auto pinned = std::chrono::system_clock::time_point(std::chrono::seconds(1741608000));
    engine.core->clock = [pinned] {
        return pinned;
    };
    // The snooze runs to midnight, twelve hours after the pinned noon, so it is still open by the
    // engine's clock.
    ASSERT_TRUE(engine.store().set_snooze("a1", "t1", "m1", std::string_view("2025-03-11T00:00:00Z"),
                                          "2025-03-10T11:00:00Z"));
    json snapshot = engine.ok("gmail_status");
    ASSERT_EQ(snapshot["snoozes"].size(), 1u) << snapshot["snoozes"];
    EXPECT_EQ(snapshot["snoozes"][0]["anchor"], "m1");
}

TEST(SnapshotBuild, AnsweredFollowupsAreGone) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    auto sent = testing::mail("m1", "t1", "2025-03-10T10:00:00Z");
    sent.author_self = true;
    sent.rfc_message_id = "f1@exemplo.com.br";
    auto answer = testing::mail("m2", "t1", "2025-03-10T11:00:00Z");
    engine.add_inbox("a1", {sent, answer});
    // The mail f1 was sent at 10:00 and m2 arrived in the same conversation at 11:00, so this
    // followup counts as answered. The second one is in t2, which has no messages, and stays.
    ASSERT_TRUE(engine.store().set_followup(
        "a1", {"f1@exemplo.com.br", "thread:t1", "2025-03-10T10:00:00Z", "2025-03-12T10:00:00Z", "Oi"},
        "2025-03-10T10:00:00Z"));
    ASSERT_TRUE(engine.store().set_followup(
        "a1", {"f2@exemplo.com.br", "thread:t2", "2025-03-10T10:00:00Z", "2025-03-12T10:00:00Z", "Oi"},
        "2025-03-10T10:00:00Z"));
    json followups = engine.ok("gmail_status")["followups"];
    ASSERT_EQ(followups.size(), 1u);
    // The store holds "thread:t2"; the snapshot shows the identifier without its prefix.
    EXPECT_EQ(followups[0]["threadId"], "t2");
}

// Builds an operation with the given ids. Its message_id is the operation's id plus
// "@exemplo.com.br"; the IMAP case below gives its stored copy the same value, and this is how the
// two are matched.
SendOperation sent_reply(std::string id, std::string account, std::string thread) {
    SendOperation operation;
    operation.id = std::move(id);
    operation.account_id = std::move(account);
    operation.conversation_id = "thread:" + thread;
    operation.body = "Obrigado!";
    operation.reply_mode = "reply";
    operation.to = {"ana@exemplo.com.br"};
    operation.subject = "Re: Oi";
    operation.message_id = operation.id + "@exemplo.com.br";
    operation.created_at = "2099-01-01T00:00:00Z"; // always inside the outbox's window
    operation.updated_at = operation.created_at;
    return operation;
}

// "Reply, then snooze": the marks set on the outbox entry follow the sent copy once it is stored.
TEST(SentCopy, MarksAnchoredOnTheSendFollowTheStoredCopy) {
    // Gmail's copy is matched by number: the send's remote_reference 'ff' is hexadecimal for 255,
    // the id of the stored message. The IMAP copy has an unrelated id and is matched by its
    // message id.
    struct Case {
        std::string provider;
        std::string stored_id;
    };
    for (const Case& c : {Case{"imap", "copy-1"}, Case{"gmail", "255"}}) {
        SCOPED_TRACE(c.provider);
        testing::Engine engine;
        auto& store = engine.store();
        engine.add_account("a1", c.provider, "eu@exemplo.com.br");
        auto original = testing::mail("m1", "t1", "2025-03-10T10:00:00Z");
        if (c.provider == "gmail")
            engine.add_gmail("a1", {original});
        else
            engine.add_inbox("a1", {original});

        ASSERT_TRUE(store.enqueue_send(sent_reply("op-1", "a1", "t1")));
        // Nothing is really sent in this test, so the operation is set to its sent state directly.
        engine.sql("UPDATE send_operations SET state = 'sent', remote_reference = 'ff' WHERE id = 'op-1'");
        const std::string now = "2025-03-10T12:00:00Z";
        // The marks on t1 are anchored on the send itself, because its stored copy does not exist
        // yet. Those on t2 point to m1 and op-2, so that a replacement reaching too far would
        // show.
        ASSERT_TRUE(store.set_snooze("a1", "t1", "op-1", std::string_view("2099-01-01T00:00:00Z"), now));
        ASSERT_TRUE(store.set_turn("a1", "t1", storage::mail_turns::TurnMark{"theirs", "op-1"}));
        ASSERT_TRUE(store.set_archived("a1", "t1", std::string("op-1")));
        ASSERT_TRUE(store.set_snooze("a1", "t2", "m1", std::string_view("2099-01-01T00:00:00Z"), now));
        ASSERT_TRUE(store.set_turn("a1", "t2", storage::mail_turns::TurnMark{"mine", "op-2"}));

        // Before the copy arrives the send is still listed in the outbox and the marks carry its
        // id.
        json before = engine.ok("gmail_status");
        ASSERT_EQ(before["outbox"].size(), 1u);
        EXPECT_EQ(before["archived"][0]["anchor"], "op-1");

        // Storing this copy is the step that has to move the anchors from "op-1" to the copy's own
        // id.
        auto copy = testing::mail(c.stored_id, "t1", "2025-03-10T11:00:00Z", "Re: Oi", "Obrigado!");
        copy.author_self = true;
        if (c.provider == "gmail") {
            engine.add_gmail("a1", {copy}, {"SENT"});
        } else {
            copy.rfc_message_id = "op-1@exemplo.com.br";
            ASSERT_TRUE(store.begin_mail_scope("a1", "Sent", "9", "1700000000"));
            ASSERT_TRUE(store.apply_mail_batch("a1", "Sent", "9", {copy}, std::nullopt, "1700000000"));
        }

        json after = engine.ok("gmail_status");
        // The stored copy takes the place of the outbox entry, so the same reply is not shown
        // twice.
        EXPECT_EQ(after["outbox"], json::array());
        ASSERT_EQ(after["snoozes"].size(), 2u);
        EXPECT_EQ(after["snoozes"][0]["anchor"], c.stored_id);
        EXPECT_EQ(after["snoozes"][1]["anchor"], "m1"); // anchored elsewhere: untouched
        ASSERT_EQ(after["turns"].size(), 2u);
        EXPECT_EQ(after["turns"][0]["anchor"], c.stored_id);
        // op-2 has no stored copy, so this anchor has nothing to follow and keeps its value.
        EXPECT_EQ(after["turns"][1]["anchor"], "op-2");
        EXPECT_EQ(after["archived"][0]["anchor"], c.stored_id);
        // The shared snooze state carries the new anchor.
        auto state = store.snooze_state("a1", std::chrono::system_clock::now());
        ASSERT_TRUE(state);
        ASSERT_FALSE(state->snoozes.empty());
        // Read from the store and not from the snapshot, so the new anchor is not just a matter of
        // how the answer is written.
        EXPECT_EQ(state->snoozes[0].anchor, c.stored_id);
    }
}

// What an engine opened afresh on a copy of the store answers: it has kept nothing. A copy, so that
// nothing it writes reaches the engine under test as another connection's commit, which would make
// that engine drop everything it kept and so leave its keeping untried.
std::string fresh_answer(testing::Engine& engine) {
    // Each copy gets a folder of its own, because VACUUM INTO refuses a target file that already
    // has content. The counter is static, so the numbers go on over all calls in the process.
    static int copies = 0;
    const auto folder = engine.folder / ("fresh-" + std::to_string(++copies));
    std::filesystem::create_directories(folder);
    engine.sql("VACUUM INTO '" + (folder / "corvella.sqlite3").string() + "'");
    auto connection =
        storage::open_connection((folder / "corvella.sqlite3").string(), storage::kReadWriteFlags);
    // An ASSERT cannot be used in a function that returns a value, so each failure is recorded
    // with EXPECT and followed by an early return. The empty text then fails the caller's
    // comparison as well.
    EXPECT_TRUE(connection);
    if (!connection)
        return {};
    auto opened = storage::Storage::from_connection(std::move(*connection));
    EXPECT_TRUE(opened);
    if (!opened)
        return {};
    auto core = std::make_shared<host::Core>(storage::LockFile(-1), std::move(*opened), folder,
                                             folder / "cache", folder / "downloads", nullptr);
    auto answer = testing::dispatch(core, "gmail_status", json::object());
    EXPECT_TRUE(answer);
    return answer ? *answer : std::string();
}

// Only the message, the kind, the answer and the score differ between the facts of these tests;
// the remaining values are fixed.
storage::ai_facts::AiFactRecord fact(std::string message, storage::ai_facts::AiFactKind kind,
                                     std::optional<std::string> answer, double score) {
    return {std::move(message), kind, std::move(answer), score, "pelk-latest", 10, false};
}

// Two accounts whose messages each read another input of the view: a bill (m3), a sign-in code (m6),
// a sender whose domain imitates one the account may come to write to (m5), and AI facts (m1, m2).
void fill_views_inputs(testing::Engine& engine) {
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    engine.add_account("a2", "imap", "outra@exemplo.com.br");
    auto bill =
        testing::mail("m3", "t2", "2025-03-10T12:00:00Z", "Fatura de março", "Segue a fatura, ação já.");
    bill.unseen = true;
    auto imitation =
        testing::mail("m5", "t4", "2025-03-10T14:00:00Z", "Pedido", "Seu pedido saiu para entrega.");
    imitation.sender_name = "Padaria";
    // With "rn" in place of "m", padarialirna looks like padarialima, the domain that a later send
    // goes to.
    imitation.sender_address = "contato@padarialirna.com.br";
    auto code = testing::mail("m6", "t5", "2025-03-10T15:00:00Z", "Código de acesso",
                              "Seu código de verificação é 482913. Ele expira em 10 minutos.");
    // Six messages in a1 and one in a2 make the seven views that the first snapshot is expected to
    // build. Here t1 is the one conversation with two messages.
    engine.add_inbox("a1", {testing::mail("m1", "t1", "2025-03-10T10:00:00Z"),
                            testing::mail("m2", "t1", "2025-03-10T11:00:00Z"), bill,
                            testing::mail("m4", "t3", "2025-03-10T13:00:00Z"), imitation, code});
    engine.add_inbox("a2", {testing::mail("n1", "t1", "2025-03-10T09:00:00Z")});
}

// Every input of a message's view, changed one after another: after each, the answer is byte for byte
// what a fresh engine gives, and (where the change shows) its messages are not what they were.
TEST(SnapshotBuild, AfterAChangeOfEachInputOfAViewTheAnswerIsWhatAFreshEngineGives) {
    using storage::ai_facts::AiFactKind;
    testing::Engine engine;
    fill_views_inputs(engine);
    auto& store = engine.store();
    const std::string now = "2025-03-10T16:00:00Z";
    struct Change {
        const char* what;
        std::function<void()> apply;
        // False just for the AI folder whose name is not known yet: the fact is stored, but the
        // views stay as they were until the next change supplies the name.
        bool shows; // whether the messages' views change with it
    };
    // The order matters, as each change builds on those before it: a bill is entered before it is
    // dismissed, and a folder fact waits for its folder's name. A failed ASSERT inside a lambda
    // leaves the lambda alone, and the loop goes on.
    const std::vector<Change> changes = {
        {"a bill entered by hand",
         [&] {
             ASSERT_TRUE(
                 store.set_manual_bill("a1", "m3", std::string("R$ 120,00"), std::string("2025-03-20"), now));
         },
         true},
        {"the bill dismissed", [&] { ASSERT_TRUE(store.dismiss_bill("a1", "m3", true, now)); }, true},
        {"an AI category",
         [&] { ASSERT_TRUE(store.save_ai_facts("a1", {fact("m1", AiFactKind::tab, "promotions", 0.8)})); },
         true},
        {"an AI folder without that folder",
         [&] { ASSERT_TRUE(store.save_ai_facts("a1", {fact("m2", AiFactKind::folder, "Projetos", 0.9)})); },
         false},
        {"the folder's name fetched",
         [&] {
             ASSERT_TRUE(store.save_folder_names("a1", {"INBOX", "Projetos"}, now));
         },
         true},
        {"the AI folder dismissed",
         [&] { ASSERT_TRUE(store.dismiss_ai_fact("a1", "m2", AiFactKind::folder)); }, true},
        {"a sign-in verdict",
         [&] { ASSERT_TRUE(store.save_ai_facts("a1", {fact("m6", AiFactKind::signin, "482913", 0.95)})); },
         true},
        {"the code copied", [&] { ASSERT_TRUE(store.mark_signin_copied("a1", "m6", "t5", now)); }, true},
        {"a send to the imitated domain",
         [&] {
             // Writing to padarialima.com.br gives the account a domain that the sender of m5
             // imitates, so the view of m5 changes although its row does not. Trusting the
             // imitating domain in the next step changes it again.
             auto operation = sent_reply("op-1", "a1", "t4");
             operation.body = "Quero encomendar pães de queijo.";
             operation.to = {"pedidos@padarialima.com.br"};
             ASSERT_TRUE(store.enqueue_send(operation));
         },
         true},
        {"the imitating domain trusted",
         [&] { ASSERT_TRUE(store.trust_domain("a1", "padarialirna.com.br")); }, true},
        {"a mark",
         [&] { engine.sql("UPDATE messages SET unread = 1 WHERE account_id = 'a1' AND id = 'm4'"); }, true},
        {"a body", [&] { engine.sql("UPDATE messages SET body = 'Corpo novo: não é isso' WHERE id = 'm1'"); },
         true},
        {"a conversation move",
         [&] {
             engine.sql(
                 "UPDATE messages SET conversation_id = 'thread:t3' WHERE account_id = 'a1' AND id = 'm2'");
         },
         true},
        {"a deletion", [&] { engine.sql("DELETE FROM messages WHERE account_id = 'a1' AND id = 'm4'"); },
         true},
        {"the other account's mark",
         [&] { engine.sql("UPDATE messages SET flagged = 1 WHERE account_id = 'a2' AND id = 'n1'"); }, true},
        {"a date that makes a message the newest",
         [&] {
             // m1 had the earliest date in the account. The new one is later than the others,
             // which moves the message within the list.
             engine.sql("UPDATE messages SET sent_at = '2025-03-10T23:00:00Z'"
                        " WHERE account_id = 'a1' AND id = 'm1'");
         },
         true},
        {"an older message arriving in a shown conversation",
         [&] { engine.add_inbox("a1", {testing::mail("m7", "t4", "2025-03-10T08:30:00Z")}); }, true},
        {"a conversation leaving the inbox",
         [&] {
             engine.sql("UPDATE messages SET scope = 'Archive'"
                        " WHERE account_id = 'a1' AND conversation_id = 'thread:t4'");
         },
         true},
        {"the conversation back in the inbox",
         [&] {
             engine.sql("UPDATE messages SET scope = 'INBOX'"
                        " WHERE account_id = 'a1' AND conversation_id = 'thread:t4'");
         },
         true},
        {"a third account",
         [&] {
             // Adding an account and its first message must extend what is kept for the other two,
             // whose rows stay the same.
             engine.add_account("a3", "imap", "terceira@exemplo.com.br");
             engine.add_inbox("a3", {testing::mail("p1", "t1", "2025-03-10T08:00:00Z")});
         },
         true},
        {"the account's provider now Gmail",
         [&] { engine.add_account("a1", "gmail_password", "eu@exemplo.com.br"); }, true},
    };
    // Serves as the baseline for the first change, and also fills what the engine keeps before
    // anything is altered.
    auto before = engine.call("gmail_status");
    ASSERT_TRUE(before);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        auto answer = engine.call("gmail_status");
        ASSERT_TRUE(answer);
        // The engine under test answers first and the copy is made afterwards, so both answers
        // describe the same rows.
        EXPECT_EQ(*answer, fresh_answer(engine));
        if (change.shows) {
            // Compares just the messages. Another part of the snapshot, such as the outbox after a
            // send, may change too and would hide a view that stayed stale.
            EXPECT_NE(json::parse(*answer)["messages"], json::parse(*before)["messages"]);
        }
        // Each change is measured against the answer right before it, not against the first one.
        before = answer;
    }
}

// A snapshot makes again only the views of what changed: the rest is the text the last one wrote.
TEST(SnapshotBuild, AnUntouchedMessageIsShownFromWhatTheLastSnapshotWrote) {
    using storage::ai_facts::AiFactKind;
    testing::Engine engine;
    fill_views_inputs(engine);
    auto& store = engine.store();
    const std::string now = "2025-03-10T16:00:00Z";
    struct Change {
        const char* what;
        std::function<void()> apply;
        // Views are made again by conversation: a mark on m1 costs two, since m2 shares t1, while
        // a bill on m3 costs one. A trusted domain costs the six views of a1 and leaves that of a2
        // alone.
        std::int64_t made; // views made by the next snapshot
    };
    const std::vector<Change> changes = {
        {"the first snapshot", [] {}, 7},
        {"nothing", [] {}, 0},
        {"a mark of one conversation of two messages",
         [&] { engine.sql("UPDATE messages SET flagged = 1 WHERE account_id = 'a1' AND id = 'm1'"); }, 2},
        {"a bill of one message",
         [&] { ASSERT_TRUE(store.set_manual_bill("a1", "m3", std::string("R$ 9,90"), std::nullopt, now)); },
         1},
        {"an AI fact of one message",
         [&] { ASSERT_TRUE(store.save_ai_facts("a1", {fact("m4", AiFactKind::tab, "updates", 0.7)})); }, 1},
        {"a copied code", [&] { ASSERT_TRUE(store.mark_signin_copied("a1", "m6", "t5", now)); }, 1},
        {"the other account's mark",
         [&] { engine.sql("UPDATE messages SET unread = 1 WHERE account_id = 'a2' AND id = 'n1'"); }, 1},
        {"a trusted domain, which every view of the account reads",
         [&] { ASSERT_TRUE(store.trust_domain("a1", "padarialirna.com.br")); }, 6},
        {"a conversation leaving the inbox",
         [&] {
             // Leaving the inbox takes m5 out of the answer without any view being made.
             engine.sql("UPDATE messages SET scope = 'Archive'"
                        " WHERE account_id = 'a1' AND conversation_id = 'thread:t4'");
         },
         0},
        {"the conversation back in the inbox",
         [&] {
             // m5 is shown again and its view has to be made anew: one view, and none for the
             // conversations that stayed.
             engine.sql("UPDATE messages SET scope = 'INBOX'"
                        " WHERE account_id = 'a1' AND conversation_id = 'thread:t4'");
         },
         1},
        {"nothing again", [] {}, 0},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        // The counter keeps running over the snapshots, so the test takes the difference around a
        // single call. It is asked of this engine's core, apart from the one that fresh_answer
        // builds.
        const std::int64_t before = accounts::snapshot::message_views_made(*engine.core);
        auto answer = engine.call("gmail_status");
        ASSERT_TRUE(answer);
        // Too high a count means that unchanged views were made again; too low a count means that
        // a changed one was taken from the last snapshot.
        EXPECT_EQ(accounts::snapshot::message_views_made(*engine.core) - before, change.made);
        EXPECT_EQ(*answer, fresh_answer(engine));
    }
}

// A pass reads the findings of its new messages before it stores them (sync/pass.cpp): the snapshot
// then takes them as read, and answers what an engine opened afresh answers, also for a message read
// ahead otherwise than it was stored and for one whose body changed after.
TEST(SnapshotBuild, FindingsReadAheadByAPassGiveTheAnswerAFreshEngineGives) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    const auto bill = testing::mail("m1", "t1", "2025-03-10T10:00:00Z", "Sua fatura chegou",
                                    "A fatura de março vence em 15/03/2025, valor R$ 120,50.");
    const auto request =
        testing::mail("m2", "t2", "2025-03-10T11:00:00Z", "Contrato", "Pode me mandar o contrato até sexta?");
    auto refused =
        testing::mail("m3", "t3", "2025-03-10T12:00:00Z", "Pagamento recusado",
                      "Não conseguimos processar o pagamento da sua assinatura. Atualize seu cartão.");
    // The findings are read while the messages are not stored yet, under the account they will
    // belong to.
    wire::snapshot::read_ahead("a1", {bill, request, refused});
    // The stored text now differs from the one read ahead, so the earlier findings of m3 no longer
    // describe it and must not be used.
    refused.body = "Tudo certo com a sua assinatura, ação já feita.";
    engine.add_inbox("a1", {bill, request, refused});

    // This counter takes no engine and so counts for the whole process. It is read right before
    // the call, because fresh_answer builds another snapshot in the same process.
    auto read = wire::snapshot::findings_read();
    auto answer = engine.call("gmail_status");
    ASSERT_TRUE(answer);
    // m1 and m2 are taken from what was read ahead; m3 is read again because its body changed,
    // which makes one.
    EXPECT_EQ(wire::snapshot::findings_read(), read + 1); // only the message stored otherwise
    EXPECT_EQ(*answer, fresh_answer(engine));

    engine.sql(
        "UPDATE messages SET body = 'Corpo novo: o prazo é amanhã' WHERE account_id = 'a1' AND id = 'm2'");
    // Taken again, so that findings read by fresh_answer since the last check are not counted.
    read = wire::snapshot::findings_read();
    answer = engine.call("gmail_status");
    ASSERT_TRUE(answer);
    // Just m2 has a new body, so one more reading is expected; those of m1 and m3 still hold.
    EXPECT_EQ(wire::snapshot::findings_read(), read + 1);
    EXPECT_EQ(*answer, fresh_answer(engine));
}

} // namespace
} // namespace corvella::accounts
