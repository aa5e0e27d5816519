// Delivery of a Gmail REST account against the scripted Gmail fake: the send call with its thread,
// an uncertain send settled by the lookup in SENT, and a refused credential.
#include "gmail/fake.h"
#include "outbox/commands.h"
#include "outbox/delivery.h"

namespace corvella::outbox {
namespace {

using nlohmann::json;
const std::string kOp = "0f8e7d6c-5b4a-4321-8765-0123456789ab";

// One delivery attempt, run to its end.
asio::awaitable<bool> attempt(std::shared_ptr<host::Core> core, std::string id) {
    co_await deliver_one(std::move(core), std::move(id));
    co_return true;
}

class RestDelivery : public gmail::testing::GmailFake {
protected:
    void SetUp() override {
        account_ = account();
        DeliveryLimits limits;
        limits.network = network_;
        set_delivery_limits(*core_, limits);
        peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
                       {"messages", json::array()}});
    }
    void queue() {
        domain::SendOperation op;
        op.id = kOp;
        op.account_id = account_.id;
        op.conversation_id = "thread:255";
        op.body = "Olá";
        op.reply_mode = "reply";
        op.to = {"ana@example.net"};
        op.subject = "Oi";
        op.message_id = kOp + "@example.org";
        op.created_at = op.updated_at = clock::iso_now(0);
        ASSERT_TRUE(submit(*core_, op, {}, NewConversation{"", "Oi"}));
    }
    domain::SendOperation stored() { return core_->storage.send_operation(kOp).value().value(); }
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
    EXPECT_EQ(stored().remote_reference, peer_.mailbox_state()["messages"][0]["id"]);
}

TEST_F(RestDelivery, ABadGatewayIsUncertainAndTheLookupSettlesIt) {
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("POST", "messages/send"), {{"status", 502}, {"json", {{"error", "bad"}}}}}});
    queue();
    run(attempt(core_, kOp));
    EXPECT_EQ(stored().state, domain::SendState::uncertain);
    // The message did get through: it is in SENT under its Message-ID.
    auto copy = gmail::testing::message("2b", "ff", {"SENT"}, 1000);
    copy["payload"]["headers"] = {{{"name", "Message-ID"}, {"value", "<" + kOp + "@example.org>"}}};
    peer_.mailbox(
        {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}}, {"messages", {copy}}});
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}}});
    auto looked = run(verify_sent(core_, stored(), account_));
    ASSERT_TRUE(looked) << looked.error();
    EXPECT_EQ(*looked, LookupOutcome::Confirmed);
    EXPECT_EQ(stored().state, domain::SendState::sent);
}

TEST_F(RestDelivery, ARefusedTokenFailsTheSend) {
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("POST", "messages/send"), {{"status", 401}, {"json", {{"error", "no"}}}}}});
    queue();
    run(attempt(core_, kOp));
    EXPECT_EQ(stored().state, domain::SendState::failed);
    EXPECT_EQ(stored().error, "auth_failed");
}

} // namespace
} // namespace corvella::outbox
