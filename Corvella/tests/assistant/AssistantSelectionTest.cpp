// Which conversations the assistant lists and proposes, in what order, and why they stand there.
#include "model/assistant/TurnLists.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace corvella::app;
namespace S = AssistantSelection;

namespace {

// A fixed noon that is passed into the calls, so ages and due dates do not depend on the machine's
// clock.
const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Incoming mail from one sender unless self is set. The account written here is a default that
// conversation() replaces.
ConversationMessage mail(const QString& id, int hoursAgo, bool self = false) {
    ConversationMessage m;
    m.id = id;
    m.accountId = "acc1";
    m.authorName = self ? "Eu" : "Bia Souza";
    m.authorAddress = self ? "eu@casa.com" : "bia@cliente.com";
    m.authorSelf = self;
    // Counts back from the fixed noon: hoursAgo 3 gives 09:00.
    m.date = now.addSecs(-3600 * hoursAgo);
    return m;
}

// An inbox conversation: its turn follows its newest message (incoming: mine; the user's: theirs).
Conversation conversation(const QString& id, const QString& subject,
                          std::vector<ConversationMessage> messages, const QString& account = "acc1") {
    // The id joins account and thread, as in "acc1:t1", which is the form the expected lists use.
    // Callers pass the messages oldest first, since the tests treat back() as the newest.
    Conversation c;
    c.id = account + ":" + id;
    c.accountId = account;
    c.threadId = id;
    c.subject = subject;
    c.title = subject;
    // Keeps the messages in the same account as their conversation, because mail() marks them all
    // as acc1.
    for (auto& m : messages)
        m.accountId = account;
    c.messages = std::move(messages);
    return c;
}

QHash<QString, MailAccount> accounts() {
    QHash<QString, MailAccount> a;
    // The two accounts differ in one point that matters below: the first has a label of its own,
    // the second is labelled with its address. An account named "gone" is left out on purpose.
    a.insert("acc1", MailAccount{"acc1", "imap", "Trabalho", "eu@casa.com", {}, {}, {}});
    a.insert("acc2", MailAccount{"acc2", "imap", "pessoal@casa.com", "pessoal@casa.com", {}, {}, {}});
    return a;
}

// Keeps the order of the list, so comparisons check the sequence as well as the members.
QStringList ids(const std::vector<AssistantTurnProposal>& list) {
    QStringList out;
    for (const auto& p : list)
        out.append(p.id);
    return out;
}

// A QSet has no defined order, so the words are sorted before they are compared.
QStringList sorted(QSet<QString> set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

TEST(AssistantSelection, TokensFoldAndSplitAtEveryNonAlphanumeric) {
    // The default locale holds for the whole process and stays set for tests that run later.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The result is a set, so three spellings of "convite" give one word. A hyphen or an emoji
    // separates words: "e-mail" gives "e" and "mail". Japanese text without separators stays one
    // word, and "ß" folds to "ss".
    const std::pair<QString, QStringList> rows[] = {
        {"convite Feira Aurora", {"aurora", "convite", "feira"}},
        {"CONVITE, convite; Convite!", {"convite"}},
        {"Ação e-mail 2025", {"2025", "acao", "e", "mail"}},
        {"  ...  ", {}},
        {"", {}},
        {"Straße", {"strasse"}},
        {"日本語のメール", {"日本語のメール"}},
        {"a🙂b", {"a", "b"}},
    };
    for (const auto& [text, words] : rows)
        EXPECT_EQ(sorted(S::tokens(text)), words) << text.toStdString();
}

TEST(AssistantSelection, ProposalsNeedEveryWordScopeAccountAndTurn) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Its words match the request, but it is snoozed until a day after now and appears in none of
    // the expected lists.
    Conversation snoozed = conversation("t5", "Convite Feira Aurora", {mail("m5", 1)});
    snoozed.snoozedUntil = now.addDays(1);
    Conversation none = conversation("t6", "Convite Feira Aurora", {mail("m6", 1)});
    // Its words match too, but with the turn at none there is nothing to clear.
    none.turn = Turn::none;
    // Each entry tries one rule. t2 lacks "aurora", t3 waits for the other side and still counts,
    // t7 belongs to an unknown account and t10 has no message. t8 matches because its hyphens
    // split into whole words, while "Conviteira" in t9 is a different word.
    const std::vector<Conversation> all = {
        conversation("t1", "CONVITE: Feira Áurora", {mail("m1", 2)}),
        conversation("t2", "Convite Feira", {mail("m2", 2)}),
        conversation("t3", "Convite Feira Aurora", {mail("m3", 3), mail("m3b", 1, true)}),
        conversation("t4", "Convite Feira Aurora", {mail("m4", 1)}, "acc2"),
        snoozed,
        none,
        conversation("t7", "Convite Feira Aurora", {mail("m7", 1)}, "gone"),
        conversation("t8", "Pré-convite Feira-Aurora", {mail("m8", 1)}),
        conversation("t9", "Conviteira Feira Aurora", {mail("m9", 1)}),
        conversation("t10", "Convite Feira Aurora", {}),
    };
    struct Row {
        const char* name;
        QString terms;
        std::optional<QString> scope;
        QSet<QString> visible;
        QStringList expected;
    };
    // Words such as "o" and "da" are in none of the subjects, so they must be dropped from the
    // request for the second row to match. Sender names and addresses are searched besides the
    // subject. Visible ids come into play when the request has no words, and they do not override
    // the other rules: t6 and t10 are visible but have no turn or no message.
    const Row rows[] = {
        {"every word, any case and accents",
         "convite feira aurora",
         {},
         {},
         {"acc1:t1", "acc1:t3", "acc2:t4", "acc1:t8"}},
        {"with stop words",
         "o convite da Feira Aurora",
         {},
         {},
         {"acc1:t1", "acc1:t3", "acc2:t4", "acc1:t8"}},
        {"accents and case in the request",
         "ÁURORA Convíte feira",
         {},
         {},
         {"acc1:t1", "acc1:t3", "acc2:t4", "acc1:t8"}},
        {"a part of a word is no word", "convite feir", {}, {}, {}},
        {"in one account", "aurora convite", "acc2", {}, {"acc2:t4"}},
        {"stop words only", "de the", {}, {}, {}},
        {"punctuation only", " ?! ", {}, {}, {}},
        {"a sender's word", "souza", "acc1", {}, {"acc1:t1", "acc1:t2", "acc1:t3", "acc1:t8", "acc1:t9"}},
        {"an address's words", "cliente com", "acc2", {}, {"acc2:t4"}},
        {"no words: the visible ones",
         "",
         {},
         {"acc1:t2", "acc1:t6", "acc2:t4", "acc1:t10"},
         {"acc1:t2", "acc2:t4"}},
        {"no words and none visible", "", {}, {}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ids(S::proposals(row.terms, row.scope, all, accounts(), row.visible, now)), row.expected)
            << row.name;
}

TEST(AssistantSelection, AProposalNamesItsAnchorSenderAndAccount) {
    struct Row {
        const char* name;
        std::vector<ConversationMessage> messages;
        QString account;
        QString anchor;
        QString sender;
        QString accountText;
    };
    // Three incoming messages, each with one gap or repetition in the sender, for the forms that
    // the sender's text can take.
    ConversationMessage nameless = mail("n1", 2);
    nameless.authorName.clear();
    ConversationMessage sameText = mail("s1", 2);
    sameText.authorName = "bia@cliente.com";
    ConversationMessage noAddress = mail("a1", 2);
    noAddress.authorAddress.clear();
    // The anchor is the newest incoming message, so m2 wins over the user's later m3; when all are
    // the user's, it is the newest of them. The sender comes from the anchor, as "name <address>",
    // or as one part when the other is missing or the same. An account whose label equals its
    // address is shown once.
    const Row rows[] = {
        {"newest incoming",
         {mail("m1", 5), mail("m2", 3), mail("m3", 1, true)},
         "acc1",
         "m2",
         "Bia Souza <bia@cliente.com>",
         "Trabalho · eu@casa.com"},
        {"all the user's",
         {mail("m1", 5, true), mail("m2", 3, true)},
         "acc1",
         "m2",
         "Eu <eu@casa.com>",
         "Trabalho · eu@casa.com"},
        {"no author name", {nameless}, "acc1", "n1", "bia@cliente.com", "Trabalho · eu@casa.com"},
        {"name equals address", {sameText}, "acc2", "s1", "bia@cliente.com", "pessoal@casa.com"},
        {"no address", {noAddress}, "acc2", "a1", "Bia Souza", "pessoal@casa.com"},
    };
    for (const Row& row : rows) {
        const Conversation c = conversation("t1", "Proposta", row.messages, row.account);
        // With no terms, the conversation qualifies by its own id in the visible set, so the rows
        // test the wording and not the word match.
        const auto p = S::proposal(c, {}, accounts(), {}, {c.id}, now);
        ASSERT_TRUE(p) << row.name;
        EXPECT_EQ(*p, (AssistantTurnProposal{c.id, row.anchor, "Proposta", row.sender, row.accountText}))
            << row.name;
    }
}

TEST(AssistantSelection, YourTurnIsUrgentFirstThenOldestAndTheirTurnLongestWaiting) {
    // Works on a copy and scores its newest message, so the conversation must have at least one.
    auto urgent = [](Conversation c) {
        c.messages.back().ai = AiScores{0.9, 0.8};
        return c;
    };
    // Urgent ones lead, older first: b at two hours, then c at one. The rest follow by age: d and
    // e at five hours, then a and h at one. f and g end with the user's own message and belong to
    // the other list, where g has waited 20 hours and f 10.
    const std::vector<Conversation> all = {
        conversation("a", "A", {mail("1", 1)}),         urgent(conversation("b", "B", {mail("2", 2)})),
        urgent(conversation("c", "C", {mail("3", 1)})), conversation("d", "D", {mail("4", 5)}),
        conversation("e", "E", {mail("5", 5)}),         conversation("f", "F", {mail("6", 10, true)}),
        conversation("g", "G", {mail("7", 20, true)}),  conversation("h", "H", {mail("8", 1)}, "acc2"),
    };
    auto names = [](const std::vector<const Conversation*>& list) {
        QStringList out;
        for (const auto* c : list)
            out.append(c->threadId);
        return out;
    };
    EXPECT_EQ(names(selectConversations(all, TurnQuery::mine, {}, now)),
              (QStringList{"b", "c", "d", "e", "a", "h"}));
    EXPECT_EQ(names(selectConversations(all, TurnQuery::mine, QString("acc2"), now)), QStringList{"h"});
    EXPECT_EQ(names(selectConversations(all, TurnQuery::theirs, {}, now)), (QStringList{"g", "f"}));

    // Their turn without a waiting-since date comes last.
    Conversation manual = conversation("m", "M", {mail("9", 1)});
    // The turn is set by hand while the newest message is incoming, so there is no message of the
    // user's to count the wait from.
    manual.turn = Turn::theirs;
    // The undated one goes in first, so that its last place in the result must come from the
    // sorting.
    const std::vector<Conversation> waiting = {manual, all[5], all[6]};
    const auto order = names(selectConversations(waiting, TurnQuery::theirs, {}, now));
    EXPECT_EQ(order, (QStringList{"g", "f", "m"}));
    EXPECT_TRUE(S::urgencyOrder(all[1], all[0]));
    EXPECT_FALSE(S::urgencyOrder(all[0], all[1]));
    // d and e are equally old and neither is urgent, yet d comes first: the order has a tie-break
    // of its own.
    EXPECT_TRUE(S::urgencyOrder(all[3], all[4]));
    // A sort needs a strict order, in which nothing comes before itself.
    EXPECT_FALSE(S::urgencyOrder(all[3], all[3]));
    // A conversation without messages has no date and sorts ahead of a dated one.
    EXPECT_TRUE(S::urgencyOrder(conversation("z", "Z", {}), all[0]));
}

TEST(AssistantSelection, TheReasonOfATurnAndItsLabel) {
    // The turn set by hand is the one the incoming message would give anyway, and it still counts
    // as the user's choice.
    Conversation manual = conversation("a", "A", {mail("1", 1)});
    manual.turn = Turn::mine;
    Conversation due = conversation("b", "B", {mail("2", 1, true)});
    due.followupDue = now.addSecs(-60);
    // The reminder lies a minute ahead of now, so it does not count yet and the latest message
    // gives the reason.
    Conversation later = conversation("c", "C", {mail("3", 1, true)});
    later.followupDue = now.addSecs(60);
    Conversation scored = conversation("d", "D", {mail("4", 1)});
    scored.messages.back().ai = AiScores{0.9, 0.1};
    // For the user's own newest message aiAwaits decides, not the ai scores: this one gives an AI
    // reason, selfScored below does not.
    Conversation awaits = conversation("e", "E", {mail("5", 1, true)});
    awaits.messages.back().aiAwaits = 0.8;
    Conversation selfScored = conversation("f", "F", {mail("6", 1, true)});
    selfScored.messages.back().ai = AiScores{0.9, 0.1};
    struct Row {
        // The last row binds a temporary. Brace initialisation of this aggregate extends its life
        // to that of the array; a constructor taking the conversation would leave the reference
        // dangling.
        const Conversation& c;
        TurnSource source;
        const char* pt;
        const char* en;
    };
    const Row rows[] = {
        {manual, TurnSource::setByUser, "Ajustado por você", "Set by you"},
        {due, TurnSource::followupDue, "Lembrete de retorno vencido", "Follow-up reminder due"},
        {later, TurnSource::latestMessage, "Pela última mensagem", "Based on the latest message"},
        {scored, TurnSource::ai, "Classificação por IA", "AI classification"},
        {awaits, TurnSource::ai, "Classificação por IA", "AI classification"},
        {selfScored, TurnSource::latestMessage, "Pela última mensagem", "Based on the latest message"},
        {conversation("g", "G", {}), TurnSource::latestMessage, "Pela última mensagem",
         "Based on the latest message"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(turnSource(row.c, now), row.source) << row.c.id.toStdString();
        // The second argument picks the language: false for Portuguese, true for English.
        EXPECT_EQ(turnSourceLabel(row.source, false), QString::fromUtf8(row.pt));
        EXPECT_EQ(turnSourceLabel(row.source, true), QString::fromUtf8(row.en));
    }
}

} // namespace
