/*
 * Pins the pure rules behind the reading view: warning banners, footer, day dividers, Gmail links,
 * breadcrumbs and the toolbar. Most cases build a small conversation from msg() and
 * conversation(), change one or two fields and compare the returned value, with no view or engine
 * running. The expected texts are the Portuguese strings the user reads, so rewording one in the
 * code means changing it here as well. Many cases are tables whose rows carry a name or their
 * input into the failure message.
 */
#include "conversation/DetailRules.h"

#include "conversation/ToolbarRules.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::reading;
using namespace corvella::app::test;

namespace {

// With own set, the address argument is ignored and the author becomes the user's address. The
// send state and the sender check stay unset, so a test that needs them sets them afterwards.
ConversationMessage msg(const char* id, bool own, QDateTime date, const char* address = "ana@example.com") {
    ConversationMessage m;
    m.id = QString::fromUtf8(id);
    m.accountId = QStringLiteral("acc1");
    m.authorSelf = own;
    m.authorAddress = own ? QStringLiteral("eu@corvella.test") : QString::fromUtf8(address);
    m.date = std::move(date);
    return m;
}

// The participants hold just the user, whatever messages are passed. A counterpart therefore has
// to come from a message that is not the user's own.
Conversation conversation(std::vector<ConversationMessage> messages = {}) {
    Conversation c;
    c.id = QStringLiteral("acc1:t1");
    c.accountId = QStringLiteral("acc1");
    c.threadId = QStringLiteral("t1");
    c.title = QStringLiteral("Ana");
    c.subject = QStringLiteral("Orçamento");
    c.messages = std::move(messages);
    c.participants = {{QStringLiteral("Eu"), QStringLiteral("eu@corvella.test"), ParticipantRole::to, true}};
    return c;
}

// The domain has the digit 1 where the real one has the letter l. Tests that need another reason
// change a copy of this constant.
const Lookalike lookalike{QStringLiteral("paypa1.com"), QStringLiteral("paypal.com"),
                          Lookalike::Reason::brand};

TEST(DetailRules, WarningBanners) {
    auto failed = msg("m1", false, utc(2025, 3, 1, 10));
    failed.senderAuth = QStringLiteral("failed");
    struct Case {
        const char* name;
        bool withLookalike;
        bool checkFailed;
        std::optional<ConversationFolder> folder;
        WarningBanner expected;
    };
    // The look-alike outranks the failed sender check when both are present. A failed check still
    // warns in the archive but stays silent on a conversation found by a server search.
    const std::vector<Case> table{
        {"none", false, false, {}, WarningBanner::none},
        {"lookalike", true, false, {}, WarningBanner::phishing},
        {"both: the look-alike wins", true, true, {}, WarningBanner::phishing},
        {"failed check", false, true, {}, WarningBanner::senderAuth},
        {"failed check in the archive", false, true, ConversationFolder{}, WarningBanner::senderAuth},
        {"failed check on a found conversation", false, true,
         ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}}, WarningBanner::none},
    };
    for (const Case& c : table) {
        Conversation conv = conversation({c.checkFailed ? failed : msg("m1", false, utc(2025, 3, 1, 10))});
        if (c.withLookalike)
            conv.lookalike = lookalike;
        conv.folder = c.folder;
        EXPECT_EQ(warningBanner(conv), c.expected) << c.name;
    }
}

TEST(DetailRules, BannerDomain) {
    const std::vector<std::pair<QString, QString>> table{
        {"ana@example.com", "example.com"}, {"semarroba", "semarroba"}, {"a@b@c.org", "c.org"}};
    for (const auto& [address, domain] : table)
        EXPECT_EQ(
            bannerDomain(conversation({msg("m1", false, utc(2025, 3, 1), address.toUtf8().constData())})),
            domain);
    // Only the user: no counterpart.
    EXPECT_EQ(bannerDomain(conversation({msg("m1", true, utc(2025, 3, 1))})), QStringLiteral("quem diz"));
}

TEST(DetailRules, PhishingExplanationByReason) {
    // The tail common to the three explanations. It begins with a space because it is joined
    // straight after the sentence that gives the reason.
    const QString warning =
        QStringLiteral(" Não abra os links nem responda com senhas, códigos ou dados de pagamento.");
    Lookalike l = lookalike;
    l.reason = Lookalike::Reason::written;
    EXPECT_EQ(phishingExplanation(l), "parece paypal.com, um domínio para quem você já escreveu." + warning);
    l.reason = Lookalike::Reason::own;
    EXPECT_EQ(phishingExplanation(l), "parece paypal.com, o domínio da sua própria conta." + warning);
    l.reason = Lookalike::Reason::brand;
    EXPECT_EQ(phishingExplanation(l), "parece paypal.com, de um serviço conhecido." + warning);
}

TEST(DetailRules, FooterChoice) {
    Conversation inbox = conversation({msg("m1", false, utc(2025, 3, 1))});
    Conversation trash = inbox;
    trash.folder = ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}};
    // The trash bar takes the place of the composer even with a client present and a message in
    // the conversation.
    EXPECT_EQ(footerChoice(trash, true, 1), FooterChoice::folderBar);
    EXPECT_EQ(footerChoice(inbox, true, 1), FooterChoice::composer);
    EXPECT_EQ(footerChoice(inbox, false, 1), FooterChoice::none); // no engine client
    // With a client but no messages the composer is not shown either.
    EXPECT_EQ(footerChoice(conversation(), true, 0), FooterChoice::none);
}

TEST(DetailRules, LatestAndOutgoingIds) {
    EXPECT_EQ(latestMessageId(conversation()), std::nullopt);
    EXPECT_EQ(outgoingMessageId(conversation()), std::nullopt);
    auto own = msg("m2", true, utc(2025, 3, 1, 11));
    // The conversation keeps its own copy of the message, so setting a send state on the variable
    // further down leaves this one unchanged and the two cases stay independent.
    Conversation plain = conversation({msg("m1", false, utc(2025, 3, 1, 10)), own});
    EXPECT_EQ(latestMessageId(plain), QStringLiteral("m2"));
    EXPECT_EQ(outgoingMessageId(plain), std::nullopt); // the user's own without a send state
    own.sendState = SendState::queued;
    Conversation sending = conversation({msg("m1", false, utc(2025, 3, 1, 10)), own});
    EXPECT_EQ(outgoingMessageId(sending), QStringLiteral("m2"));
}

TEST(DetailRules, DayDividers) {
    // One minute before midnight, local time. Counted from here, c falls at 00:01, d at 00:59 and
    // e at 01:59 on 2 March, and f at 00:00 on 3 March. Dividers are therefore expected at a, c
    // and f.
    const QDateTime evening = QDateTime(QDate(2025, 3, 1), QTime(23, 59), Qt::LocalTime);
    const std::vector<ConversationMessage> messages{
        msg("a", false, QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::LocalTime)),
        msg("b", false, evening),
        msg("c", false, evening.addSecs(120)), // 00:01 of the next day
        msg("d", true, evening.addSecs(3600)),
        // Given in UTC, as the engine writes dates: its day is the local one.
        msg("e", false, evening.addSecs(7200).toUTC()),
        msg("f", false, evening.addDays(1).addSecs(60).toUTC()),
    };
    // The dates are converted once for the whole list, and startsDay then works on the converted
    // dates by index.
    const std::vector<QDateTime> dates = localDates(messages);
    ASSERT_EQ(dates.size(), messages.size());
    for (size_t i = 0; i < dates.size(); ++i) {
        // QDateTime equality compares moments, so a date left in UTC would pass the next check.
        // The time spec has to be tested separately.
        EXPECT_EQ(dates[i].timeSpec(), Qt::LocalTime);
        EXPECT_EQ(dates[i], messages[i].date); // the same moment
    }
    EXPECT_TRUE(startsDay(dates, 0));
    EXPECT_FALSE(startsDay(dates, 1));
    EXPECT_TRUE(startsDay(dates, 2));
    EXPECT_FALSE(startsDay(dates, 3));
    EXPECT_FALSE(startsDay(dates, 4));
    EXPECT_TRUE(startsDay(dates, 5));
    EXPECT_FALSE(startsDay(dates, 6)); // past the end
    EXPECT_FALSE(startsDay({}, 0));
}

TEST(DetailRules, GmailLinks) {
    const QString base = QStringLiteral("https://mail.google.com/mail/");
    MailAccount gmail;
    gmail.provider = QStringLiteral("gmail");
    gmail.address = QStringLiteral("ana@gmail.com");
    struct Case {
        QString threadId;
        std::optional<QString> fragment;
    };
    // The decimal thread id becomes hexadecimal in the link: 255 is ff and 4096 is 1000. The
    // largest unsigned 64-bit number still fits as sixteen f digits, and one more gives no link. A
    // leading plus or a negative zero is accepted, while a negative number, a lone sign or
    // trailing letters are refused.
    const std::vector<Case> table{
        {"255", "all/ff"},
        {"4096", "all/1000"},
        {"18446744073709551615", "all/ffffffffffffffff"},
        {"18446744073709551616", std::nullopt},
        {"+", std::nullopt},
        {"+10", "all/a"},
        {"-0", "all/0"},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : table) {
        const auto url = gmailURL(gmail, c.threadId, base);
        // Stops the test when one side has a value and the other does not, so the fragment below
        // is not dereferenced while empty.
        ASSERT_EQ(url.has_value(), c.fragment.has_value()) << c.threadId.toStdString();
        if (url) {
            EXPECT_EQ(url->fragment(), *c.fragment);
            // Even fully encoded, the address keeps its plain @ in the query, and the thread goes
            // after the # as the fragment.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded),
                      QStringLiteral("https://mail.google.com/mail/?authuser=ana@gmail.com#") + *c.fragment);
        }
    }
    // An account that signs in with the other Gmail provider value gets the link too; the
    // providers in the loop below do not.
    MailAccount password = gmail;
    password.provider = QStringLiteral("gmail_password");
    EXPECT_TRUE(gmailURL(password, QStringLiteral("255"), base));
    for (const char* provider : {"outlook", "imap", "nonsense"}) {
        MailAccount other = gmail;
        other.provider = QString::fromUtf8(provider);
        EXPECT_FALSE(gmailURL(other, QStringLiteral("255"), base)) << provider;
    }
    EXPECT_FALSE(gmailURL(gmail, QStringLiteral("255"), QString())); // the setting unset
    EXPECT_FALSE(gmailURL(gmail, QStringLiteral("255"), QStringLiteral("::not a url")));
}

TEST(DetailRules, OpeningKey) {
    Conversation c = conversation({msg("m1", false, utc(2025, 3, 1))});
    // The unread count is part of the key next to the conversation id and the flag, so a change in
    // the count or the flag yields a different key for the same conversation.
    c.unread = 1;
    const QString inactive = openingKey(c, true);
    EXPECT_EQ(inactive, QStringLiteral("acc1:t1|1|true"));
    EXPECT_EQ(openingKey(c, false), QStringLiteral("acc1:t1|1|false")); // the window became active
    c.unread = 2;                                                       // a new unread message
    EXPECT_EQ(openingKey(c, false), QStringLiteral("acc1:t1|2|false"));
}

TEST(DetailRules, PlacesAndFolderBars) {
    using Kind = Conversation::Location::Kind;
    struct Case {
        Conversation::Location location;
        QString crumb;
        QString symbol;
        QString text;
        bool restore;
    };
    const QString archived = QStringLiteral("No Arquivo. Para responder, traga para a Caixa.");
    // Inbox, archive, moved and custom folder share one bar text. A custom folder shows its name
    // in the breadcrumb, not its id, while a moved conversation gets a general label. The found
    // one alone offers no restore.
    const std::vector<Case> table{
        {{Kind::inbox}, "› Caixa", "archivebox", archived, true},
        {{Kind::archive}, "› Arquivo", "archivebox", archived, true},
        {{Kind::trash}, "› Lixeira", "trash", "Na Lixeira. Para responder, traga para a Caixa.", true},
        {{Kind::moved}, "› Outra pasta", "archivebox", archived, true},
        {{Kind::found},
         "› Resultado da busca",
         "magnifyingglass",
         "Encontrada no servidor, fora da Caixa. Dá para ler, baixar anexos e encaminhar.",
         false},
        {{Kind::folder, "Label_7", "Viagens"}, "› Viagens", "archivebox", archived, true},
    };
    for (const Case& c : table) {
        EXPECT_EQ(breadcrumb(c.location), c.crumb);
        const FolderBarContent bar = folderBar(c.location);
        EXPECT_EQ(bar.symbol, c.symbol);
        EXPECT_EQ(bar.text, c.text);
        EXPECT_EQ(bar.restore, c.restore);
    }
}

// ---- toolbar ----

struct ToolbarCase {
    const char* name;
    // Two separate ways to be out of the inbox: the folder the conversation is shown from, and a
    // hidden mark on a conversation that has no folder set.
    std::optional<ConversationFolder> folder;
    std::optional<ConversationHidden> hidden;
    bool star, archive, trash, move;
    // Compared just when the archive button is shown, so the text in the "found" row has no
    // effect.
    QString archiveText;
};

TEST(ToolbarRules, SixRows) {
    using F = ConversationFolder;
    // Trash reached by the hidden mark keeps the star, while the trash folder drops it; both drop
    // the trash button. A custom folder loses the star but can still send to the trash. A found
    // conversation keeps none of the four buttons.
    const std::vector<ToolbarCase> table{
        {"local inbox", {}, {}, true, true, true, true, "Arquivar"},
        {"local archived", {}, ConversationHidden::archive, true, true, true, true, "Voltar para a Caixa"},
        {"local trashed", {}, ConversationHidden::trash, true, true, false, true, "Voltar para a Caixa"},
        {"custom folder",
         F::custom("acc1", "Label_7", "Viagens"),
         {},
         false,
         true,
         true,
         true,
         "Voltar para a Caixa"},
        {"trash folder", F{F::Kind::trash, {}, {}, {}}, {}, false, true, false, true, "Voltar para a Caixa"},
        {"found", F{F::Kind::found, {}, {}, {}}, {}, false, false, false, false, "Voltar para a Caixa"},
    };
    for (const ToolbarCase& c : table) {
        Conversation conv = conversation({msg("m1", false, utc(2025, 3, 1))});
        conv.folder = c.folder;
        conv.hidden = c.hidden;
        const ToolbarItems items = toolbarItems(conv, false, false);
        EXPECT_EQ(items.star, c.star) << c.name;
        EXPECT_EQ(items.archive, c.archive) << c.name;
        EXPECT_EQ(items.trash, c.trash) << c.name;
        EXPECT_EQ(items.move, c.move) << c.name;
        // With a counterpart in each row, the "Mais" menu appears exactly where archiving does, so
        // the found row has neither.
        EXPECT_EQ(items.more, c.archive) << c.name; // it has a counterpart
        EXPECT_TRUE(items.forwardEnabled) << c.name;
        if (c.archive) {
            EXPECT_EQ(items.archiveLabel.text, c.archiveText) << c.name;
            EXPECT_EQ(items.archiveLabel.help, c.archiveText + " (E)") << c.name;
        }
    }
}

TEST(ToolbarRules, ForwardMoreAndLabels) {
    // The user's own sent message is the whole conversation here, which rules out forwarding and
    // also leaves no counterpart to mute or block.
    auto own = msg("m1", true, utc(2025, 3, 1));
    own.sendState = SendState::sent;
    EXPECT_FALSE(toolbarItems(conversation({own}), false, false).forwardEnabled);
    EXPECT_FALSE(toolbarItems(conversation(), false, false).forwardEnabled);
    // Without a counterpart: no "Mais".
    EXPECT_FALSE(toolbarItems(conversation({own}), false, false).more);

    Conversation c = conversation({msg("m1", false, utc(2025, 3, 1))});
    // The two flags switch on the new task and Gmail entries; both are on here and both off in the
    // second call.
    ToolbarItems items = toolbarItems(c, true, true);
    EXPECT_EQ(items.starLabel.text, QStringLiteral("Pôr estrela"));
    EXPECT_EQ(items.starLabel.symbol, QStringLiteral("star"));
    EXPECT_EQ(items.starLabel.help, QStringLiteral("Pôr estrela (S)"));
    // Labels name what a click will do, not the current state. An unmuted conversation offers to
    // mute, and after the change below it offers to undo that.
    EXPECT_EQ(items.muteEntry, QStringLiteral("Silenciar conversa"));
    EXPECT_EQ(items.blockEntry, QStringLiteral("Bloquear ana@example.com"));
    EXPECT_TRUE(items.newTask);
    EXPECT_TRUE(items.gmail);
    c.starred = true;
    c.muted = true;
    items = toolbarItems(c, false, false);
    EXPECT_EQ(items.starLabel.text, QStringLiteral("Tirar a estrela"));
    EXPECT_EQ(items.starLabel.symbol, QStringLiteral("star.fill"));
    EXPECT_EQ(items.starLabel.help, QStringLiteral("Tirar a estrela (S)"));
    EXPECT_TRUE(items.starTinted);
    EXPECT_EQ(items.muteEntry, QStringLiteral("Reativar conversa"));
    EXPECT_FALSE(items.newTask);
    EXPECT_FALSE(items.gmail);
}

TEST(ToolbarRules, RuleDraft) {
    // The draft is built from the counterpart's address, which fills both the rule's name and its
    // sender condition. A conversation with just the user's messages gives no draft.
    const auto draft = ruleDraft(conversation({msg("m1", false, utc(2025, 3, 1))}));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->name, QStringLiteral("Mensagens de ana@example.com"));
    EXPECT_EQ(draft->fromContains, QStringLiteral("ana@example.com"));
    EXPECT_EQ(draft->action, QStringLiteral("archive"));
    EXPECT_TRUE(draft->enabled);
    EXPECT_FALSE(ruleDraft(conversation({msg("m1", true, utc(2025, 3, 1))})));
}

TEST(ToolbarRules, SummarizeButton) {
    struct Case {
        const char* textModel;
        const char* summary; // the summary card's state
        bool shown, enabled;
    };
    // The model's state decides whether the button is shown, and it must match exactly:
    // "Available" with a capital hides it. The summary card matters only once the model is
    // available, where "loading" disables the button but keeps it visible. After a failure it
    // stays enabled, so the user can try again.
    const std::vector<Case> table{
        {"available", "", true, true},
        {"available", "loading", true, false},
        {"available", "text", true, true},
        {"available", "failed", true, true},
        {"unavailable", "", false, false},
        {"notEnabled", "", false, false},
        {"notEligible", "", false, false},
        {"notReady", "loading", false, false},
        {"", "", false, false},
        {"Available", "", false, false},
    };
    for (const Case& c : table) {
        const SummarizeButton button =
            summarizeButton(QString::fromUtf8(c.textModel), QString::fromUtf8(c.summary));
        EXPECT_EQ(button.shown, c.shown) << c.textModel << " " << c.summary;
        EXPECT_EQ(button.enabled, c.enabled) << c.textModel << " " << c.summary;
    }
    // The label does not vary in the table above, so it is checked once here. Unlike the star and
    // archive buttons, its help text names no key.
    const SummarizeButton button = summarizeButton(QStringLiteral("available"), {});
    EXPECT_EQ(button.label.text, QStringLiteral("Resumir conversa"));
    EXPECT_EQ(button.label.symbol, QStringLiteral("sparkles"));
    EXPECT_EQ(button.label.help, QStringLiteral("Resumir conversa · feito neste computador"));
}

} // namespace
