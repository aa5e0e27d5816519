/*
 * Checks how a text model's reply becomes text or an error code, how a JSON request chooses
 * between status and generation, and how the host's installed model is reached through coroutines.
 * The first two suites work on local values. The last two share one ScriptedModel, installed once
 * for the process, so the state and replies set by one test remain for the next and are changed
 * only under the model's mutex.
 */
#include "ai/device_model.h"
#include "host/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace corvella::ai::device_model;
using namespace std::chrono_literals;
namespace host = corvella::host;

namespace {

// A model whose answers each test sets; it records what it was asked.
class ScriptedModel : public TextModel {
public:
    std::string availability() override {
        std::lock_guard lock(mutex);
        ++availability_calls;
        return state;
    }
    TextReply generate(std::string instructions, std::string prompt) override {
        std::shared_future<void> gate;
        {
            std::lock_guard lock(mutex);
            asked.emplace_back(std::move(instructions), std::move(prompt));
            // The gate is copied under the lock and waited on without it, so a test can still take
            // the mutex while a call hangs. An empty shared_future is not valid, and the call then
            // goes straight on.
            gate = hold;
        }
        if (gate.valid())
            gate.wait();
        std::lock_guard lock(mutex);
        return reply;
    }

    std::mutex mutex;
    std::string state = "available";
    TextReply reply{"available", "texto", std::nullopt};
    std::vector<std::pair<std::string, std::string>> asked;
    int availability_calls = 0;
    std::shared_future<void> hold;
};

class OtherModel : public TextModel {
public:
    std::string availability() override { return "notEligible"; }
    TextReply generate(std::string, std::string) override {
        return {"notEligible", std::nullopt, "unavailable"};
    }
};

ScriptedModel& model() {
    static auto* the_model = [] {
        auto shared = std::make_shared<ScriptedModel>();
        host::set_text_model(shared);
        // This pointer is never deleted, so the model also outlives a generate call still running
        // when the tests end.
        return new std::shared_ptr<ScriptedModel>(shared);
    }();
    return **the_model;
}

template <typename T> T on_runtime(asio::awaitable<T> coroutine) {
    return asio::co_spawn(host::runtime()->executor(), std::move(coroutine), asio::use_future).get();
}

} // namespace

TEST(TextOutcome, TurnsRepliesIntoTextOrCodes) {
    struct Case {
        TextReply reply;
        std::expected<std::string, std::string> expected;
    };
    // Text is trimmed, multi-byte blanks included, and blank text counts as none. A code in the
    // third field wins over text that is present, and an unknown code such as "other" becomes
    // text_failed.
    const Case cases[] = {
        {{"available", "  Olá \n", std::nullopt}, "Olá"},
        {{"available", "\xe2\x80\x83 texto\xc2\xa0", std::nullopt}, "texto"},
        {{"available", "   ", std::nullopt}, std::unexpected("text_failed")},
        {{"available", std::nullopt, std::nullopt}, std::unexpected("text_failed")},
        {{"available", "texto", "guardrail"}, std::unexpected("text_guardrail")},
        {{"unavailable", std::nullopt, "unavailable"}, std::unexpected("text_unavailable")},
        {{"available", std::nullopt, "too_long"}, std::unexpected("text_too_long")},
        {{"available", std::nullopt, "language"}, std::unexpected("text_language")},
        {{"available", std::nullopt, "failed"}, std::unexpected("text_failed")},
        {{"available", std::nullopt, "other"}, std::unexpected("text_failed")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.reply), c.expected) << c.reply.text.value_or("<none>");
}

TEST(TextRequest, OnlyModeGenerateAsksForText) {
    ScriptedModel local;
    local.state = "notReady";
    EXPECT_EQ(answer_request(local, {{"mode", "status"}}),
              (TextReply{"notReady", std::nullopt, std::nullopt}));
    EXPECT_EQ(answer_request(local, nlohmann::json::object()).availability, "notReady");
    EXPECT_EQ(answer_request(local, {{"mode", 1}}).availability, "notReady");
    EXPECT_TRUE(local.asked.empty());

    answer_request(local, {{"mode", "generate"}, {"instructions", "Resuma."}});
    // A field that is absent or not a string arrives as empty text, and the model is asked even
    // though its state is notReady.
    answer_request(local, {{"mode", "generate"}, {"instructions", 5}, {"prompt", "p"}});
    ASSERT_EQ(local.asked.size(), 2u);
    EXPECT_EQ(local.asked[0].first, "Resuma.");
    EXPECT_EQ(local.asked[0].second, "");
    EXPECT_EQ(local.asked[1].first, "");
    EXPECT_EQ(local.asked[1].second, "p");
}

TEST(TextModelSlot, TheFirstInstalledModelStays) {
    // The scripted model must be in place before the other one is offered, as the first to arrive
    // keeps the slot.
    auto& first = model();
    host::set_text_model(std::make_shared<OtherModel>());
    EXPECT_EQ(host::text_model().get(), &first);
    {
        std::lock_guard lock(first.mutex);
        first.state = "notReady";
    }
    EXPECT_EQ(on_runtime(status()), "notReady");
}

TEST(TextModelBridge, GenerationAnswersTextOrTimesOutWhileTheModelRunsOn) {
    auto& m = model();
    {
        std::lock_guard lock(m.mutex);
        m.reply = {"available", " Resumo. ", std::nullopt};
    }
    EXPECT_EQ(on_runtime(generate("i", "p")), "Resumo.");

    auto original = host::limits();
    host::set_limits({.text_model_wait = 20ms});
    std::promise<void> release;
    {
        std::lock_guard lock(m.mutex);
        m.hold = release.get_future().share();
    }
    EXPECT_EQ(on_runtime(generate("i", "p")), std::unexpected(std::string("text_timeout")));
    host::set_limits(original);
    {
        std::lock_guard lock(m.mutex);
        // The hanging call has its own copy of the future: clearing `hold` spares later calls, and
        // set_value below lets the old one finish.
        m.hold = {};
    }
    release.set_value();
}
