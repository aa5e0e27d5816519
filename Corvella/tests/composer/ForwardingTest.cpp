/*
 * Checks how a forwarded mail is put together from a conversation, and the seeds that open a
 * composer with it. A message is picked from the conversation, then its subject, quoted header and
 * body parts are built from it under a fixed locale. The later tests cover the JSON form of the
 * seeds, which must survive a round trip with equality and hash intact, and the choice of
 * attachments to send on. Most tests start from the same small message and attachment builders and
 * change only the fields they are about.
 */
#include "model/compose/Forwarding.h"

#include "model/compose/ComposeSeeds.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// The date is fixed in UTC, and body, quoted text, signature and attachments stay empty, so a test
// sees only the parts it adds itself. The send state keeps its default, which forwardedMessage
// accepts as a mailbox message.
ConversationMessage received(QList<MailAddress> to = {}, QList<MailAddress> cc = {}) {
    ConversationMessage m;
    m.id = QStringLiteral("m1");
    m.accountId = QStringLiteral("acc1");
    m.authorName = QStringLiteral("Ana Lima");
    m.authorAddress = QStringLiteral("ana@x.example");
    m.date = QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC);
    m.to = std::move(to);
    m.cc = std::move(cc);
    return m;
}

// The section is what the seeds later carry to name a file; the file name is derived from it, so
// section 2 is called f2.
MailAttachment file(const char* section, bool isInline = false) {
    return {QString::fromUtf8(section),
            QStringLiteral("f") + section,
            QStringLiteral("application/pdf"),
            10,
            isInline,
            true};
}

// Passed in explicitly so that the quote's date text doesn't depend on the locale of the machine
// running the tests.
const QLocale pt(QLocale::Portuguese, QLocale::Brazil);

// A subject that already starts with fwd:, fw: or enc: in any letter case is kept as it is, with
// or without a space after the colon. The match is made at the very first character, so a leading
// space gets a second prefix and leaves two spaces in a row. Re: isn't a forwarding prefix, and
// Forward has no colon.
TEST(ForwardSubject, Table) {
    const struct {
        const char* subject;
        const char* expected;
    } cases[] = {
        {"Fwd: a", "Fwd: a"},
        {"FW:a", "FW:a"},
        {"enc: x", "enc: x"},
        {"eNc:x", "eNc:x"},
        {"fWd:y", "fWd:y"},
        {"Re: a", "Fwd: Re: a"},
        {"", "Fwd: "},
        {" fwd: a", "Fwd:  fwd: a"},
        {"Forward", "Fwd: Forward"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forwardSubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.expected)) << c.subject;
}

// An empty name gives the bare address without angle brackets, and an empty list gives empty text.
TEST(ForwardRecipients, NamesAndBareAddresses) {
    EXPECT_EQ(forwardRecipients({{"", "a@x"}}), "a@x");
    EXPECT_EQ(forwardRecipients({{"Ana", "a@x"}, {"", "b@x"}, {"Caio Reis", "c@x"}}),
              "Ana <a@x>, b@x, Caio Reis <c@x>");
    EXPECT_EQ(forwardRecipients({}), "");
}

TEST(ForwardQuote, HeaderLinesAndBodyParts) {
    // The expected line converts to local time just as the quote must, so the test holds in any
    // time zone. Writing out 14:30 would pass only where local time is UTC.
    const QString date = QStringLiteral("Data: ") +
                         pt.toString(received().date.toLocalTime().date(), QLocale::LongFormat) + u' ' +
                         pt.toString(received().date.toLocalTime().time(), QLocale::ShortFormat);
    const QString four = QStringLiteral("---------- Mensagem encaminhada ----------\n"
                                        "De: Ana Lima <ana@x.example>\n") +
                         date + QStringLiteral("\nAssunto: Relatório");
    // No To, no Cc, nothing in the body: four lines and the blank line.
    EXPECT_EQ(forwardQuote(received(), "Relatório", pt), four + "\n\n");

    // To and Cc follow the subject line and appear only when they have entries. One blank line
    // then ends the header, and another separates each body part from the next.
    ConversationMessage full = received({{"", "b@x"}, {"Caio", "c@x"}}, {{"Dani", "d@x"}});
    full.body = MailText(QStringLiteral("Olá"));
    full.quoted = QStringLiteral("> antes");
    full.signature = QString(); // empty parts are left out
    EXPECT_EQ(forwardQuote(full, "Relatório", pt),
              four + "\nPara: b@x, Caio <c@x>\nCc: Dani <d@x>\n\nOlá\n\n> antes");

    // The author line keeps its brackets even without a name, which leaves two spaces after De:.
    // That differs from the recipient lines, where a nameless entry is a bare address.
    ConversationMessage nameless = received();
    nameless.authorName.clear();
    nameless.signature = QStringLiteral("-- Ana");
    EXPECT_TRUE(forwardQuote(nameless, "", pt).contains("\nDe:  <ana@x.example>\n"));
    EXPECT_TRUE(forwardQuote(nameless, "", pt).endsWith("\n\n-- Ana"));
}

// The queued copy is last in the list but is still on its way out, so the search passes over it
// and settles on m1.
TEST(ForwardSeed, FromTheNewestMailboxMessage) {
    Conversation c;
    c.accountId = QStringLiteral("acc1");
    c.subject = QStringLiteral("Contrato");
    ConversationMessage first = received();
    first.attachments = {file("2", true)}; // only an inline picture
    ConversationMessage queued = received();
    queued.id = QStringLiteral("out-1");
    queued.sendState = SendState::queued;
    c.messages = {first, queued};

    const ConversationMessage* picked = forwardedMessage(c);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->id, "m1");
    const ForwardSeed seed = forwardSeed(*picked, c, pt);
    EXPECT_EQ(seed.subject, "Fwd: Contrato");
    EXPECT_EQ(seed.messageId, "m1");
    // An inline picture belongs to the body and doesn't count as a file to forward.
    EXPECT_FALSE(seed.hasAttachments);
    EXPECT_TRUE(seed.quoted.contains("Assunto: Contrato\n"));

    // This changes only the local message, not the copy already stored in the conversation, so the
    // message is handed to forwardSeed directly.
    first.attachments.append(file("3"));
    EXPECT_TRUE(forwardSeed(first, c, pt).hasAttachments);

    // With only an outgoing copy left there is nothing to forward, and the answer is null just as
    // for an empty conversation.
    c.messages = {queued};
    EXPECT_EQ(forwardedMessage(c), nullptr);
    c.messages.clear();
    EXPECT_EQ(forwardedMessage(c), nullptr);
}

// Both lists must be present and be arrays even when empty, while extra keys are ignored.
TEST(ForwardFiles, BothKeysRequired) {
    EXPECT_TRUE(decodeForwardFiles(R"({"attachments":[],"skipped":[]})"));
    EXPECT_FALSE(decodeForwardFiles(R"({"attachments":[]})"));
    EXPECT_FALSE(decodeForwardFiles(R"({"skipped":[]})"));
    EXPECT_FALSE(decodeForwardFiles(R"({"attachments":[],"skipped":"a"})"));
    EXPECT_TRUE(decodeForwardFiles(R"({"attachments":[],"skipped":["a"],"more":1})"));
}

QByteArray text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Each new seed gets its own id, which takes part in equality and hash. The bare form writes just
// the three required keys; the optional values are left out and read back as absent.
TEST(ComposeSeed, KeyedForm) {
    ComposeSeed a;
    ComposeSeed b;
    EXPECT_NE(a, b); // two requests for the same thing are two requests
    EXPECT_NE(qHash(a), qHash(b));

    const QJsonObject bare = composeSeedJson(a);
    EXPECT_EQ(bare.keys(), (QStringList{"forward", "id", "returned"}));
    const auto decoded = decodeComposeSeed(text(bare));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, a);
    EXPECT_FALSE(decoded->accountId || decoded->preparedId || decoded->attachmentSource);

    ComposeSeed full;
    full.accountId = QStringLiteral("acc1");
    full.preparedId = QStringLiteral("p1");
    full.returned = true;
    full.attachmentSource = AttachmentMailSeed{"acc1", "m1", {"2", "3"}};
    const auto back = decodeComposeSeed(text(composeSeedJson(full)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
    EXPECT_EQ(qHash(*back), qHash(full));

    // A broken attachment source refuses the whole seed; it isn't quietly dropped as if it had
    // been absent.
    QJsonObject noSections = composeSeedJson(full);
    noSections["attachmentSource"] = QJsonObject{{"accountId", "acc1"}, {"messageId", "m1"}};
    EXPECT_FALSE(decodeComposeSeed(text(noSections)));
    QJsonObject noForward = bare;
    noForward.remove("forward");
    EXPECT_FALSE(decodeComposeSeed(text(noForward)));
}

// The order of the sections is part of the value, so the same files listed the other way round
// make a different seed.
TEST(AttachmentMailSeed, EqualityAndHash) {
    const AttachmentMailSeed s{"a", "m", {"1", "2"}};
    EXPECT_EQ(s, (AttachmentMailSeed{"a", "m", {"1", "2"}}));
    EXPECT_NE(s, (AttachmentMailSeed{"a", "m", {"2", "1"}}));
    EXPECT_EQ(qHash(s), qHash(AttachmentMailSeed{"a", "m", {"1", "2"}}));
}

// The ticked set has no order, so the sections follow the message's attachments: ticking 4 and 1
// gives 1, 4. Of the four files only three can be offered, as section 3 is inline. When no ticked
// section matches an offered file there is no seed at all, rather than one with an empty list.
TEST(AttachmentMailSeed, ChosenFilesInMessageOrder) {
    ConversationMessage m = received();
    m.attachments = {file("1"), file("2"), file("3", true), file("4")};
    EXPECT_EQ(sendableFiles(m).size(), 3u);
    const struct {
        QSet<QString> ticked;
        std::optional<std::vector<QString>> sections;
    } cases[] = {
        {{"4", "1"}, std::vector<QString>{"1", "4"}},
        {{"1", "4", "2"}, std::vector<QString>{"1", "2", "4"}},
        {{"3"}, std::nullopt}, // inline parts are never offered
        {{"9"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto seed = attachmentMailSeed(m, c.ticked);
        EXPECT_EQ(seed.has_value(), c.sections.has_value());
        if (seed && c.sections) {
            EXPECT_EQ(seed->sections, *c.sections);
            EXPECT_EQ(seed->accountId, "acc1");
            EXPECT_EQ(seed->messageId, "m1");
        }
    }
    // A failed outgoing copy yields no seed, even for section 1, which gave one above.
    m.sendState = SendState::failed;
    EXPECT_FALSE(attachmentMailSeed(m, {"1"}));
}

} // namespace
