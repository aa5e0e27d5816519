/*
 * Checks the rules and texts of the reply composer, the labels for a draft begun on another
 * device, and the object that tracks which send-later sheet is open. Tables of inputs and expected
 * results cover much of it, and the present moment is passed in wherever a result depends on it.
 * The request test fills one set of inputs in two rounds, first the required fields and then the
 * optional ones that override or extend them. The sheet tests count signals, since a chosen date
 * leaves that object only through one of two signals.
 */
#include "composer/ComposeLaterChoosing.h"
#include "composer/RemoteDraftTexts.h"
#include "composer/ReplyComposerRules.h"
#include "model/session/EngineDates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::ReplyComposerRules;
using namespace corvella::app::test;

namespace {

// Fills only the sender and the recipients, which are all the summary test needs; the other fields
// keep their defaults.
MailMessage from(const char* name, const char* address, QList<MailAddress> to = {}) {
    MailMessage m;
    m.sender = QString::fromUtf8(name);
    m.senderAddress = QString::fromUtf8(address);
    m.to = to;
    return m;
}

TEST(ReplyComposerRules, RecipientSummary) {
    // Names are looked up among senders and recipients alike: Bia appears only as a recipient. Her
    // address is in capitals here and in small letters in the cases, so the match must ignore
    // case. An address without a name is shown as it is.
    const std::vector<MailMessage> thread{
        from("", "semnome@x", {{"Bia Souza", "BIA@x"}, {"", "c@x"}}),
        from("Ana Lima", "ana@x", {{"Caio", "caio@x"}, {"Duda", "d@x"}, {"Eva", "e@x"}})};
    // At most two recipients are named and the rest are counted: three give "e mais 1", five give
    // "e mais 3". No recipient gives a dash.
    const struct {
        std::vector<QString> to;
        const char* expected;
    } cases[] = {
        {{}, "\u2014"},
        {{"ana@x"}, "Ana Lima"},
        {{"ANA@x", "bia@x"}, "Ana Lima, Bia Souza"},
        {{"semnome@x", "c@x", "caio@x"}, "semnome@x, c@x e mais 1"},
        {{"ana@x", "bia@x", "caio@x", "d@x", "e@x"}, "Ana Lima, Bia Souza e mais 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recipientSummary(thread, c.to), QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_EQ(editorPlaceholder("\u2014", "Trabalho"), QString::fromUtf8("Escreva para — · via Trabalho"));
}

TEST(ReplyComposerRules, OpeningAndTheModePicker) {
    // With all five inputs off the composer is closed. Each line after this switches on a single
    // one, so each must be enough by itself.
    EXPECT_FALSE(isOpen(false, false, "", 0, false));
    EXPECT_TRUE(isOpen(true, false, "", 0, false));
    EXPECT_TRUE(isOpen(false, true, "", 0, false));
    EXPECT_TRUE(isOpen(false, false, " ", 0, false)); // spaces count as text here
    EXPECT_TRUE(isOpen(false, false, "", 1, false));
    EXPECT_TRUE(isOpen(false, false, "", 0, true));
    EXPECT_FALSE(modePickerEnabled(1));
    EXPECT_TRUE(modePickerEnabled(2));
}

TEST(ReplyComposerRules, SendBlockedInItsOrder) {
    SendInputs ok;
    // These two fields are all that has to be set: the defaults of the others block nothing.
    ok.hasTarget = true;
    ok.body = "Oi";
    EXPECT_EQ(sendBlock(ok), SendBlock::none);
    // The first four rows leave each later reason standing and remove one more from the front, so
    // each result proves which reason wins. In the last row a body of spaces, a newline and a tab
    // counts as empty, unlike in isOpen, where a single space counts as text.
    const struct {
        const char* name;
        SendInputs in;
        SendBlock expected;
    } cases[] = {
        {"sending first", {true, true, QString("x"), 1, false, ""}, SendBlock::sending},
        {"image busy", {false, true, QString("x"), 1, false, ""}, SendBlock::imageBusy},
        {"account blocked",
         {false, false, QString("Entre de novo"), 1, false, ""},
         SendBlock::accountBlocked},
        {"adding a file", {false, false, std::nullopt, 1, false, ""}, SendBlock::adding},
        {"no message to answer", {false, false, std::nullopt, 0, false, "Oi"}, SendBlock::noTarget},
        {"blank body", {false, false, std::nullopt, 0, true, " \n\t"}, SendBlock::emptyBody},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sendBlock(c.in), c.expected) << c.name;
}

TEST(ReplyComposerRules, TextsOfTheComposer) {
    EXPECT_EQ(sendButtonLabel("Trabalho", false), "Enviar via Trabalho");
    EXPECT_EQ(sendButtonLabel("Trabalho", true), "Agendar via Trabalho");
    // Nine characters: two newlines, "-- " with its space, one newline and the three letters of
    // the name. The space is part of the usual mail signature separator and must not be trimmed.
    EXPECT_EQ(signatureBlock("Ana").size(), 9);
    EXPECT_EQ(signatureBlock("Ana"), "\n\n-- \nAna");
    EXPECT_EQ(draftStatusText(ReplyDraft::Status::idle), QString());
    EXPECT_EQ(draftStatusText(ReplyDraft::Status::saving), QString::fromUtf8("Salvando rascunho…"));
    EXPECT_EQ(draftStatusText(ReplyDraft::Status::saved), "Rascunho salvo neste computador");
    EXPECT_EQ(draftStatusText(ReplyDraft::Status::failed),
              QString::fromUtf8("Não foi possível salvar o rascunho. O texto continua aqui."));
    // An error goes before a block, and a block before the offline notice. With none of the three
    // there is no line at all, rather than an empty one.
    EXPECT_EQ(statusLine(QString("erro"), QString("bloqueio"), true), "erro");
    EXPECT_EQ(statusLine(std::nullopt, QString("bloqueio"), true), "bloqueio");
    EXPECT_EQ(statusLine(std::nullopt, std::nullopt, true), "Sem internet. A resposta fica na fila.");
    EXPECT_EQ(statusLine(std::nullopt, std::nullopt, false), std::nullopt);
    // A body of only white space is replaced by the template. Any other body is kept exactly, even
    // its space at the end, and the template follows after an empty line.
    EXPECT_EQ(withTemplate(" \n ", "Modelo"), "Modelo");
    EXPECT_EQ(withTemplate("Oi ", "Modelo"), "Oi \n\nModelo");
}

TEST(ReplyComposerRules, RequestMapping) {
    RequestInputs in;
    in.operationId = "op-1";
    in.accountId = "acc";
    in.threadId = "t1";
    in.replyToMessageId = "m9";
    in.mode = ReplyMode::replyAll;
    in.to = {"a@x"};
    in.cc = {"c@x"};
    in.conversationSubject = "Contrato";
    in.body = "Oi";
    in.attachments = {"s1", "s2"};
    const QDateTime now = utc(2026, 3, 4, 12, 0);
    // First round, with no optional field set: the subject is made from the conversation's with
    // "Re: " in front, and the body goes out without a signature.
    ReplyRequest r = replyRequest(in, now);
    EXPECT_EQ(r.operationId, "op-1");
    EXPECT_EQ(r.accountId, "acc");
    EXPECT_EQ(r.threadId, "t1");
    EXPECT_EQ(r.replyToMessageId, "m9");
    EXPECT_EQ(r.mode, ReplyMode::replyAll);
    EXPECT_EQ(r.to, std::vector<QString>{"a@x"});
    EXPECT_EQ(r.cc, std::vector<QString>{"c@x"});
    EXPECT_TRUE(r.bcc.empty());
    EXPECT_EQ(r.subject, "Re: Contrato");
    EXPECT_EQ(r.body, "Oi");
    EXPECT_EQ(r.attachments, (std::vector<QString>{"s1", "s2"}));
    // True if any of the three is present, so one check shows that all are absent.
    EXPECT_FALSE(r.sendAt || r.remindAt || r.from);

    // Second round on the same inputs. A subject of one's own is used as it is, without "Re: ",
    // and the signature block is added to the body.
    in.bcc = QStringList{"b@x"};
    in.subject = QString("Meu assunto");
    in.signature = QString("Ana");
    in.later.sendAt = utc(2026, 3, 5, 11, 0);
    in.later.remindAfter = 86400;
    in.fromAlias = QString("alias@x");
    r = replyRequest(in, now);
    EXPECT_EQ(r.bcc, std::vector<QString>{"b@x"});
    EXPECT_EQ(r.subject, "Meu assunto");
    EXPECT_EQ(r.body, "Oi\n\n-- \nAna");
    EXPECT_EQ(r.sendAt, "2026-03-05T11:00:00Z");
    // One day after the send time of 5 March 11:00, not after now, which is 4 March 12:00. With
    // the send time removed below, the same offset gives 5 March 12:00.
    EXPECT_EQ(r.remindAt, "2026-03-06T11:00:00Z");
    EXPECT_EQ(r.from, "alias@x");
    // A reminder without a send time counts from the moment the request is built.
    in.later.sendAt.reset();
    EXPECT_EQ(replyRequest(in, now).remindAt, "2026-03-05T12:00:00Z");
}

} // namespace

TEST(RemoteDraftTexts, PreviewJoinsTheNonEmptyLines) {
    // Besides the common line ends, the vertical tab, the form feed, U+0085, U+2028 and U+2029
    // also split lines. Empty lines disappear, so two breaks in a row still give one space, but
    // spaces within a line are kept, even at its ends.
    const struct {
        const char16_t* body;
        const char* expected;
    } cases[] = {
        {u"Oi\n\nTudo certo", "Oi Tudo certo"}, {u"a\rb\r\nc\vd\fe", "a b c d e"},
        {u"a\u0085b\u2028c\u2029d", "a b c d"}, {u"\n\r\n\u2029", ""},
        {u"  espaços  \n", "  espaços  "},      {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteDraftTexts::preview(QString::fromUtf16(c.body)), QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(RemoteDraftTexts, HeadingAndMenuTexts) {
    const QDateTime now(QDate(2026, 3, 4), QTime(15, 0), Qt::UTC);
    const QString at = "2026-03-04T12:30:00Z";
    // The expected text calls the same date label function, so this fixes the words in front and
    // the date that is passed on, not the format of the date.
    EXPECT_EQ(RemoteDraftTexts::heading(at, now),
              QString::fromUtf8("Rascunho começado em outro aparelho · ") +
                  shortDateLabel(parseEngineDate(at), now));
    // Text that is no date shows the label of the distant past.
    EXPECT_EQ(RemoteDraftTexts::heading("ontem", now),
              QString::fromUtf8("Rascunho começado em outro aparelho · ") +
                  shortDateLabel(distantPast(), now));
    EXPECT_EQ(RemoteDraftTexts::menuTitle(3), QString("Rascunhos (3)"));
    EXPECT_EQ(RemoteDraftTexts::menuSubject(""), QString("(sem assunto)"));
    // Only a truly empty subject gets the substitute text; one of spaces is shown unchanged.
    EXPECT_EQ(RemoteDraftTexts::menuSubject("  "), QString("  "));
    EXPECT_EQ(RemoteDraftTexts::menuDetail("Trabalho", at, now),
              QString::fromUtf8("Trabalho · ") + shortDateLabel(parseEngineDate(at), now));
}

// Which date sheet the send-later menus show, its texts, and where its date goes.
TEST(ComposeLaterChoosing, EachSheetHasItsTextsAndItsTarget) {
    const QDateTime date(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC);
    // The last two columns say which signal must fire: the send sheet reports a send date and
    // never a reminder, and the other sheet the reverse.
    const struct {
        const char* choosing;
        const char* title;
        const char* action;
        int sends;
        int reminders;
    } cases[] = {
        {"send", "Enviar em", "Agendar", 1, 0},
        {"remind", "Lembrar se não responderem até", "Lembrar", 0, 1},
    };
    for (const auto& c : cases) {
        // A new object for each row, so no sheet remembered from the row before can decide where a
        // date goes.
        ComposeLaterChoosing choosing;
        int sends = 0, reminders = 0;
        QObject::connect(&choosing, &ComposeLaterChoosing::sendAtChosen, [&](const QDateTime& d) {
            EXPECT_EQ(d, date);
            ++sends;
        });
        QObject::connect(&choosing, &ComposeLaterChoosing::remindAtChosen, [&](const QDateTime& d) {
            EXPECT_EQ(d, date);
            ++reminders;
        });
        EXPECT_EQ(choosing.choosing(), "");
        choosing.setChoosing(c.choosing);
        EXPECT_EQ(choosing.choosing(), c.choosing);
        EXPECT_EQ(choosing.title(), QString::fromUtf8(c.title)) << c.choosing;
        EXPECT_EQ(choosing.action(), QString::fromUtf8(c.action)) << c.choosing;
        // The sheet reports that it closed before it reports the date.
        choosing.dismiss();
        EXPECT_EQ(choosing.choosing(), "");
        EXPECT_EQ(choosing.title(), QString::fromUtf8(c.title)) << "kept while the sheet closes";
        // By now choosing() is already empty, so the target must come from the sheet that was last
        // open. If dismiss() forgot it, the date would be lost.
        choosing.choose(date);
        EXPECT_EQ(sends, c.sends) << c.choosing;
        EXPECT_EQ(reminders, c.reminders) << c.choosing;
        // A default QDateTime is invalid and must send neither signal, so the total stays at the 1
        // from the valid date.
        choosing.choose(QDateTime());
        EXPECT_EQ(sends + reminders, 1) << "no moment, no choice";
    }
}

TEST(ComposeLaterChoosing, OnlyTheTwoSheetsOpen) {
    ComposeLaterChoosing choosing;
    int changes = 0;
    QObject::connect(&choosing, &ComposeLaterChoosing::changed, [&] { ++changes; });
    int chosen = 0;
    QObject::connect(&choosing, &ComposeLaterChoosing::sendAtChosen, [&] { ++chosen; });
    QObject::connect(&choosing, &ComposeLaterChoosing::remindAtChosen, [&] { ++chosen; });
    // An unknown name is ignored: no sheet opens, no title appears and no change is reported.
    choosing.setChoosing("later");
    EXPECT_EQ(choosing.choosing(), "");
    EXPECT_EQ(choosing.title(), "");
    EXPECT_EQ(changes, 0);
    choosing.choose(QDateTime(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC)); // no sheet was ever open
    EXPECT_EQ(chosen, 0);
    choosing.setChoosing("send");
    // Setting the sheet that is already open reports nothing, so the two calls make one change.
    choosing.setChoosing("send");
    EXPECT_EQ(changes, 1);
    choosing.setChoosing("remind"); // straight from one sheet to the other
    EXPECT_EQ(choosing.action(), "Lembrar");
    EXPECT_EQ(changes, 2);
}
