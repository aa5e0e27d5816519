/*
 * Checks how a sign-in notice in JSON becomes a card, and how stored settings become alert
 * choices. A notice is decoded first, and the result then builds the card from the original text
 * and two fallback names. Bad notices decode to nothing, while unknown settings fall back to a
 * default. The settings tests write to a temporary file, so the user's own are not touched.
 */
#include "model/turns/TurnAlerts.h"

#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvella::app;

TEST(SignInNotice, Decoding) {
    struct Case {
        const char* notice;
        bool decodes;
    };
    // The fields a, m, t and c must be present as strings. The names sender and account may be
    // missing or null, but another type, such as the number 3, rejects the whole notice. Valid
    // JSON that is not an object is rejected too.
    const std::vector<Case> table{
        {R"({"a":"acc1","m":"m1","t":"t1","c":"482913","sender":"Banco","account":"Pessoal","copied":false})",
         true},
        {R"({"a":"acc1","m":"m1","t":"t1","c":"482913"})", true},
        {R"({"a":"acc1","m":"m1","t":"t1","c":"482913","sender":null,"account":null})", true},
        {R"({"a":"acc1","m":"m1","t":"t1"})", false},
        {R"({"a":1,"m":"m1","t":"t1","c":"1"})", false},
        {R"({"a":"acc1","m":null,"t":"t1","c":"1"})", false},
        {R"({"a":"acc1","m":"m1","t":"t1","c":"1","sender":3})", false},
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const auto& c : table)
        EXPECT_EQ(SignInNotice::decode(QString::fromUtf8(c.notice)).has_value(), c.decodes) << c.notice;
}

TEST(SignInNotice, CardOfACode) {
    const QString text =
        QStringLiteral(R"({"a":"acc1","m":"m1","t":"t1","c":"482913","sender":"Banco","account":"Pessoal"})");
    // decode() returns an optional that is dereferenced unchecked, so the text has to be a valid
    // notice. The last two arguments stand in for a missing sender and account, in that order.
    const TurnAlert card =
        SignInNotice::decode(text)->alert(text, QStringLiteral("fallback"), QStringLiteral("Conta"));
    // The id holds the account's length, then account and message joined: "acc1" has 4 bytes.
    // Without the length, account "acc1" with message "m1" and account "acc" with message "1m1"
    // would share an id.
    EXPECT_EQ(card.id, QStringLiteral("signin.4:acc1m1"));
    EXPECT_EQ(card.conversation, QStringLiteral("acc1:t1"));
    EXPECT_EQ(card.message, QStringLiteral("m1"));
    EXPECT_EQ(card.sender, QStringLiteral("Banco"));
    EXPECT_EQ(card.body, QStringLiteral("Código de acesso"));
    ASSERT_TRUE(card.signIn);
    // The card carries the notice text unchanged, not a re-encoded copy.
    EXPECT_EQ(card.signIn->notice, text);
    EXPECT_EQ(card.signIn->code, QStringLiteral("482913"));
    EXPECT_EQ(card.signIn->account, QStringLiteral("Pessoal"));

    // Empty or null sender and account take the fallbacks.
    for (const char* notice : {R"({"a":"acc1","m":"m1","t":"t1","c":"1","sender":"","account":""})",
                               R"({"a":"acc1","m":"m1","t":"t1","c":"1","sender":null})"}) {
        const QString t = QString::fromUtf8(notice);
        const TurnAlert fallback =
            SignInNotice::decode(t)->alert(t, QStringLiteral("Corpo"), QStringLiteral("Conta"));
        EXPECT_EQ(fallback.sender, QStringLiteral("Corpo")) << notice;
        EXPECT_EQ(fallback.signIn->account, QStringLiteral("Conta")) << notice;
    }
}

TEST(SignInNotice, IdentityCountsBytes) {
    auto cardOf = [](const char* notice) {
        const QString t = QString::fromUtf8(notice);
        return SignInNotice::decode(t)->alert(t, {}, {});
    };
    // The letter é is two bytes in UTF-8 but a single QChar, so a length taken from the QString
    // would give 1 here.
    EXPECT_EQ(cardOf(R"({"a":"é","m":"m1","t":"t1","c":"1"})").id, QStringLiteral("signin.2:ém1"));
    // Same account and message: the same card, whatever the code.
    EXPECT_EQ(cardOf(R"({"a":"a","m":"m1","t":"t1","c":"1"})").id,
              cardOf(R"({"a":"a","m":"m1","t":"t1","c":"2"})").id);
    // Same thread, another message: another card of the same conversation.
    const TurnAlert one = cardOf(R"({"a":"a","m":"m1","t":"t1","c":"1"})");
    const TurnAlert two = cardOf(R"({"a":"a","m":"m2","t":"t1","c":"1"})");
    EXPECT_NE(one.id, two.id);
    EXPECT_EQ(one.conversation, two.conversation);
}

TEST(SignInAlert, DisplayCode) {
    // Only exactly six ASCII digits are split, into two groups of three. Five or seven characters,
    // or a letter among six, leave the code whole. QChar::isDigit() also accepts the digits of the
    // last two rows, so it would not be a sufficient test.
    const std::vector<std::pair<QString, QString>> table{
        {"123456", "123 456"},
        {"000111", "000 111"},
        {"12345", "12345"},
        {"1234567", "1234567"},
        {"AB1234", "AB1234"},
        {QStringLiteral("١٢٣٤٥٦"), QStringLiteral("١٢٣٤٥٦")}, // Arabic-Indic digits stay as they are
        {QStringLiteral("１２３４５６"), QStringLiteral("１２３４５６")},
    };
    // The inner parentheses below keep the commas between the braces from being read as separate
    // macro arguments.
    for (const auto& [code, shown] : table)
        EXPECT_EQ((SignInAlert{{}, code, {}}.displayCode()), shown) << code.toStdString();
}

TEST(TurnAlertChoices, ReadExactly) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/settings.ini");
    // Nothing is stored yet, so these are the defaults: floating cards that stay until dismissed.
    EXPECT_FALSE(yourTurnIsSystem(&defaults));
    EXPECT_FALSE(signInIsSystem(&defaults));
    EXPECT_EQ(currentTurnAlertDuration(&defaults), TurnAlertDuration::manual);
    EXPECT_FALSE(yourTurnIsSystem(nullptr));

    // Matching is exact and case-sensitive. Unrecognised text gives manual, so a damaged setting
    // leaves cards up instead of making them vanish early.
    const std::vector<std::tuple<const char*, TurnAlertDuration>> durations{
        {"seconds30", TurnAlertDuration::seconds30},
        {"minute1", TurnAlertDuration::minute1},
        {"manual", TurnAlertDuration::manual},
        {"Seconds30", TurnAlertDuration::manual},
        {"forever", TurnAlertDuration::manual}};
    for (const auto& [text, duration] : durations) {
        defaults.setValue(QStringLiteral("yourTurn.cardDuration"), QString::fromLatin1(text));
        EXPECT_EQ(currentTurnAlertDuration(&defaults), duration) << text;
    }
    const std::vector<std::tuple<const char*, bool>> presentations{
        {"system", true}, {"floating", false}, {"System", false}, {"", false}};
    for (const auto& [text, system] : presentations) {
        // The two settings have separate keys and are read separately; writing the same text to
        // both lets one table cover them.
        defaults.setValue(QStringLiteral("yourTurn.presentation"), QString::fromLatin1(text));
        defaults.setValue(QStringLiteral("signin.presentation"), QString::fromLatin1(text));
        EXPECT_EQ(yourTurnIsSystem(&defaults), system) << text;
        EXPECT_EQ(signInIsSystem(&defaults), system) << text;
    }
    EXPECT_EQ(durationSeconds(TurnAlertDuration::seconds30), 30);
    EXPECT_EQ(durationSeconds(TurnAlertDuration::minute1), 60);
    // Manual has no length at all, not a length of zero, so a caller must check for a value before
    // starting a wait.
    EXPECT_FALSE(durationSeconds(TurnAlertDuration::manual));
    EXPECT_EQ(composeActionFromRaw(QStringLiteral("newMail")), TurnAlertComposeAction::newMail);
    EXPECT_FALSE(composeActionFromRaw(QStringLiteral("NewMail")));
}
