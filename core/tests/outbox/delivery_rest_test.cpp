// Delivery of a Gmail REST account against the scripted Gmail fake: the send call with its thread,
// an uncertain send settled by the lookup in SENT, and a refused credential.
#include "gmail/fake.h"
#include "outbox/commands.h"
#include "outbox/delivery.h"
#include "outbox/remote_drafts.h"
#include "outbox/server_drafts.h"
#include "storage/gmail_api.h"
#include "support/mail_reader.h"

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::outbox::rest_delivery {
namespace {

using nlohmann::json;
// The default operation id. `stored()` reads only this one, and the Message-ID is built from it,
// so the SENT copy in the lookup test has to be built from the same value.
const std::string kOp = "0f8e7d6c-5b4a-4321-8765-0123456789ab";

// One mirror pass, run to its end.
asio::awaitable<bool> mirror_pass(std::shared_ptr<host::Core> core, std::string account_id) {
    // Both arguments are taken by value, so the coroutine frame owns them while it is suspended.
    // The `true` returned afterwards only says that the pass came back without throwing; its
    // effect has to be read from storage or from the requests.
    co_await server_drafts::mirror(std::move(core), std::move(account_id));
    co_return true;
}

// One delivery attempt, run to its end.
asio::awaitable<bool> attempt(std::shared_ptr<host::Core> core, std::string id) {
    co_await deliver_one(std::move(core), std::move(id));
    co_return true;
}

// Each test gets an account and an empty mailbox, queues through `queue()`, drives the work with
// `run()`, then checks two sides: the stored operation and what the fake received.
class RestDelivery : public gmail::testing::GmailFake {
protected:
    void SetUp() override {
        account_ = account();
        // Only the network limit is replaced; the others keep their defaults.
        DeliveryLimits limits;
        limits.network = network_;
        set_delivery_limits(*core_, limits);
        // Starting with no messages lets a test find the one it sent at index 0 of the mailbox
        // state.
        peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
                       {"messages", json::array()}});
    }
    void queue(const std::string& id = kOp, const std::string& body = "Olá") {
        domain::SendOperation op;
        op.id = id;
        op.account_id = account_.id;
        // The conversation holds the thread number in decimal, while the interface takes it in
        // hexadecimal: 255 here is expected as "ff" in the request.
        op.conversation_id = "thread:255";
        op.body = body;
        op.reply_mode = "reply";
        op.to = {"ana@example.net"};
        op.subject = "Oi";
        // Stored without angle brackets; the header on the server side carries them.
        op.message_id = id + "@example.org";
        op.created_at = op.updated_at = clock::iso_now(0);
        // A fatal assertion leaves only this helper, and the calling test continues after it.
        ASSERT_TRUE(submit(*core_, op, {}, NewConversation{"", "Oi"}));
    }
    // Read afresh on every call, so a test can compare the state before and after a step. The
    // operation must exist.
    domain::SendOperation stored() { return core_->storage.send_operation(kOp).value().value(); }
    // Send calls alone, in the order received, so the size of the result is the number of times a
    // message was handed over, whatever other requests were made.
    std::vector<json> sends() {
        std::vector<json> out;
        for (auto& r : gmail_requests())
            if (r["path"] == "messages/send")
                out.push_back(r);
        return out;
    }

    domain::AccountRecord account_;
};

TEST_F(RestDelivery, SendsThroughTheInterfaceWithTheThread) {
    queue();
    run(attempt(core_, kOp));
    EXPECT_EQ(stored().state, domain::SendState::sent);
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0]["json"]["threadId"], "ff");
    // The reference kept with the operation must be the id the mailbox gave the message, not the
    // operation's own id.
    EXPECT_EQ(stored().remote_reference, peer_.mailbox_state()["messages"][0]["id"]);
}

// The raw message handed to the interface holds the text as written, labelled UTF-8, whether or not
// each character would fit in Latin-1: read back by Python's own MIME reader.
TEST_F(RestDelivery, TheRawMessageHoldsTheTextAsWritten) {
    const auto& bodies = corvella::testing::portuguese_bodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i]);
        // The index fills the last digit of the identifier: i = 3 ends in 000000000003. This keeps
        // the usual length for up to ten bodies.
        const std::string id = "0f8e7d6c-5b4a-4321-8765-00000000000" + std::to_string(i);
        queue(id, bodies[i]);
        run(attempt(core_, id));
        EXPECT_EQ(core_->storage.send_operation(id).value().value().state, domain::SendState::sent);
        // Requests are not cleared between rounds, so round i has seen i + 1 sends and its own is
        // at index i.
        ASSERT_EQ(sends().size(), i + 1);
        const auto raw = gmail::mime::decode(sends()[i]["json"]["raw"].get<std::string>());
        ASSERT_TRUE(raw) << raw.error();
        const auto plain = corvella::testing::plain_text_of(corvella::testing::read_text_parts_of(*raw));
        EXPECT_EQ(plain.charset, "utf-8");
        EXPECT_EQ(plain.text, bodies[i]);
    }
}

TEST_F(RestDelivery, ABadGatewayIsUncertainAndTheLookupSettlesIt) {
    // The token is granted and only the send fails. A 502 does not tell whether the message was
    // accepted, so the operation must end as uncertain and not as failed.
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("POST", "messages/send"), {{"status", 502}, {"json", {{"error", "bad"}}}}}});
    queue();
    run(attempt(core_, kOp));
    EXPECT_EQ(stored().state, domain::SendState::uncertain);
    // The message did get through: it is in SENT under its Message-ID.
    auto copy = gmail::testing::message("2b", "ff", {"SENT"}, 1000);
    // Replaces the whole header list. The Message-ID is what ties this copy to the operation, as
    // its id "2b" was never returned to the sender.
    copy["payload"]["headers"] = {{{"name", "Message-ID"}, {"value", "<" + kOp + "@example.org>"}}};
    peer_.mailbox(
        {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}}, {"messages", {copy}}});
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}}});
    auto looked = run(verify_sent(core_, stored(), account_));
    ASSERT_TRUE(looked) << looked.error();
    EXPECT_EQ(*looked, LookupOutcome::Confirmed);
    // The lookup also writes its finding to storage, which this fresh read shows.
    EXPECT_EQ(stored().state, domain::SendState::sent);
}

TEST_F(RestDelivery, ARefusedTokenFailsTheSend) {
    // Unlike the 502, a 401 is a definite refusal: nothing was sent, so the state is failed, with
    // a fixed error code.
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("POST", "messages/send"), {{"status", 401}, {"json", {{"error", "no"}}}}}});
    queue();
    run(attempt(core_, kOp));
    EXPECT_EQ(stored().state, domain::SendState::failed);
    EXPECT_EQ(stored().error, "auth_failed");
}

// The mirror on the drafts interface: a first copy is created in its thread; later, of two copies
// carrying the draft's identifier the first is replaced and the second deleted.
TEST_F(RestDelivery, TheDraftMirrorCreatesThenReplacesItsCopy) {
    // The message being answered. Its thread 255 is the draft's conversation, and it has to be
    // stored before the draft is mirrored as a reply.
    domain::MailRecord answered;
    answered.id = "1";
    answered.thread_id = "255";
    answered.subject = "Proposta";
    answered.sender_address = "bia@example.net";
    answered.sent_at = "2025-03-10T09:00:00Z";
    answered.body = "Segue.";
    answered.rfc_message_id = "p1@example.net";
    core_->storage.apply_gmail_api(account_.id, {{answered, {"INBOX"}}}, {}, std::string("100")).value();
    core_->storage
        .save_draft(
            {account_.id, "thread:255", "Minha resposta", "reply", {}, {}, {}, "", 1, "2025-03-10T10:00:00Z"})
        .value();
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("POST", "drafts"), {{"json", {{"id", "d1"}, {"message", {{"id", "2b"}}}}}}},
                  {route("PUT", "drafts/d1"), {{"json", {{"id", "d1"}, {"message", {{"id", "2b"}}}}}}}});
    ASSERT_TRUE(run(mirror_pass(core_, account_.id)));
    const auto requests = gmail_requests();
    const auto post = std::find_if(requests.begin(), requests.end(), [](const json& r) {
        return r["method"] == "POST" && r["path"] == "drafts";
    });
    // Stops the test before the iterator is dereferenced when no draft was created.
    ASSERT_NE(post, requests.end());
    EXPECT_EQ((*post)["json"]["message"]["threadId"], "ff");
    auto raw = gmail::mime::decode((*post)["json"]["message"]["raw"].get<std::string>());
    ASSERT_TRUE(raw);
    EXPECT_NE(raw->find("Minha resposta"), std::string::npos);
    // A mirrored draft leaves the pending list, so the entry read after the edit can only come
    // from that edit.
    EXPECT_TRUE(core_->storage.drafts_to_mirror(account_.id, "example.org").value().empty());

    // An edit, with two copies of the draft on the server.
    core_->storage
        .save_draft({account_.id,
                     "thread:255",
                     "Resposta editada",
                     "reply",
                     {},
                     {},
                     {},
                     "",
                     2,
                     "2025-03-10T11:00:00Z"})
        .value();
    // Taken from the pending list once the edit is saved; before that the list is empty and
    // `at(0)` would throw.
    const std::string mirror_id =
        core_->storage.drafts_to_mirror(account_.id, "example.org").value().at(0).mirror_id;
    // Both copies share the Message-ID and differ only in their Gmail id.
    auto copy = [&](std::string id) {
        auto m = gmail::testing::message(id, "ff", {"DRAFT"}, 1000);
        m["payload"]["headers"] = {{{"name", "Message-ID"}, {"value", "<" + mirror_id + ">"}}};
        return m;
    };
    peer_.mailbox(
        {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
         {"messages", {copy("2b"), copy("3c")}},
         {"drafts",
          {{{"id", "d1"}, {"message", {{"id", "2b"}}}}, {{"id", "d2"}, {"message", {{"id", "3c"}}}}}}});
    // Drops the first pass's POST, so the list below holds the second pass alone.
    peer_.clear_requests();
    ASSERT_TRUE(run(mirror_pass(core_, account_.id)));
    std::vector<std::string> calls;
    for (const auto& r : gmail_requests())
        if (r["method"] != "GET")
            calls.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    // The order is checked too: the kept copy is updated before the extra one is deleted.
    EXPECT_EQ(calls, (std::vector<std::string>{"PUT drafts/d1", "DELETE drafts/d2"}));
    EXPECT_TRUE(core_->storage.drafts_to_mirror(account_.id, "example.org").value().empty());
}

TEST_F(RestDelivery, ARemovalTheInterfaceCannotSearchForIsDropped) {
    // The quote and the space keep this identifier out of a search. It comes first, so the pass
    // must get beyond it to reach the next removal.
    core_->storage.add_draft_removal(account_.id, "aspas\"e espaço@example.org").value();
    core_->storage.add_draft_removal(account_.id, "celular@example.org").value();
    auto foreign = gmail::testing::message("4d", "4d", {"DRAFT"}, 1000);
    foreign["payload"]["headers"] = {{{"name", "Message-ID"}, {"value", "<celular@example.org>"}}};
    peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
                   {"messages", {foreign}},
                   {"drafts", {{{"id", "d9"}, {"message", {{"id", "4d"}}}}}}});
    ASSERT_TRUE(run(mirror_pass(core_, account_.id)));
    EXPECT_TRUE(core_->storage.draft_removals(account_.id).value().empty());
    // The empty queue alone would not tell a dropped removal from a completed one; the missing d9
    // shows that the second was carried out.
    EXPECT_TRUE(peer_.mailbox_state()["drafts"].empty());
}

TEST_F(RestDelivery, DraftsBegunElsewhereAreReadThroughTheDraftsInterface) {
    auto draft = [](std::string id, std::string message_id, std::string subject) {
        auto m = gmail::testing::message(id, id, {"DRAFT"}, 1741098600000, subject, "Rascunho");
        // Relies on the Message-ID being the fourth header that `message()` builds; the others,
        // such as the subject, stay in place.
        m["payload"]["headers"][3]["value"] = "<" + message_id + ">";
        return m;
    };
    // A removal still waiting: its draft d2 is on the server but must not be listed, which leaves
    // one of the two.
    core_->storage.add_draft_removal(account_.id, "removido@example.org").value();
    peer_.mailbox(
        {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
         {"messages",
          {draft("5e", "celular@example.net", "Do celular"),
           draft("6f", "removido@example.org", "Já removido")}},
         {"drafts",
          {{{"id", "d1"}, {"message", {{"id", "5e"}}}}, {{"id", "d2"}, {"message", {{"id", "6f"}}}}}}});
    auto listed = run(remote_drafts::mail_remote_drafts(core_));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->drafts.size(), 1u);
    EXPECT_EQ(listed->drafts[0].message_id, "celular@example.net");
    EXPECT_EQ(listed->drafts[0].subject, "Do celular");
    EXPECT_EQ(listed->drafts[0].account_id, account_.id);
    EXPECT_TRUE(listed->failed.empty());
}

} // namespace
} // namespace corvella::outbox::rest_delivery
