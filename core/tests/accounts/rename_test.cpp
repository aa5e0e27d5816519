/*
 * Checks that an account's label is trimmed and validated before it is stored. The rules are tried
 * on clean_label directly, then the whole path is run: a command goes to an engine, the database
 * row changes and the new snapshot comes back as the answer.
 */
#include "accounts/rename.h"
#include "engine.h"

#include <gtest/gtest.h>

namespace corvella::accounts::rename {
namespace {

using nlohmann::json;

TEST(RenameAccount, CleansTheLabel) {
    const std::string eighty(80, 'a');
    const std::string accents = std::string(79, 'a') + "é"; // 80 characters, 81 bytes
    struct Case {
        std::string label;
        std::optional<std::string> cleaned;
    };
    // The limit counts characters: 79 letters and "é" pass with 81 bytes, while 81 letters fail.
    // White space is cut at the ends, but a control character inside refuses the label. The "\x7f"
    // literal is split because a hex escape would swallow the "ba" that follows.
    const Case cases[] = {
        {"  Trabalho \n", "Trabalho"},
        {"\u00a0Casa\u3000", "Casa"}, // Unicode spaces count as white space
        {eighty, eighty},
        {accents, accents},
        {eighty + "b", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"Tra\tbalho", std::nullopt},
        {"Tra\u0085balho", std::nullopt}, // a C1 control
        {"Tra\x7f"
         "balho",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto cleaned = clean_label(c.label);
        if (c.cleaned)
            EXPECT_EQ(cleaned, *c.cleaned) << c.label;
        else
            EXPECT_EQ(cleaned, std::unexpected(std::string("invalid_label"))) << c.label;
    }
}

TEST(RenameAccount, RenamesThroughTheCommandBusAndAnswersTheSnapshot) {
    testing::Engine engine;
    engine.add_account("a1", "outlook", "ana@x.com");
    json snapshot = engine.ok("mail_rename_account", {{"accountId", "a1"}, {"label", "  Trabalho  "}});
    ASSERT_TRUE(snapshot.contains("accounts"));
    ASSERT_EQ(snapshot["accounts"].size(), 1u);
    EXPECT_EQ(snapshot["accounts"][0]["name"], "Trabalho");
    EXPECT_EQ(engine.scalar("SELECT name FROM accounts WHERE id = 'a1'"), "Trabalho");
    EXPECT_EQ(engine.code("mail_rename_account", {{"accountId", "a1"}, {"label", " "}}), "invalid_label");
    EXPECT_EQ(engine.code("mail_rename_account", {{"accountId", "nobody"}, {"label", "Casa"}}),
              "not_connected");
    // Neither refused command may have touched the row, so the name from the first rename is still
    // there.
    EXPECT_EQ(engine.scalar("SELECT name FROM accounts WHERE id = 'a1'"), "Trabalho");
}

} // namespace
} // namespace corvella::accounts::rename
