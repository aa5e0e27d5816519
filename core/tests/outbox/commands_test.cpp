/*
 * Drives the draft and inline-image commands by name through a test engine and checks the answers
 * as a caller gets them: JSON text on success, an error code or message on failure. Each test
 * builds its own engine, so no draft, image or dropped table carries over to the next.
 */
#include "accounts/engine.h"

#include <gtest/gtest.h>

namespace corvella::outbox {
namespace {

using nlohmann::json;

const json kDraft = {{"account_id", "a1"},
                     {"conversation_id", "thread:t1"},
                     {"body", "Rascunho"},
                     {"reply_mode", "reply"},
                     {"to", {"ana@exemplo.com.br"}},
                     {"cc", json::array()},
                     {"bcc", json::array()},
                     {"subject", "Re: Oi"},
                     {"revision", 2},
                     {"updated_at", "2025-03-10T10:00:00Z"}};

TEST(LocalDraftCommands, SaveThenLoadThroughTheBus) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    engine.add_inbox("a1", {testing::mail("m1", "t1", "2025-03-10T09:00:00Z")});
    // A conversation with no draft is a successful answer holding JSON null, not an error.
    EXPECT_EQ(engine.call("load_draft", {{"accountId", "a1"}, {"conversationId", "thread:t1"}}),
              std::string("null"));
    auto saved = engine.call("save_draft", {{"draft", kDraft}});
    ASSERT_TRUE(saved) << saved.error().field;
    EXPECT_EQ(*saved, "null");
    // This compares text, so key order counts. A `json` object such as kDraft sorts its keys,
    // which would put "bcc" before "body"; the order expected here is the command's own.
    EXPECT_EQ(
        engine.call("load_draft", {{"accountId", "a1"}, {"conversationId", "thread:t1"}}),
        std::string(
            R"({"account_id":"a1","conversation_id":"thread:t1","body":"Rascunho","reply_mode":"reply",)"
            R"("to":["ana@exemplo.com.br"],"cc":[],"bcc":[],"subject":"Re: Oi","revision":2,)"
            R"("updated_at":"2025-03-10T10:00:00Z"})"));
}

TEST(LocalDraftCommands, AStorageFailureAnswersTheStorageErrorsMessage) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    // With the table gone, both the save and the load fail inside SQLite.
    engine.sql("DROP TABLE drafts");
    const std::string saved = engine.code("save_draft", {{"draft", kDraft}});
    EXPECT_TRUE(saved.starts_with("erro SQLite: ")) << saved;
    // The table's name must survive behind the prefix, so a fixed generic message would not pass.
    EXPECT_NE(saved.find("drafts"), std::string::npos) << saved;
    const std::string loaded =
        engine.code("load_draft", {{"accountId", "a1"}, {"conversationId", "thread:t1"}});
    EXPECT_TRUE(loaded.starts_with("erro SQLite: ")) << loaded;
}

TEST(InlineImageCommands, StageThenLoadGivesThePngBack) {
    testing::Engine engine;
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    json cid = engine.ok("mail_inline_image_stage", {{"data", png}});
    ASSERT_TRUE(cid.is_string());
    EXPECT_TRUE(cid.get<std::string>().starts_with("corvella-image-")) << cid;
    EXPECT_EQ(engine.ok("mail_inline_image_load", {{"cid", cid}}), png);

    // A cid shaped like a relative path gets an error code, not content.
    EXPECT_EQ(engine.code("mail_inline_image_load", {{"cid", "../corvella.sqlite3"}}), "attachment_missing");
}

} // namespace
} // namespace corvella::outbox
