/*
 * Runs the commands that list, save and delete aliases, templates and signatures, with a fresh
 * store for each test. A successful save or delete answers with the whole list after the change,
 * so one answer can be compared with the next. Checks made with call compare the exact text and so
 * its key order, which the parsed JSON from ok does not keep.
 */
#include "engine.h"

#include <gtest/gtest.h>
#include <regex>

namespace corvella::accounts {
namespace {

using nlohmann::json;

TEST(IdentityCommands, EmptyListsAreEmptyArrays) {
    testing::Engine engine;
    // Compares raw text, so null or an empty object would fail as well.
    for (auto name : {"mail_aliases", "mail_templates", "mail_signatures"})
        EXPECT_EQ(engine.call(name), std::string("[]")) << name;
}

TEST(IdentityCommands, AliasesAreSavedPerAccountAndAddress) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    // Takes base by value, so alias stays as written and each use changes only the keys it names.
    auto with = [](json base, const json& changes) {
        base.update(changes);
        return base;
    };
    const json alias = {{"accountId", "a1"},
                        {"address", "vendas@exemplo.com.br"},
                        {"name", "Vendas"},
                        {"replyTo", ""},
                        {"signature", "--\nVendas"}};

    EXPECT_EQ(engine.code("mail_alias_save", with(alias, {{"accountId", "zz"}})), "not_connected");
    // The refused save must leave no row behind for the unknown account.
    EXPECT_EQ(engine.scalar("SELECT COUNT(*) FROM mail_aliases"), "0");

    engine.ok("mail_alias_save", alias);
    // Account and address together identify an alias: this save replaces the name, and the list
    // stays at one entry.
    json list = engine.ok("mail_alias_save", with(alias, {{"name", "Comercial"}}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(engine.call("mail_aliases"),
              std::string(R"([{"accountId":"a1","address":"vendas@exemplo.com.br","name":"Comercial",)"
                          R"("replyTo":"","signature":"--\nVendas"}])"));
    EXPECT_EQ(engine.code("mail_alias_save", with(alias, {{"address", "sem arroba"}})), "invalid_alias");

    // Deleting an address that is not there is no failure and answers the unchanged list, which
    // also shows that the refused save stored nothing.
    EXPECT_EQ(engine.ok("mail_alias_delete", {{"accountId", "a1"}, {"address", "outro@exemplo.com.br"}}),
              list);
    EXPECT_EQ(engine.ok("mail_alias_delete", {{"accountId", "a1"}, {"address", "vendas@exemplo.com.br"}}),
              json::array());
}

TEST(IdentityCommands, TemplatesGetFreshIdsAndMoveWhenRenamed) {
    testing::Engine engine;
    // Requires the version digit 4 and a variant digit of 8, 9, a or b.
    const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

    json list = engine.ok("mail_template_save", {{"name", "beta"}, {"body", "B"}});
    // An empty id, a null one and a missing one each create a new template.
    list = engine.ok("mail_template_save", {{"id", ""}, {"name", "Alfa"}, {"body", "A"}});
    list = engine.ok("mail_template_save", {{"id", nullptr}, {"name", "gama"}, {"body", "C"}});
    ASSERT_EQ(list.size(), 3u);
    for (const auto& entry : list)
        EXPECT_TRUE(std::regex_match(entry["id"].get<std::string>(), uuid_v4)) << entry;
    EXPECT_EQ(list[0]["name"], "Alfa"); // case does not decide the order
    EXPECT_EQ(list[1]["name"], "beta");
    EXPECT_EQ(list[2]["name"], "gama");
    EXPECT_NE(list[0]["id"], list[1]["id"]);

    const std::string alfa = list[0]["id"];
    // A known id updates its entry and adds none. The list is ordered by name, so the change from
    // Alfa to zeta moves it from first to last.
    list = engine.ok("mail_template_save", {{"id", alfa}, {"name", "zeta"}, {"body", "Z"}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], (json{{"id", alfa}, {"name", "zeta"}, {"body", "Z"}}));
    // Searches the raw text because only there the key order id, name, body can be seen.
    EXPECT_NE(engine.call("mail_templates")->find(R"({"id":")" + alfa + R"(","name":"zeta","body":"Z"})"),
              std::string::npos);

    EXPECT_EQ(engine.code("mail_template_save", {{"name", ""}, {"body", "x"}}), "invalid_template");
    EXPECT_EQ(engine.ok("mail_template_delete", {{"id", "nada"}}), list);
    list = engine.ok("mail_template_delete", {{"id", alfa}});
    EXPECT_EQ(list.size(), 2u);
}

TEST(IdentityCommands, OneSignaturePerAccount) {
    testing::Engine engine;
    engine.add_account("a1", "imap", "eu@exemplo.com.br");
    EXPECT_EQ(engine.code("mail_set_signature", {{"accountId", "zz"}, {"text", "x"}, {"inReplies", true}}),
              "not_connected");
    EXPECT_EQ(engine.scalar("SELECT COUNT(*) FROM mail_signatures"), "0");

    engine.ok("mail_set_signature", {{"accountId", "a1"}, {"text", "Abraço"}, {"inReplies", true}});
    // The second save replaces both the text and the flag.
    json list = engine.ok("mail_set_signature", {{"accountId", "a1"}, {"text", "Até"}, {"inReplies", false}});
    EXPECT_EQ(list, json::parse(R"([{"accountId":"a1","text":"Até","inReplies":false}])"));
    EXPECT_EQ(engine.call("mail_signatures"),
              std::string(R"([{"accountId":"a1","text":"Até","inReplies":false}])"));
    // Too long at 2001 characters; the other arguments are valid, so the length is what gets it
    // refused.
    EXPECT_EQ(engine.code("mail_set_signature",
                          {{"accountId", "a1"}, {"text", std::string(2001, 'x')}, {"inReplies", false}}),
              "invalid_signature");
}

} // namespace
} // namespace corvella::accounts
