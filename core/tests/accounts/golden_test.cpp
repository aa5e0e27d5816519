// "gmail_status" through the command bus on a seeded file database with three accounts, compared
// byte for byte with a snapshot written by hand (golden/gmail_status.json). Times that must lie
// relative to the present (the outbox's 7-day window) are placeholders in the golden text.

#include "base/clock.h"
#include "engine.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace corvella::accounts::golden_test {
namespace {

using domain::MailRecord;
using domain::SendOperation;
using nlohmann::json;
using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;

// Each id is the provider, a colon and the address, the same provider and address that seed passes
// to add_account.
constexpr const char* kGmail = "gmail:ana@gmail.com";
constexpr const char* kAppPassword = "gmail_password:bia@gmail.com";
constexpr const char* kImap = "imap:eu@exemplo.com.br";
// Serves as the present in store calls that take a time, so what they save is the same in every
// run.
constexpr const char* kNow = "2025-03-11T10:00:00Z";

// Seven strings in a row, so the compiler does not notice swapped arguments. Segments start as an
// empty JSON array; seed sets remote_uid, author_self and list where a message needs them.
MailRecord received(std::string id, std::string thread, std::string sent_at, std::string sender_name,
                    std::string sender_address, std::string subject, std::string body) {
    MailRecord record;
    record.id = std::move(id);
    record.thread_id = std::move(thread);
    record.subject = std::move(subject);
    record.sender_name = std::move(sender_name);
    record.sender_address = std::move(sender_address);
    record.sent_at = std::move(sent_at);
    record.body = std::move(body);
    record.segments = "[]";
    return record;
}

// Fixes the last three fields, so the facts of the seed differ only in message, kind, answer and
// score.
AiFactRecord fact(std::string message, AiFactKind kind, std::optional<std::string> answer, double score) {
    return AiFactRecord{std::move(message), kind, std::move(answer), score, "pelk-latest", 100, false};
}

SendOperation send(std::string id, std::string created_at) {
    SendOperation operation;
    operation.id = std::move(id);
    operation.account_id = kImap;
    operation.conversation_id = "thread:t-i1";
    operation.body = "Combinado.";
    operation.reply_mode = "reply";
    operation.to = {"ana@cliente.org"};
    operation.subject = "Re: Orçamento";
    operation.message_id = operation.id + "@exemplo.com.br";
    operation.created_at = created_at;
    operation.updated_at = created_at;
    return operation;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function, so the
// caller has to check HasFatalFailure before it goes on.
void seed(testing::Engine& engine) {
    auto& store = engine.store();
    engine.add_account(kGmail, "gmail", "ana@gmail.com");
    engine.add_account(kAppPassword, "gmail_password", "bia@gmail.com");
    engine.add_account(kImap, "imap", "eu@exemplo.com.br");
    ASSERT_TRUE(store.save_mail_server(
        kImap, {"imap.exemplo.com.br", 993, "smtp.exemplo.com.br", 587, "starttls", "eu@exemplo.com.br"}));

    // The IMAP account: a quote with a bill entered by hand, and the owner's reply.
    auto quote = received("i1", "t-i1", "2025-03-10T12:00:00Z", "Ana", "ana@cliente.org", "Orçamento",
                          "Segue o orçamento.");
    quote.remote_uid = 11;
    // The three texts joined give the body again, with the link on the middle one.
    quote.segments =
        R"([{"text":"Segue o "},{"text":"orçamento","href":"https://cliente.org/o"},{"text":"."}])";
    auto reply = received("i2", "t-i1", "2025-03-10T13:00:00Z", "Eu", "eu@exemplo.com.br", "Re: Orçamento",
                          "Aguardo sua resposta sobre o prazo.");
    reply.remote_uid = 12;
    reply.author_self = true;
    // Empty text, unlike the empty array that received() sets, so the seed holds both forms.
    reply.segments = "";
    engine.add_inbox(kImap, {quote, reply});
    // Set by SQL after the messages are stored, so the flags do not depend on what add_inbox
    // writes. p1 and g1 get 0 in the same way below.
    engine.sql("UPDATE messages SET unread = 1 WHERE id IN ('i1', 'i2')");
    ASSERT_TRUE(store.set_manual_bill(kImap, "i1", std::string("R$ 80,00"), std::string("2025-03-20"), kNow));
    // The second name is in the modified UTF-7 that IMAP uses for folder names. The folder fact
    // below repeats it byte for byte.
    ASSERT_TRUE(store.save_folder_names(kImap, {"Financeiro", "Caf&AOk-"}, kNow));
    // The awaits answer is a piece of the reply's own body, so a change to that body must be made
    // here too.
    ASSERT_TRUE(store.save_ai_facts(kImap, {fact("i1", AiFactKind::tab, "updates", 0.5),
                                            fact("i1", AiFactKind::folder, "Caf&AOk-", 0.6),
                                            fact("i2", AiFactKind::awaits, "sobre o prazo", 0.8),
                                            fact("i2", AiFactKind::bill, "sim", 0.9)}));
    ASSERT_TRUE(
        store.save_ai(kImap, {{"i1", "pelk-latest", std::string("Segue o orçamento"), 0.75, 0.25, 40}}));

    // The app-password account: a sign-in code the AI confirmed and the user copied.
    auto code =
        received("p1", "t-p1", "2025-03-09T08:00:00Z", "Serviço", "no-reply@servico.com.br",
                 "Seu código de acesso", "Seu código de verificação é 482913. Ele expira em 10 minutos.");
    code.remote_uid = 21;
    engine.add_inbox(kAppPassword, {code});
    // The answer is the six digits that stand in the message body above.
    ASSERT_TRUE(store.save_ai_facts(kAppPassword, {fact("p1", AiFactKind::signin, "482913", 0.95),
                                                   fact("p1", AiFactKind::tab, "updates", 0.9)}));
    ASSERT_TRUE(store.mark_signin_copied(kAppPassword, "p1", "t-p1"));

    // The Gmail REST account: list mail with only an unsubscribe link.
    auto news = received("g1", "t-g1", "2025-03-08T07:30:00Z", "Loja", " News@Loja.com.br ", "Novidades",
                         "Oi, veja as novidades.");
    news.list = domain::MailList{{"https://loja.com.br/sair"}, std::nullopt, std::nullopt, true};
    engine.add_gmail(kGmail, {news});
    engine.sql("UPDATE messages SET unread = 0 WHERE id IN ('p1', 'g1')");
    // The adjacent raw strings join into one JSON object, so the commas between the pieces must
    // stay inside them.
    ASSERT_TRUE(store.save_gmail_proof(
        kGmail, R"({"operationId":"0b9f3c1e-8a77-4c3e-9a51-2f1d6a7b8c90",)"
                R"("smtp":"accepted","idleObserved":false,"received":true,)"
                R"("refreshed":true,"reconnected":true,"receivedAfterReconnect":false})"));

    // The outbox: held, queued with a file, sent six and eight days ago without a stored copy.
    auto now = std::chrono::system_clock::now();
    // One reading of the time, frozen for all four calls. o-sent6 is created 6 * 86400 = 518400
    // seconds ago and updated 60 seconds less, so exactly one minute later; with a running clock
    // that gap could slip by a second.
    const clock::Clock fixed = [now] {
        return now;
    };
    ASSERT_TRUE(store.enqueue_send(send("o-held", "2025-03-11T09:00:00Z")));
    ASSERT_TRUE(store.enqueue_send(send("o-queued", "2025-03-11T09:30:00Z")));
    ASSERT_TRUE(store.enqueue_send(send("o-sent6", "2025-03-01T00:00:00Z")));
    ASSERT_TRUE(store.enqueue_send(send("o-sent8", "2025-03-01T00:00:00Z")));
    // Far in the future, so the hold has not run out whenever the test runs.
    engine.sql("UPDATE send_operations SET hold_until = '2099-01-01T00:00:00Z' WHERE id = 'o-held'");
    // The updates find their rows by id, so enqueue_send has to come first. Six days lies inside
    // the 7-day window and eight days, 691200 seconds, outside it, which puts one row on each side
    // of the limit.
    engine.sql("UPDATE send_operations SET state = 'sent', created_at = '" +
               clock::iso_ago(6 * 86400, fixed) + "', updated_at = '" +
               clock::iso_ago(6 * 86400 - 60, fixed) + "' WHERE id = 'o-sent6'");
    engine.sql("UPDATE send_operations SET state = 'sent', created_at = '" +
               clock::iso_ago(8 * 86400, fixed) + "', updated_at = '" +
               clock::iso_ago(8 * 86400 - 60, fixed) + "' WHERE id = 'o-sent8'");
    ASSERT_TRUE(
        store.attach_send_files("o-queued", {{"orcamento.pdf", "application/pdf", 1234, "/tmp/x.pdf"}}));

    // Marks of every kind on the IMAP account.
    ASSERT_TRUE(store.set_turn(kImap, "t-i1", storage::mail_turns::TurnMark{"theirs", "i2"}));
    ASSERT_TRUE(store.mark_subscription(kImap, "from:news@loja.com.br", true, std::nullopt));
    // t-a, t-m, t-s, t-old and t-f have no message in the seed, so their marks stand on threads
    // without stored mail.
    ASSERT_TRUE(store.set_archived(kImap, "t-a", std::string("a1")));
    // One action is queued, claimed and then finished as failed, in that order, with the server's
    // text as the reason.
    ASSERT_TRUE(store.queue_star("act-1", kImap, "t-i1", true, 0));
    ASSERT_TRUE(store.claim_actions(kImap, 1));
    ASSERT_TRUE(store.finish_action("act-1", storage::actions::ActionOutcome::failed("servidor recusou"), 1));
    ASSERT_TRUE(store.mute_thread(kImap, "t-m", true, kNow));
    // Pays the bill entered by hand on i1, five minutes after kNow, so the two times can be told
    // apart.
    ASSERT_TRUE(store.set_bill_paid(kImap, "i1", true, "2025-03-11T10:05:00Z"));
    ASSERT_TRUE(store.set_invite_answer(kImap, "uid-1@agenda", "accept", 0, kNow));
    ASSERT_TRUE(store.set_snooze(kImap, "t-s", "s1", std::string_view("2099-01-01T00:00:00Z"), kNow));
    // An end in the year 2000 has passed on any run date, while the snooze above lasts until 2099.
    engine.sql(
        "INSERT INTO mail_snoozes (account_id, thread_id, anchor, until, created_at, updated_at) VALUES ('" +
        std::string(kImap) + "', 't-old', 's0', '2000-01-01T00:00:00Z', '" + kNow + "', '" + kNow + "')");
    ASSERT_TRUE(store.set_followup(
        kImap,
        {"<f1@exemplo.com.br>", "thread:t-f", "2025-03-09T10:00:00Z", "2025-03-12T10:00:00Z", "Proposta"},
        kNow));
    // Only tag-1 is put on a conversation, so tag-2 covers a tag without any.
    ASSERT_TRUE(store.create_tag("tag-1", "Clientes"));
    ASSERT_TRUE(store.create_tag("tag-2", "arquivo"));
    ASSERT_TRUE(store.tag_conversation("tag-1", kImap, "t-i1", true));
}

// A missing file gives an empty string and no error here; parsing that string then throws and
// fails the test.
std::string golden_text(const std::string& file) {
    std::ifstream in(std::string(CORVELLA_ACCOUNTS_GOLDEN) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // is not replaced again. The searched text must not be empty.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST(GmailStatusGolden, ThreeAccountsWithMarksOfEveryKind) {
    testing::Engine engine;
    seed(engine);
    if (HasFatalFailure())
        return;
    auto answer = engine.call("gmail_status");
    ASSERT_TRUE(answer) << answer.error().field;

    std::string expected_text = golden_text("gmail_status.json");
    // Read back from the store and not computed again, since a second reading of the clock could
    // differ from the one seed used.
    const std::string created = engine.scalar("SELECT created_at FROM send_operations WHERE id = 'o-sent6'");
    const std::string updated = engine.scalar("SELECT updated_at FROM send_operations WHERE id = 'o-sent6'");
    replace_all(expected_text, "@SENT6_CREATED@", created);
    replace_all(expected_text, "@SENT6_UPDATED@", updated);
    // ordered_json keeps the keys in the order of the file; plain json would sort them, and the
    // dump below would lose that order.
    const auto expected = nlohmann::ordered_json::parse(expected_text);
    const auto actual = nlohmann::ordered_json::parse(*answer);
    // Compares key by key first, so a difference is reported under its own key and not as two long
    // lines.
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(actual[key].dump(1), value.dump(1)) << key;
    // Catches what the loop passes over: keys that only the answer has, and the order of the
    // top-level keys. The golden file may be laid out freely, as parsing and dumping drops its
    // whitespace.
    EXPECT_EQ(*answer, expected.dump());
}

} // namespace
} // namespace corvella::accounts::golden_test
