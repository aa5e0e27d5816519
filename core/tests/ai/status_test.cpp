// The settings commands of the AI features, run through the dispatcher.
#include "ai/service.h"
#include "ai/signin_prefs.h"
#include "ai_fixture.h"

namespace corvella::ai {
namespace {

using namespace testing;

// Sends the settings commands through the dispatcher and compares the whole JSON text of the
// answer, so key order and spacing count, or the engine error. Stored state is prepared through
// the storage calls or raw SQL, and dropping a table provokes a storage failure. The AI access is
// kept outside the core, so what one command sets holds for the following ones until it is
// replaced.
commands::Answer text(std::string json_text) {
    return json_text;
}

TEST(AiStatusCommand, CountsTheLastThirtyDaysAndTellsWhetherTheServiceIsConfigured) {
    auto core = make_core();
    add_account(*core, account("a"));
    // The expected 157 is 120 + 30 from m1 and m2 plus 7 from the fact below. The 5000 of m3 stand
    // out if old rows were counted, and m1 counts as one message although it has a row in both
    // tables.
    ASSERT_TRUE(core->storage.save_ai("a", {{"m1", "pelk-latest", std::nullopt, 0.9, 0.1, 120},
                                            {"m2", "pelk-latest", "Pode?", 0.2, 0.1, 30},
                                            {"m3", "pelk-latest", std::nullopt, 0.2, 0.1, 5000}}));
    ASSERT_TRUE(core->storage.save_ai_facts(
        "a", {{"m1", storage::ai_facts::AiFactKind::notice, std::nullopt, 0.5, "pelk-latest", 7, false}}));
    // Order matters: the first statement dates every row to yesterday, the second then moves m3
    // beyond the thirty days.
    exec(*core, "UPDATE mail_ai SET classified_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-1 day');"
                "UPDATE mail_ai SET classified_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-31 days')"
                " WHERE message_id = 'm3';");

    // A token that is not a string still gets "true" as its answer, but leaves the service
    // unconfigured.
    EXPECT_EQ(dispatch(core, "app_set_ai_access", {{"server", "https://ai.example.org"}, {"token", 5}}),
              text("true"));
    EXPECT_EQ(
        dispatch(core, "mail_ai_status"),
        text(R"x({"configured":false,"provider":"Pelk (Lintwell)","messages30Days":2,"chars30Days":157})x"));

    // The address may end in a slash.
    EXPECT_EQ(dispatch(core, "app_set_ai_access", {{"server", "https://ai.example.org/"}, {"token", "k"}}),
              text("true"));
    EXPECT_EQ(dispatch(core, "mail_ai_status"),
              text(R"x({"configured":true,"provider":"Pelk (Lintwell), pelo Corvella","messages30Days":2,)x"
                   R"x("chars30Days":157})x"));

    // A clear-text address never counts as configured: the credential would travel unencrypted.
    dispatch(core, "app_set_ai_access", {{"server", "http://ai.example.org"}, {"token", "k"}});
    EXPECT_FALSE(service::Service::configured());
    // Valid access is set first, so the false that follows shows that a blank token clears it. The
    // empty object further down is tested the same way.
    dispatch(core, "app_set_ai_access", {{"server", "https://ai.example.org"}, {"token", "k"}});
    dispatch(core, "app_set_ai_access", {{"server", "https://ai.example.org"}, {"token", "  "}});
    EXPECT_FALSE(service::Service::configured());
    dispatch(core, "app_set_ai_access", {{"server", "https://ai.example.org"}, {"token", "k"}});
    dispatch(core, "app_set_ai_access", nlohmann::json::object());
    EXPECT_FALSE(service::Service::configured());
}

// Only the facts table is dropped, so one failing count is enough to fail the command instead of
// giving a partial total.
TEST(AiStatusCommand, AnUnreadableStoreFailsWithStorageFailed) {
    auto core = make_core();
    exec(*core, "DROP TABLE mail_ai_facts;");
    EXPECT_EQ(dispatch(core, "mail_ai_status"),
              std::unexpected(commands::EngineError::command("storage_failed")));
}

// The defaults differ: copying starts off and archiving starts on. Each change answers with both
// values, which shows that the other one was left alone.
TEST(SignInPrefs, DefaultsChangesAndOddStoredValues) {
    auto core = make_core();
    EXPECT_EQ(dispatch(core, "mail_signin_prefs"), text(R"({"copy":false,"archive":true})"));
    EXPECT_EQ(dispatch(core, "mail_set_signin_pref", {{"key", "copy"}, {"on", true}}),
              text(R"({"copy":true,"archive":true})"));
    EXPECT_EQ(dispatch(core, "mail_set_signin_pref", {{"key", "archive"}, {"on", false}}),
              text(R"({"copy":true,"archive":false})"));
    EXPECT_EQ(core->storage.setting("signin_archive").value(), "off");
    // The command takes the short names "copy" and "archive" with exact case, so even the name of
    // the stored setting is refused.
    for (const char* key : {"signin_copy", "Copy", ""})
        EXPECT_EQ(dispatch(core, "mail_set_signin_pref", {{"key", key}, {"on", true}}),
                  std::unexpected(commands::EngineError::command("invalid_pref")))
            << key;

    // Unknown values read as the default, not as an error: "yes" is not "on", so copy is false,
    // and "ON" brings archive back to true after the "off" stored above.
    ASSERT_TRUE(core->storage.set_setting("signin_copy", "yes"));
    ASSERT_TRUE(core->storage.set_setting("signin_archive", "ON"));
    EXPECT_EQ(dispatch(core, "mail_signin_prefs"), text(R"({"copy":false,"archive":true})"));
}

TEST(SignInPrefs, TheApplicationsCopyIsRecordedOnce) {
    auto core = make_core();
    add_account(*core, account("a"));
    EXPECT_EQ(
        dispatch(core, "mail_signin_copied", {{"accountId", "a"}, {"messageId", "m"}, {"threadId", "t"}}),
        text("null"));
    auto copied = core->storage.copied_signins("a");
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, (std::set<std::string>{"m"}));
    // With its table gone the same command must report the failure, not answer null as if the copy
    // had been recorded.
    exec(*core, "DROP TABLE mail_signin;");
    EXPECT_EQ(
        dispatch(core, "mail_signin_copied", {{"accountId", "a"}, {"messageId", "m"}, {"threadId", "t"}}),
        std::unexpected(commands::EngineError::command("storage_failed")));
}

} // namespace
} // namespace corvella::ai
