// The on-device text model reached through the text program, with no model installed in this
// process: a fake program plays each kind of answer.
#include "ai/device_model.h"
#include "ai/text_program.h"
#include "ai_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace corvella::ai {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The fixture steers the fake program through two environment variables and reads back what it was
// asked from a log file that holds one JSON object per line.
class TextProgram : public ::testing::Test {
protected:
    TextProgram() {
        // The process id in the name keeps test processes that run at the same time from writing
        // to one log.
        log_ =
            std::filesystem::temp_directory_path() / ("fake-text-" + std::to_string(::getpid()) + ".jsonl");
        // A file left behind under a reused process id would add lines and upset the checks on the
        // log's size and order.
        std::filesystem::remove(log_);
        ::setenv("FAKE_TEXT_LOG", log_.c_str(), 1);
        text_program::set_fallback(std::filesystem::path(CORVELLA_FAKE_TEXT_PROGRAM));
    }
    // The limits and the fallback outlive the fixture, so they are put back here; otherwise the
    // 300 ms limit of the timeout test would also hold for later tests. The environment variables
    // stay set, so a test that depends on a mode has to choose it itself.
    ~TextProgram() override {
        std::filesystem::remove(log_);
        host::set_limits({});
        text_program::set_fallback(std::nullopt);
    }
    void mode(const char* name) { ::setenv("FAKE_TEXT_MODE", name, 1); }
    // A log that was never created gives an empty list, because the first getline fails. A line
    // that is not JSON makes parse throw.
    std::vector<nlohmann::json> log() {
        std::vector<nlohmann::json> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    Outcome<std::string> generate(std::string prompt) {
        return on_runtime(device_model::generate("Instruções.", std::move(prompt)));
    }

    std::filesystem::path log_;
};

TEST_F(TextProgram, AnswersAGenerationAndItsStatus) {
    // A precondition for the rest: the answers have to come from the program, not from a model in
    // this process.
    ASSERT_EQ(host::text_model(), nullptr);
    EXPECT_EQ(text_program::helper(), std::filesystem::path(CORVELLA_FAKE_TEXT_PROGRAM));
    mode("reply");
    EXPECT_EQ(generate("mundo"), "Olá, mundo");
    auto requests = log();
    ASSERT_EQ(requests.size(), 1u);
    // The log line holds the request as a string that is itself JSON, so it is parsed twice: the
    // line in log(), the request here.
    EXPECT_EQ(nlohmann::json::parse(requests[0]["request"].get<std::string>()),
              (nlohmann::json{{"mode", "generate"}, {"instructions", "Instruções."}, {"prompt", "mundo"}}));
    EXPECT_EQ(requests[0]["request"].get<std::string>().find('\n'), std::string::npos);

    // The command's answer is JSON text, which is why the expected word carries its own quotes.
    // The status request is the second line of the same log and has no instructions or prompt.
    EXPECT_EQ(dispatch(make_core(), "mail_ai_text_status"), "\"notReady\"");
    EXPECT_EQ(nlohmann::json::parse(log().at(1)["request"].get<std::string>()),
              (nlohmann::json{{"mode", "status"}}));
}

TEST_F(TextProgram, ReadsOneObjectWhateverTheExitStatus) {
    struct Case {
        const char* mode;
        Outcome<std::string> expected;
    };
    // "fail-exit" expects the same text as "newline", so the exit status does not decide the
    // result.
    const Case cases[] = {
        {"newline", "Olá, p"},
        {"fail-exit", "Olá, p"},
        {"two", std::unexpected("text_failed")},
        {"garbage", std::unexpected("text_failed")},
        {"guardrail", std::unexpected("text_guardrail")},
    };
    for (const auto& c : cases) {
        // A process receives its environment when it starts, so the mode is set before the
        // generation.
        mode(c.mode);
        EXPECT_EQ(generate("p"), c.expected) << c.mode;
    }
}

// The limit may pass before the interpreter has even started on a loaded machine, so what is checked
// does not depend on the program getting as far as its log: after the timeout this process has no
// child left, running or unreaped.
TEST_F(TextProgram, SilenceEndsInATimeoutWithTheProgramGone) {
    mode("silent");
    host::set_limits({.text_model_wait = 300ms});
    EXPECT_EQ(generate("p"), std::unexpected(std::string("text_timeout")));
    errno = 0;
    // With WNOHANG, waitpid gives 0 while a child still runs and a process id for one that was
    // waiting to be reaped. Only -1 with ECHILD means that there is none, and errno is cleared
    // first so that an older value cannot pass for it.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1); // killed and reaped, not running, not a zombie
    EXPECT_EQ(errno, ECHILD);
    // When the program did get as far as its log, that process is gone.
    for (const auto& request : log()) {
        errno = 0;
        // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists,
        // so ESRCH also shows that it was reaped.
        EXPECT_EQ(::kill(request["pid"].get<pid_t>(), 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
    // For the status command the same silence is an answer, "unavailable", not an error.
    EXPECT_EQ(dispatch(make_core(), "mail_ai_text_status"), "\"unavailable\"");
}

TEST_F(TextProgram, WithoutAProgramNothingIsAvailable) {
    text_program::set_fallback(std::filesystem::path("/nonexistent/corvella-ai"));
    EXPECT_EQ(text_program::helper(), std::nullopt);
    EXPECT_EQ(generate("p"), std::unexpected(std::string("text_unavailable")));
    EXPECT_EQ(dispatch(make_core(), "mail_ai_text_status"), "\"unavailable\"");
    text_program::set_fallback(std::nullopt);
    EXPECT_EQ(text_program::helper(), std::nullopt);
}

TEST(TextProgramOutput, ParsesTheReplyShapeStrictly) {
    struct Case {
        std::string output;
        std::expected<host::TextReply, std::string> reply;
    };
    const std::unexpected<std::string> failed(std::string("text_failed"));
    // Only "availability" is required, and it must be a string. "text" and "error" may be missing
    // or null but not of another type, unknown keys are ignored, and a text that comes with an
    // error is kept beside it. A repeated key or a second value after the object fails the whole
    // reply.
    const Case cases[] = {
        {R"({"availability": "available", "text": "t"})", host::TextReply{"available", "t", std::nullopt}},
        {" \n{\"availability\": \"notReady\", \"error\": null, \"text\": null, \"extra\": [1]}\n ",
         host::TextReply{"notReady", std::nullopt, std::nullopt}},
        {R"({"availability": "available", "error": "guardrail", "text": "t"})",
         host::TextReply{"available", "t", "guardrail"}},
        {R"({"text": "t"})", failed},
        {R"({"availability": null})", failed},
        {R"({"availability": "a", "text": 5})", failed},
        {R"({"availability": "a", "error": false})", failed},
        {R"({"availability": "a", "availability": "b"})", failed},
        {R"({"availability": "a"} {})", failed},
        {R"(["available"])", failed},
        {"", failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_model::parse(c.output), c.reply) << c.output;
}

} // namespace
} // namespace corvella::ai
