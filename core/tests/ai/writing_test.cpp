// The writing-help commands through the dispatcher, with a scripted on-device model.
#include "ai/prompts.h"
#include "ai/writing.h"
#include "ai_fixture.h"
#include "host/text_model.h"

#include <deque>
#include <mutex>

namespace corvella::ai {
namespace {

using namespace testing;
using commands::EngineError;

// Answers from a queue that each test fills; records every request.
class QueueModel : public host::TextModel {
public:
    std::string availability() override { return "available"; }
    host::TextReply generate(std::string instructions, std::string prompt) override {
        // The lock covers both the queue and the record, which answer() and generate() may touch
        // from different threads. Tests read `asked` without it, once run() has returned.
        std::lock_guard lock(mutex);
        asked.push_back({std::move(instructions), std::move(prompt)});
        // An empty queue answers with an error at once instead of waiting, so a request the test
        // did not plan for shows up as a failed command. The request has been recorded by then.
        if (replies.empty())
            return {"available", std::nullopt, "failed"};
        // The reply is copied out before pop_front destroys the element.
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }
    // Replies are handed out in the order they were queued. Passing nullopt with an error plays a
    // model that refused.
    void answer(std::optional<std::string> text, std::optional<std::string> error = std::nullopt) {
        std::lock_guard lock(mutex);
        replies.push_back({"available", std::move(text), std::move(error)});
    }

    std::mutex mutex;
    std::deque<host::TextReply> replies;
    std::vector<prompts::Prompt> asked;
};

class Writing : public ::testing::Test {
protected:
    Writing() : core_(make_core()) {
        // The static initialiser runs once per process, so all tests of this fixture share one
        // installed model. The static pointer keeps it alive, which keeps the raw `model_` valid.
        static auto installed = [] {
            auto shared = std::make_shared<QueueModel>();
            host::set_text_model(shared);
            return shared;
        }();
        model_ = installed.get();
        // The shared model survives from test to test, so answers left unused and requests already
        // recorded are dropped; otherwise the next test would consume them.
        model_->replies.clear();
        model_->asked.clear();
        add_account(*core_, account("a", "imap", "dono@example.org"));
        auto mine = mail("m2", "t1", "2025-03-01T11:00:00Z", "Ana Dona", "dono@example.org", "Re: Budget",
                         "Sure, tomorrow.");
        // This is the owner's own message in the thread. The summary test looks for it under "Você
        // escreveu:", and its sender name is the owner name expected for account "a".
        mine.author_self = true;
        store_mail(*core_, "a", "INBOX",
                   {mail("m1", "t1", "2025-03-01T10:00:00Z", "Tom", "tom@example.org", "Budget",
                         "Hello, could you please send the budget to our team?"),
                    mine});
    }
    commands::Answer run(const std::string& name, nlohmann::json args) { return dispatch(core_, name, args); }

    std::shared_ptr<host::Core> core_;
    QueueModel* model_ = nullptr;
};

// The locale is Portuguese while the stored conversation is English, so a test can tell the
// language of the reply from the language of the user.
nlohmann::json thread_args(std::string account_id, std::string thread_id) {
    return {{"accountId", account_id}, {"threadId", thread_id}, {"locale", "pt-BR"}};
}

TEST_F(Writing, SummaryAsksTheModelAndCleansItsAnswer) {
    // The answer carries what the cleaning has to remove: a subject line, bold marks, and a run of
    // blank lines that shrinks to one. The expected value is JSON text, hence the escaped line
    // breaks.
    model_->answer("Assunto: Budget\n\n**Tom** pede o orçamento.\n\n\n\nPrazo: sexta.");
    EXPECT_EQ(run("mail_ai_summarize", thread_args("a", "t1")),
              "\"Tom pede o orçamento.\\n\\nPrazo: sexta.\"");
    ASSERT_EQ(model_->asked.size(), 1u);
    auto messages = core_->storage.thread_mail("a", "t1").value();
    // The expected prompt is built again from the stored messages, so this checks which messages,
    // address and locale the command passed on, not the wording itself.
    EXPECT_EQ(model_->asked[0], prompts::summary(messages, "dono@example.org", "pt-BR"));
    EXPECT_NE(model_->asked[0].prompt.find("Você escreveu:\nSure, tomorrow."), std::string::npos);
}

TEST_F(Writing, ConversationFailuresComeBeforeTheModel) {
    // An unknown account is reported as not connected, while an unknown thread of a known account
    // counts as having no text.
    EXPECT_EQ(run("mail_ai_summarize", thread_args("x", "t1")),
              std::unexpected(EngineError::command("not_connected")));
    EXPECT_EQ(run("mail_ai_quick_replies", thread_args("a", "none")),
              std::unexpected(EngineError::command("text_empty")));
    EXPECT_EQ(
        run("mail_ai_draft",
            {{"accountId", "a"}, {"threadId", "none"}, {"notes", ""}, {"tone", ""}, {"locale", "pt-BR"}}),
        std::unexpected(EngineError::command("text_empty")));
    EXPECT_TRUE(model_->asked.empty());
    // Without its table the read itself fails, and that must not look like an empty thread. It
    // comes last because this core can no longer read mail.
    exec(*core_, "DROP TABLE messages;");
    EXPECT_EQ(run("mail_ai_summarize", thread_args("a", "t1")),
              std::unexpected(EngineError::command("storage_failed")));
}

TEST_F(Writing, TheOwnersNameFallsBackToTheAddress) {
    auto loaded = thread(core_->storage, "a", "t1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->owner_name, "Ana Dona");
    add_account(*core_, account("b", "imap", "sem-nome@example.org"));
    store_mail(*core_, "b", "INBOX",
               {mail("n1", "u1", "2025-03-01T10:00:00Z", "Tom", "tom@example.org", "Oi", "Oi")});
    // Nobody has written from this account yet, so there is no sender name to take and the part
    // before the @ serves instead.
    EXPECT_EQ(thread(core_->storage, "b", "u1")->owner_name, "sem-nome");
}

TEST_F(Writing, QuickRepliesNeedOneUsableLine) {
    // Numbering, bold marks, the bullet and the curly quotes are removed, and the "Tarefa:" line
    // is dropped, so three lines yield two replies.
    model_->answer("1. **Sure, I will!**\n- “Which team?”\nTarefa: done");
    EXPECT_EQ(run("mail_ai_quick_replies", thread_args("a", "t1")), R"(["Sure, I will!","Which team?"])");
    // The other party wrote English: the reply is English despite the locale.
    EXPECT_NE(model_->asked[0].instructions.find("Escreva em English,"), std::string::npos);
    EXPECT_NE(model_->asked[0].instructions.find("em nome de Ana Dona."), std::string::npos);

    // Both lines are dropped, and a list with nothing left is a failure rather than an empty
    // answer.
    model_->answer("Tarefa: responder\nSugestões:");
    EXPECT_EQ(run("mail_ai_quick_replies", thread_args("a", "t1")),
              std::unexpected(EngineError::command("text_failed")));
    model_->answer(std::nullopt, "guardrail");
    EXPECT_EQ(run("mail_ai_quick_replies", thread_args("a", "t1")),
              std::unexpected(EngineError::command("text_guardrail")));
}

TEST_F(Writing, RewriteRefusesBlankTextsAndUnknownStyles) {
    auto rewrite = [&](std::string text, std::string style) {
        return run("mail_ai_rewrite", {{"text", text}, {"style", style}, {"locale", "pt-BR"}});
    };
    // Both refusals happen before any request, as the empty record below shows.
    EXPECT_EQ(rewrite(" \t\r\n ", "fix"), std::unexpected(EngineError::command("text_empty")));
    EXPECT_EQ(rewrite("Oi", "casual"), std::unexpected(EngineError::command("text_failed")));
    EXPECT_TRUE(model_->asked.empty());
    model_->answer("  Olá, tudo bem?  ");
    EXPECT_EQ(rewrite("oi tudo bem", "formal"), "\"Olá, tudo bem?\"");
    EXPECT_EQ(model_->asked.at(0), *prompts::rewrite("oi tudo bem", "formal", "pt-BR"));
}

TEST_F(Writing, DraftTranslatesForeignNotesFirst) {
    nlohmann::json args = {{"accountId", "a"},
                           {"threadId", "t1"},
                           {"notes", "mando sexta às 10h"},
                           {"tone", "formal"},
                           {"locale", "pt-BR"}};
    // The queue order matters: the first answer is the translation, the second the draft.
    model_->answer("**I will send it Friday at 10am**");
    model_->answer("From: Ana\n\nDear Tom,\n\nI will send it Friday at 10am.\n\nAna");
    EXPECT_EQ(run("mail_ai_draft", args), "\"Dear Tom,\\n\\nI will send it Friday at 10am.\\n\\nAna\"");
    ASSERT_EQ(model_->asked.size(), 2u);
    // The notes are translated into English because the other party wrote in English, although the
    // locale is pt-BR.
    EXPECT_EQ(model_->asked[0], prompts::translate_notes("mando sexta às 10h", "English"));
    auto messages = core_->storage.thread_mail("a", "t1").value();
    // The translation is cleaned before it is used: its bold marks are gone from the notes given
    // to the draft prompt.
    EXPECT_EQ(model_->asked[1], prompts::draft(messages, "dono@example.org", "Ana Dona",
                                               "I will send it Friday at 10am", "formal", "pt-BR"));

    // A failed translation fails the draft: it is never written from the untranslated notes.
    model_->asked.clear();
    model_->answer(std::nullopt, "language");
    EXPECT_EQ(run("mail_ai_draft", args), std::unexpected(EngineError::command("text_language")));
    // A second request would have found the queue empty and ended in "text_failed", so both the
    // error and this count show that the command stopped after the translation.
    EXPECT_EQ(model_->asked.size(), 1u);

    // Notes already in the reply's language go straight into the draft.
    model_->asked.clear();
    args["notes"] = "send it to the team please";
    // One queued answer is enough, since no translation is asked for.
    model_->answer("Dear Tom");
    EXPECT_EQ(run("mail_ai_draft", args), "\"Dear Tom\"");
    ASSERT_EQ(model_->asked.size(), 1u);
    EXPECT_NE(model_->asked[0].prompt.find("\n- send it to the team please\n"), std::string::npos);
}

} // namespace
} // namespace corvella::ai
