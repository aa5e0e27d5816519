// A question becomes a query: the fixed phrases, the word search and the text model's plan.
#include "model/assistant/AssistantQuery.h"

#include "platform/Fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace corvella::app;
using Q = AssistantQuery;

namespace {

// Name and text are joined so that a failed comparison prints both. A plain query converts to the
// optional parameter, so results and expected values go through the same function, and an empty
// optional reads "none".
std::string show(const std::optional<Q>& q) {
    return q ? (q->name() + QLatin1Char(' ') + q->text).toStdString() : std::string("none");
}

TEST(AssistantQuery, FixedPhrasesAreTrimmedFoldedAndFreedOfEndMarks) {
    // Whitespace goes first, then the marks ? ! 。 at either end, and the match is on the whole
    // phrase. "  MEU DIA?! " becomes "MEU DIA?!", then "MEU DIA", which folds to a known phrase. A
    // full stop or comma is no such mark, and inner double spaces are not collapsed.
    const std::pair<QString, std::optional<Q>> rows[] = {
        {"  MEU DIA?! ", Q::today()},
        {"\n\thoje\n", Q::today()},
        {"O que precisa de mim hoje?", Q::today()},
        {"Today", Q::today()},
        {"my day。", Q::today()},
        {"Sua vez", Q::mine()},
        {"minha vez", Q::mine()},
        {"o que preciso responder", Q::mine()},
        {"your turn!", Q::mine()},
        {"My Turn", Q::mine()},
        {"vez deles", Q::theirs()},
        {"quem não respondeu?", Q::theirs()},
        {"Quem está me devendo resposta", Q::theirs()},
        {"their turn", Q::theirs()},
        {"who hasn't replied?", Q::theirs()},
        {"?!meu dia", Q::today()},
        // The space that the removed mark uncovers stays.
        {"meu dia ?", std::nullopt},
        {"minha vez.", std::nullopt},
        {"meu  dia", std::nullopt},
        {"meu dia, por favor", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(show(Q::fixedPhrase(text)), show(expected)) << text.toStdString();
}

TEST(AssistantQuery, AWordSearchTakesUpTo500Characters) {
    // One grapheme of four code points: a hand with a skin tone is two, each a surrogate pair.
    const QString wave = QString::fromUtf8("👋🏽");
    // size() counts UTF-16 units: two code points of two units each. The counts below rest on
    // this, so the test ends here if the literal was read differently.
    ASSERT_EQ(wave.size(), 4);
    // 500 graphemes but 2000 UTF-16 units, so a limit measured with size() would refuse it.
    const QString five100 = wave.repeated(500);
    // The limit applies after trimming: the row with a space before and a newline after still
    // passes. One grapheme too many is not cut off but answered with help, as blank text is.
    const std::pair<QString, Q> rows[] = {
        {"  Fatura de março \n", Q::search("Fatura de março")},
        {five100, Q::search(five100)},
        {" " + five100 + "\n", Q::search(five100)},
        {five100 + "a", Q::help()},
        {QString("a").repeated(501), Q::help()},
        {" \n\t ", Q::help()},
        {"", Q::help()},
    };
    // A failure prints the length, since the text itself may run to 2000 units.
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(show(Q::searchTerms(text)), show(expected)) << text.size();
    EXPECT_EQ(graphemeCount(five100), 500);
    // Equality is exact in case and includes the kind, so two queries with the same empty text
    // still differ.
    EXPECT_NE(Q::search("Fatura"), Q::search("fatura"));
    EXPECT_EQ(Q::search("Fatura"), Q::search("Fatura"));
    EXPECT_NE(Q::search(""), Q::proposeClearTurn(""));
}

TEST(AssistantQuery, APlanMapsToAQueryOrFails) {
    // Terms are dropped for today, mine and theirs, and trimmed for the other two. Empty terms
    // turn a search into help but are kept for proposeClearTurn. "unsupported" is a valid plan
    // that gives help, while nullopt means the text did not decode: both keys must be there as
    // strings, with no extra key and the intent in its exact case.
    const std::pair<const char*, std::optional<Q>> rows[] = {
        {R"({"intent":"today","terms":"amanhã"})", Q::today()},
        {R"({"intent":"mine","terms":"x"})", Q::mine()},
        {R"({"intent":"theirs","terms":""})", Q::theirs()},
        {R"({"intent":"search","terms":"  Feira Aurora "})", Q::search("Feira Aurora")},
        {R"({"intent":"search","terms":"  "})", Q::help()},
        {R"({"intent":"proposeClearTurn","terms":" convite Feira Aurora\n"})",
         Q::proposeClearTurn("convite Feira Aurora")},
        {R"({"intent":"proposeClearTurn","terms":""})", Q::proposeClearTurn("")},
        {R"({"intent":"unsupported","terms":"apagar"})", Q::help()},
        {R"({"terms":"","intent":"mine"})", Q::mine()},
        // Decoding failures.
        {R"({"intent":"delete","terms":""})", std::nullopt},
        {R"({"intent":"Today","terms":""})", std::nullopt},
        {R"({"intent":"today"})", std::nullopt},
        {R"({"intent":"today","terms":3})", std::nullopt},
        {R"({"intent":"today","terms":"","extra":1})", std::nullopt},
        {R"(["today"])", std::nullopt},
        {"today", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(show(Q::fromPlan(QString::fromUtf8(text))), show(expected)) << text;
}

TEST(AssistantQuery, ThePlanRequestHasItsInstructionsSchemaAndPrompt) {
    const QString& instructions = Q::planInstructions();
    // These counts pin the wording: an edit to the instructions has to change them too. Bytes and
    // UTF-16 units differ by two because the text is not pure ASCII.
    EXPECT_EQ(instructions.toUtf8().size(), 1141);
    EXPECT_EQ(instructions.size(), 1139);
    EXPECT_EQ(instructions.count(QLatin1Char('\n')), 13);
    EXPECT_TRUE(instructions.startsWith("Route a user's email request to one read-only view."));
    EXPECT_TRUE(instructions.endsWith("never infer or change an account."));

    const QJsonObject schema = QJsonDocument::fromJson(Q::planSchema()).object();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(schema.value("required").toArray(), (QJsonArray{"intent", "terms"}));
    EXPECT_EQ(schema.value("additionalProperties"), QJsonValue(false));
    const QJsonObject properties = schema.value("properties").toObject();
    // QJsonObject hands out its keys sorted, so this cannot show the order in which they were
    // written. The check on the raw bytes below does that.
    EXPECT_EQ(properties.keys(), (QStringList{"intent", "terms"}));
    EXPECT_EQ(properties.value("intent").toObject().value("enum").toArray(),
              (QJsonArray{"today", "mine", "theirs", "search", "proposeClearTurn", "unsupported"}));
    EXPECT_EQ(properties.value("terms").toObject().value("description").toString().toUtf8().size(), 238);
    // The properties in their order, as the model reads them.
    EXPECT_LT(Q::planSchema().indexOf("\"intent\""), Q::planSchema().indexOf("\"terms\""));

    ScriptedTextModel model;
    model.setText(R"({"intent":"proposeClearTurn","terms":"convite"})");
    // Longer than the limit on purpose: here the question is cut to 500 characters for the prompt,
    // not refused.
    const QString question = QString("é").repeated(800);
    EXPECT_EQ(show(*Q::planned(model, question)), show(Q::proposeClearTurn("convite")));
    const auto asked = model.questions();
    // Ends the test before asked[0] is read from an empty list.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, "plan");
    EXPECT_EQ(asked[0].instructions, instructions);
    EXPECT_EQ(asked[0].prompt, QString("é").repeated(500));
    EXPECT_EQ(asked[0].schema, Q::planSchema());
    // Combining marks stay with their letter.
    EXPECT_EQ(Q::planPrompt(QString::fromUtf8("e\u0301").repeated(501)),
              QString::fromUtf8("e\u0301").repeated(500));
}

TEST(AssistantQuery, APlanFailsWithTheModelsWordOrAsFailed) {
    ScriptedTextModel model;
    // The model is available but gives a word in place of a text, and that word comes back
    // unchanged as the error.
    model.setReply([](const ScriptedTextModel::Question&) {
        return corvella::ffi::TextReply{"available", std::nullopt, std::string("guardrail")};
    });
    EXPECT_EQ(Q::planned(model, "apague tudo").error(), "guardrail");
    model.setText("not a plan");
    EXPECT_EQ(Q::planned(model, "apague tudo").error(), "failed");
    // The unusable text is still set, but the model's state is what decides the error now.
    model.setWord("notReady");
    EXPECT_EQ(Q::planned(model, "apague tudo").error(), "unavailable");
}

} // namespace
