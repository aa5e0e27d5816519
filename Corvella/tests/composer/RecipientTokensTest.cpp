/*
 * Checks the recipient-token helpers as pure functions over string lists, then the stateful Sync
 * that sits between an editable field and the bound address list. The Sync tests depend on call
 * order: each update or commitField runs on the object left by the earlier calls, so reordering
 * them changes what is being tested.
 */
#include "model/compose/RecipientTokens.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
namespace T = corvella::app::RecipientTokens;

namespace {

TEST(RecipientTokens, CommitTable) {
    const struct {
        const char* name;
        QStringList tokens;
        QStringList expected;
    } cases[] = {
        {"two in typing order", {"a@x", "b@x"}, {"a@x", "b@x"}},
        {"name and angle brackets", {"Ana Lima <ana@x>"}, {"ana@x"}},
        {"brackets first", {"<ana@x> Ana"}, {"ana@x"}},
        {"last > before last < keeps the whole text, trimmed", {"  Ana >x< y\t"}, {"Ana >x< y"}},
        {"case-folded repeat dropped, first form kept", {"Ana@X", "b@x", "ana@x"}, {"Ana@X", "b@x"}},
        {"a token of spaces dropped", {"   ", "a@x", ""}, {"a@x"}},
        {"the text being typed counts", {"a@x", "b@x"}, {"a@x", "b@x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(T::commit(c.tokens), c.expected) << c.name;
}

TEST(RecipientTokens, DisplayAndCompletionTexts) {
    // The lookup ignores case and the first match wins: "ana@x" matches "ANA@X" before reaching
    // "Outra Ana". An empty name falls back to the address.
    const std::vector<MailAddress> contacts{{"", "semnome@x"}, {"Ana Lima", "ANA@X"}, {"Outra Ana", "ana@x"}};
    EXPECT_EQ(T::displayText("ana@x", contacts), "Ana Lima");
    EXPECT_EQ(T::displayText("semnome@x", contacts), "semnome@x");
    EXPECT_EQ(T::displayText("b@x", contacts), "b@x");
    EXPECT_EQ(T::completionText({"Ana Lima", "ana@x"}), "Ana Lima <ana@x>");
    EXPECT_EQ(T::completionText({"", "semnome@x"}), "semnome@x");
}

TEST(RecipientTokens, CompletionsSkipTokensAndStopAtEight) {
    std::vector<MailAddress> matches;
    for (int i = 0; i < 12; ++i)
        matches.push_back({QStringLiteral("Nome %1").arg(i), QStringLiteral("n%1@x").arg(i)});
    // "N0@X" removes n0 despite its case, leaving ten candidates. Skipping must happen before the
    // limit of eight; cutting first would leave only six.
    const QStringList out = T::completions(matches, {"N0@X", "n2@x"});
    // Fatal on mismatch, so the indexed reads below never run on a short list.
    ASSERT_EQ(out.size(), 8);
    EXPECT_EQ(out.first(), "Nome 1 <n1@x>");
    EXPECT_EQ(out.at(1), "Nome 3 <n3@x>");
    EXPECT_TRUE(T::completions({}, {}).isEmpty());
}

TEST(RecipientTokensSync, EchoWhileTypingLeavesTheFieldAlone) {
    T::Sync sync;
    EXPECT_EQ(sync.update({}, false, {}), std::nullopt);
    // The user types two tokens; the field commits them and the binding takes them.
    const auto written = sync.commitField({"a@x", "b@x"}, {});
    // Must stop the test here, because the optional is dereferenced below.
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (QStringList{"a@x", "b@x"}));
    // The binding echoes the commit while the user still types a third one: nothing is replaced.
    EXPECT_EQ(sync.update(*written, true, {"a@x", "b@x", "c"}), std::nullopt);
    // A commit that changes nothing writes nothing.
    EXPECT_EQ(sync.commitField({"a@x", "B@x", "b@x"}, {"a@x", "B@x"}), std::nullopt);
}

TEST(RecipientTokensSync, AnOutsideChangeReplacesTheTokensEvenWhileEditing) {
    T::Sync sync;
    // Gives sync a known list, so the next update counts as an outside change and not an echo.
    sync.update({"a@x"}, false, {});
    EXPECT_EQ(sync.update({"z@x", "y@x"}, true, {"a@x"}), (QStringList{"z@x", "y@x"}));
    // Once editing ends, tokens the field still shows uncleaned give way to the list.
    sync.commitField({"z@x", "Z@x"}, {"z@x", "y@x"});
    // The commit folded "Z@x" into "z@x", so this list is its echo. With editing false, the
    // field's leftover duplicate is still replaced.
    EXPECT_EQ(sync.update({"z@x"}, false, {"z@x", "Z@x"}), QStringList{"z@x"});
}

} // namespace
