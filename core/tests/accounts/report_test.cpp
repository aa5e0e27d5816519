/*
 * Checks how an account's proof report is kept as JSON text in the database. Reports go through
 * save and load against an engine's store, from_text is tried on texts directly, and raw texts are
 * planted with save_gmail_proof to see what load makes of them. The written form is fixed to the
 * byte, whereas reading is lenient about key order, white space and extra keys.
 */
#include "accounts/report.h"
#include "engine.h"

#include <gtest/gtest.h>

namespace corvella::accounts::report {
namespace {

TEST(ProofReport, LoadsNoneSavesAndReplaces) {
    testing::Engine engine;
    engine.add_account("a1", "gmail", "eu@gmail.com");
    // The result has two layers: the outer one tells whether the read worked, the inner one
    // whether a report exists. An account without a report is a success with nothing inside.
    auto none = load(engine.store(), "a1");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // The five flags follow the order of the JSON keys, from idleObserved to
    // receivedAfterReconnect.
    Report first{"0b9f3c1e-8a77-4c3e-9a51-2f1d6a7b8c90", "uncertain", false, false, false, false, false};
    Report second{"5d1c2b3a-1111-4222-8333-944455566677", "accepted", false, true, true, true, true};
    ASSERT_TRUE(save(engine.store(), "a1", first));
    ASSERT_TRUE(save(engine.store(), "a1", second));
    auto loaded = load(engine.store(), "a1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, std::optional<Report>(second));
    // The text is compared whole, so the order of the keys and the absence of spaces are part of
    // the stored form.
    EXPECT_EQ(
        engine.scalar("SELECT report FROM connector_proofs WHERE account_id = 'a1'"),
        R"({"operationId":"5d1c2b3a-1111-4222-8333-944455566677","smtp":"accepted","idleObserved":false,)"
        R"("received":true,"refreshed":true,"reconnected":true,"receivedAfterReconnect":true})");
}

TEST(ProofReport, ReadsStoredTexts) {
    // The flags alternate between true and false, so a reader that swapped two neighbouring fields
    // would not give this record.
    const Report expected{"x", "rejected", true, false, true, false, true};
    struct Case {
        const char* text;
        bool reads;
    };
    // Refused are a missing key, a repeated key (even with equal values), a flag written as a
    // string, anything after the closing brace, an array and an empty text.
    const Case cases[] = {
        {R"({"operationId":"x","smtp":"rejected","idleObserved":true,"received":false,"refreshed":true,"reconnected":false,"receivedAfterReconnect":true})",
         true},
        // keys in another order, white space around, an extra key
        {R"(  {"receivedAfterReconnect":true,"reconnected":false,"refreshed":true,"received":false,"idleObserved":true,"smtp":"rejected","operationId":"x","more":1} )",
         true},
        {R"({"operationId":"x","smtp":"rejected","idleObserved":true,"received":false,"refreshed":true,"reconnected":false})",
         false},
        {R"({"operationId":"x","operationId":"x","smtp":"rejected","idleObserved":true,"received":false,"refreshed":true,"reconnected":false,"receivedAfterReconnect":true})",
         false},
        {R"({"operationId":"x","smtp":"rejected","idleObserved":"true","received":false,"refreshed":true,"reconnected":false,"receivedAfterReconnect":true})",
         false},
        {R"({"operationId":"x","smtp":"rejected","idleObserved":true,"received":false,"refreshed":true,"reconnected":false,"receivedAfterReconnect":true} x)",
         false},
        {"[]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto read = from_text(c.text);
        EXPECT_EQ(read.has_value(), c.reads) << c.text;
        if (read) {
            EXPECT_EQ(*read, expected);
        }
    }
}

TEST(ProofReport, ADamagedStoredTextLoadsAsStorageFailed) {
    testing::Engine engine;
    engine.add_account("a1", "gmail", "eu@gmail.com");
    // Writes the text directly, past save(), since a Report cannot be saved with fields missing.
    // The load must then fail, and not pass for an account without a report.
    ASSERT_TRUE(engine.store().save_gmail_proof("a1", R"({"operationId":"x"})"));
    auto loaded = load(engine.store(), "a1");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "storage_failed");
}

// A key the record does not know is read past and gone after the next save.
TEST(ProofReport, AnExtraKeyIsNotKept) {
    testing::Engine engine;
    engine.add_account("a1", "gmail", "eu@gmail.com");
    // All seven known keys are present, so the text loads in spite of the extra "note".
    ASSERT_TRUE(engine.store().save_gmail_proof(
        "a1",
        R"({"operationId":"x","smtp":"accepted","idleObserved":false,"received":true,"refreshed":false,)"
        R"("reconnected":false,"receivedAfterReconnect":false,"note":"velho"})"));
    auto loaded = load(engine.store(), "a1");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->smtp, "accepted");
    // The loaded record has no place for "note", so writing it back yields the seven known keys
    // alone.
    ASSERT_TRUE(save(engine.store(), "a1", **loaded));
    EXPECT_EQ(
        engine.scalar("SELECT report FROM connector_proofs WHERE account_id = 'a1'"),
        R"({"operationId":"x","smtp":"accepted","idleObserved":false,"received":true,"refreshed":false,)"
        R"("reconnected":false,"receivedAfterReconnect":false})");
    // Text escapes survive the round trip.
    Report quoted{"a\"b\\c\u00e9", "uncertain", false, false, false, false, false};
    // A quote, a backslash and a non-ASCII letter go out through the writer and back through the
    // reader; comparing the loaded record leaves open how they are escaped in the text.
    ASSERT_TRUE(save(engine.store(), "a1", quoted));
    EXPECT_EQ(load(engine.store(), "a1"), Outcome<std::optional<Report>>(quoted));
}

} // namespace
} // namespace corvella::accounts::report
