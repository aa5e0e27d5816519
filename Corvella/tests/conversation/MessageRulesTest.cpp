/*
 * Checks the rules that turn a message and its conversation into what a reader sees: bubble
 * colours, card rows, bill and alert choices, recipient lines, attachment rows and send states.
 * Small builders supply messages, conversations, attachments and alerts with fixed defaults, so a
 * test sets just the fields its rule depends on. A conversation holds copies of its messages, so a
 * message has to be complete before it is wrapped. The clock, the size format and the time format
 * are passed in by the tests, which keeps the expected texts fixed.
 */
#include "conversation/MessageRules.h"

#include "model/bills/BillPDF.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::reading;
using namespace corvella::app::test;

namespace {

// Every message gets the same date, so where a test needs an earlier and a later one, their place
// in the conversation's list is what sets them apart. The sender addresses matter too: the seal
// test expects the "example.com" of the default received message in its text. Body, recipients and
// send state are left for the test to fill.
ConversationMessage msg(const char* id, bool own = false) {
    ConversationMessage m;
    m.id = QString::fromUtf8(id);
    m.accountId = QStringLiteral("acc1");
    m.authorSelf = own;
    m.authorAddress = own ? QStringLiteral("eu@corvella.test") : QStringLiteral("ana@example.com");
    m.date = utc(2025, 3, 1, 10);
    return m;
}

// The title "Operadora" ends up in the expected task titles, so changing it here breaks those. The
// list is taken by value: conversation({m}) copies m, and later edits to m do not reach the
// conversation.
Conversation conversation(std::vector<ConversationMessage> messages) {
    Conversation c;
    c.id = QStringLiteral("acc1:t1");
    c.accountId = QStringLiteral("acc1");
    c.threadId = QStringLiteral("t1");
    c.title = QStringLiteral("Operadora");
    c.subject = QStringLiteral("Sua fatura");
    c.messages = std::move(messages);
    // The one participant is the account itself, written in mixed case on purpose: the recipient
    // tests spell the same address in other cases and still expect it to be recognised.
    c.participants = {{QStringLiteral("Eu"), QStringLiteral("Eu@Corvella.test"), ParticipantRole::to, true}};
    return c;
}

// The result is filled by position, so the argument order must follow the field order of
// MailAttachment. The default size of 1000 is not zero, which matters because a zero size is left
// out of the detail text.
MailAttachment attachment(const char* section, const char* name, const char* mime, qint64 size = 1000,
                          bool isInline = false, bool openable = true) {
    return {QString::fromUtf8(section),
            QString::fromUtf8(name),
            QString::fromUtf8(mime),
            size,
            isInline,
            openable};
}

// Date and amount are absent unless given, and their absence is itself a case: it is what makes a
// card offer to read the bill's PDF.
MailAlert alert(MailAlert::Kind kind, std::optional<QString> date = {}, std::optional<QString> amount = {}) {
    MailAlert a;
    a.kind = kind;
    a.date = std::move(date);
    a.amount = std::move(amount);
    return a;
}

// An unknown name ("roxo") and an empty one both get the fill of "anil", so a colour choice that
// is missing or not recognised still paints a bubble.
TEST(MessageRules, BubbleFills) {
    const std::vector<std::pair<QString, QString>> table{
        {"mata", "#1C764E"},  {"jambo", "#B6336B"}, {"mare", "#0D707E"}, {"ambar", "#925700"},
        {"oliva", "#556812"}, {"anil", "#3C4FC8"},  {"roxo", "#3C4FC8"}, {"", "#3C4FC8"}};
    for (const auto& [name, fill] : table)
        EXPECT_EQ(bubbleFill(msg("m", true), name, QStringLiteral("bg")), fill) << name.toStdString();
    // For a received message the colour name is ignored and the background passed in comes back
    // unchanged.
    EXPECT_EQ(bubbleFill(msg("m", false), QStringLiteral("mata"), QStringLiteral("bg")),
              QStringLiteral("bg"));
}

TEST(MessageRules, ComposedTextOnlyForOutgoingImages) {
    auto out = msg("o", true);
    out.body = QStringLiteral("Veja ![foto](cid:corvella-image-1)");
    EXPECT_FALSE(usesComposedText(out)); // no send state: a stored copy
    out.sendState = SendState::queued;
    EXPECT_TRUE(usesComposedText(out));
    // Only the image's source changes from the step before: a web address does not count, a cid:
    // reference does.
    out.body = QStringLiteral("Veja ![foto](https://x)");
    EXPECT_FALSE(usesComposedText(out));
    auto in = msg("i");
    in.body = QStringLiteral("![a](cid:corvella-image-1)");
    EXPECT_FALSE(usesComposedText(in));
}

TEST(MessageRules, CardRows) {
    auto designed = msg("d");
    // No recipients were set on this message, hence no recipients row below, while the designed
    // flag alone turns on the rich row.
    designed.designed = true;
    designed.attachments = {attachment("2", "a.png", "image/png", 10, true),
                            attachment("3", "b.pdf", "application/pdf")};
    const CardRows d = cardRows(designed, conversation({designed}));
    EXPECT_FALSE(d.recipients);
    EXPECT_TRUE(d.rich);
    // The row holds positions in the message's attachment list, not the attachments themselves:
    // a.png at 0 is inline and skipped, which leaves 1 for b.pdf.
    EXPECT_EQ(d.attachments, std::vector<int>{1}); // inline ones are never listed

    // A PDF hint shows the row only on the conversation's bill message and never beside an alert.
    auto candidate = msg("c");
    candidate.billPdfCandidate = true;
    // The declared type is generic, so the file counts as a PDF by its name alone, and the
    // upper-case extension must match too.
    candidate.attachments = {attachment("2", "conta.PDF", "application/octet-stream")};
    // A copy, so both messages qualify equally and share a date. The one placed last in the
    // conversation wins the bill row.
    auto later = candidate;
    later.id = QStringLiteral("c2");
    Conversation two = conversation({candidate, later});
    EXPECT_FALSE(cardRows(candidate, two).pdfBill);
    EXPECT_TRUE(cardRows(later, two).pdfBill);
    // The copy keeps its PDF and its bill hint, so the alert is what takes the bill row away.
    auto withAlert = later;
    withAlert.alert = alert(MailAlert::Kind::invoiceDue);
    const CardRows a = cardRows(withAlert, conversation({candidate, withAlert}));
    EXPECT_TRUE(a.alert);
    EXPECT_FALSE(a.pdfBill);
    EXPECT_TRUE(a.alertActions);
    EXPECT_TRUE(a.alertReadPDF); // no amount, no date
    EXPECT_TRUE(a.alertEarlier);

    // A usage alert never holds the latest alert.
    auto usage = msg("u");
    // It is the conversation's only alert and still gets no actions, so the kind decides here and
    // not the position.
    usage.alert = alert(MailAlert::Kind::usage);
    const CardRows u = cardRows(usage, conversation({usage}));
    EXPECT_FALSE(u.alertActions);
    EXPECT_FALSE(u.alertReadPDF);

    // Earlier alerts go only to the last message's card.
    auto first = msg("f");
    // Date and amount are both known and the message carries no file, so there is nothing to read
    // from a PDF.
    first.alert = alert(MailAlert::Kind::invoiceDue, QStringLiteral("2025-03-10"), QStringLiteral("R$ 10"));
    // The newer message has no alert, so the first one still holds the latest alert and keeps its
    // actions. Only the row for earlier alerts depends on being the last message.
    const CardRows f = cardRows(first, conversation({first, msg("last")}));
    EXPECT_FALSE(f.alertEarlier);
    EXPECT_TRUE(f.alertActions);
    EXPECT_FALSE(f.alertReadPDF);
}

TEST(MessageRules, BillPDFRules) {
    auto m = msg("m");
    // One attachment for each way to pass or fail: "1" has a PDF name but is inline, "2" passes by
    // its type in mixed case without an extension, "3" passes by its extension with an empty type,
    // and "4" is an image. The result keeps the list order, so "2" comes before "3".
    m.attachments = {attachment("1", "a.pdf", "x/y", 1, true), attachment("2", "boleto", "Application/PDF"),
                     attachment("3", "NOTA.Pdf", ""), attachment("4", "foto.jpg", "image/jpeg")};
    const auto pdfs = pdfAttachments(m);
    ASSERT_EQ(pdfs.size(), 2);
    EXPECT_EQ(pdfs[0].section, QStringLiteral("2"));
    EXPECT_EQ(pdfs[1].section, QStringLiteral("3"));

    // This copy has PDFs and the hint, and comes last below, so being the user's own message is
    // the one reason to pass over it.
    auto own = m;
    own.id = QStringLiteral("own");
    own.authorSelf = true;
    own.billPdfCandidate = true;
    auto plain = m; // PDFs, but neither hint nor alert
    plain.id = QStringLiteral("plain");
    auto hinted = m;
    hinted.id = QStringLiteral("hinted");
    hinted.billPdfCandidate = true;
    // Seen from the end, own is skipped as the user's, plain has neither hint nor alert, and
    // hinted is left. The conversation is a temporary that lives until this statement ends, so the
    // returned pointer is read at once and not kept.
    EXPECT_EQ(billPDFMessage(conversation({hinted, plain, own}))->id, QStringLiteral("hinted"));
    EXPECT_EQ(billPDFMessage(conversation({plain, own})), nullptr);

    // Mid-afternoon local time shows that the comparison is by calendar day: a bill due on 5 March
    // still counts at 15:00 that day, and one due on the 4th does not.
    const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(15, 0), Qt::LocalTime);
    EXPECT_TRUE(upcomingDueDate(alert(MailAlert::Kind::invoiceDue, QStringLiteral("2025-03-05")), now));
    EXPECT_FALSE(upcomingDueDate(alert(MailAlert::Kind::invoiceDue, QStringLiteral("2025-03-04")), now));
    // The date lies ahead, but a usage alert's date is not a due date. The next check covers the
    // other way to have none: a kind that is not usage, without a date.
    EXPECT_FALSE(upcomingDueDate(alert(MailAlert::Kind::usage, QStringLiteral("2025-03-06")), now));
    EXPECT_FALSE(upcomingDueDate(alert(MailAlert::Kind::expiring), now));
}

TEST(MessageRules, AlertTaskTitlesAndDueDates) {
    // Each title is an action chosen by the alert's kind, then " · " and the conversation's title.
    // QString reads these plain literals as UTF-8, so the accents depend on the file keeping that
    // encoding.
    const std::vector<std::pair<MailAlert::Kind, QString>> titles{
        {MailAlert::Kind::usage, "Revisar o uso do plano · Operadora"},
        {MailAlert::Kind::paymentFailed, "Atualizar o pagamento · Operadora"},
        {MailAlert::Kind::suspension, "Evitar a suspensão · Operadora"},
        {MailAlert::Kind::expiring, "Renovar antes de vencer · Operadora"},
        {MailAlert::Kind::invoiceDue, "Pagar a fatura · Operadora"},
    };
    for (const auto& [kind, title] : titles)
        EXPECT_EQ(alertTaskTitle(kind, QStringLiteral("Operadora")), title);

    const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(15, 0), Qt::LocalTime);
    // The reminder follows from the distance between the due day and now, and a target without a
    // due date has no reminder either.
    struct Case {
        std::optional<QString> date;
        bool due;
        ReminderChoice reminder;
    };
    // With now at 5 March: due the same day reminds at the due time, since the day before is
    // already gone; due on the 6th reminds the day before; the 4th has passed, so the task is
    // created without a date; no date at all gives the same result.
    const std::vector<Case> table{{"2025-03-05", true, ReminderChoice::atDue},
                                  {"2025-03-06", true, ReminderChoice::dayBefore},
                                  {"2025-03-04", false, ReminderChoice::none},
                                  {std::nullopt, false, ReminderChoice::none}};
    for (const Case& c : table) {
        auto m = msg("m");
        // The alert has to be set before conversation({m}) copies the message, or the copy would
        // lack it.
        m.alert = alert(MailAlert::Kind::invoiceDue, c.date);
        const TaskEditorTarget target = alertTaskTarget(conversation({m}), m, now);
        EXPECT_EQ(target.title, QStringLiteral("Pagar a fatura · Operadora"));
        EXPECT_EQ(target.due.has_value(), c.due) << c.date.value_or("none").toStdString();
        EXPECT_EQ(target.reminder, c.reminder);
        // Alert dates name a day only, so the task must not claim an hour.
        EXPECT_FALSE(target.dueHasTime);
        // Stops the test when the source is absent, because the next line dereferences it.
        ASSERT_TRUE(target.source);
        EXPECT_EQ(target.source->messageId, QStringLiteral("m"));
    }
}

TEST(MessageRules, RecipientsLines) {
    const MailAddress me{QStringLiteral("Eu Mesmo"), QStringLiteral("EU@corvella.TEST")};
    const MailAddress bia{QStringLiteral("Beatriz Lima"), QStringLiteral("bia@x.com")};
    const MailAddress nameless{QString(), QStringLiteral("caio@y.com")};
    auto one = msg("m");
    one.to = {bia};
    // A single recipient tells the reader nothing new, and the line stays hidden; the second
    // recipient, in cc, brings it up in the next case.
    EXPECT_FALSE(recipientsLine(one, conversation({one})).shown);

    auto toAndCc = msg("m");
    toAndCc.to = {bia};
    toAndCc.cc = {nameless};
    RecipientsLine line = recipientsLine(toAndCc, conversation({toAndCc}));
    EXPECT_TRUE(line.shown);
    EXPECT_EQ(line.to, QStringLiteral("para Beatriz"));
    EXPECT_EQ(line.cc, QStringLiteral("cc caio"));
    EXPECT_EQ(line.tooltip, QStringLiteral("Para: Beatriz Lima <bia@x.com>\nCc: caio@y.com"));

    auto ccOnly = msg("m");
    ccOnly.cc = {me, bia};
    line = recipientsLine(ccOnly, conversation({ccOnly}));
    // With nobody in the main field that half stays empty, with no "para" left alone.
    EXPECT_TRUE(line.to.isEmpty());
    EXPECT_EQ(line.cc, QStringLiteral("cc você, Beatriz"));
    // The tooltip has one line per recipient, each with its own label, and keeps the account's
    // name and address as the message wrote them instead of "você".
    EXPECT_EQ(line.tooltip, QStringLiteral("Cc: Eu Mesmo <EU@corvella.TEST>\nCc: Beatriz Lima <bia@x.com>"));
}

// A recipient the engine names by its address, because the name written would pass for another
// address, is shown by the whole address, beside the account's own "você".
TEST(MessageRules, RecipientsNamedByTheirAddressShowItWhole) {
    const MailAddress me{QStringLiteral("Eu"), QStringLiteral("eu@corvella.test")};
    // Here the name equals the address. An empty name would shorten to the part before the @, as
    // with caio above, but this one must stay whole, and the tooltip writes it once instead of
    // repeating it in angle brackets.
    const MailAddress faked{QStringLiteral("attacker@evil.example"), QStringLiteral("attacker@evil.example")};
    auto m = msg("m");
    m.to = {faked, me};
    Conversation c = conversation({m});
    // The list now holds the account twice, in two letter cases, and the line must still say
    // "você" just once.
    c.participants.push_back(
        {QStringLiteral("Eu"), QStringLiteral("eu@corvella.test"), ParticipantRole::to, true});
    const RecipientsLine line = recipientsLine(m, c);
    EXPECT_EQ(line.to, QStringLiteral("para attacker@evil.example, você"));
    EXPECT_EQ(line.tooltip, QStringLiteral("Para: attacker@evil.example\nPara: Eu <eu@corvella.test>"));
}

TEST(MessageRules, Unquoting) {
    // One level goes per line: a leading ">" and at most one space after it. So ">> b" becomes ">
    // b", ">>  c" keeps both spaces because a ">" follows the one removed, and ">e" needs no
    // space. " > d" stays as it is, since its mark is not the first character, and blank lines
    // survive.
    EXPECT_EQ(unquote(QStringLiteral("> a\n>> b\n>>  c\n > d\n\n>e\nf")),
              QStringLiteral("a\n> b\n>  c\n > d\n\ne\nf"));
}

TEST(MessageRules, AttachmentRows) {
    // Stands in for the real size format, so the expected details show the plain byte count, free
    // of rounding and units.
    const auto size = [](qint64 bytes) {
        return QStringLiteral("%1 B").arg(bytes);
    };
    auto stored = msg("m");
    auto outgoing = msg("o", true);
    outgoing.sendState = SendState::queued;
    struct Case {
        MailAttachment attachment;
        QString label;
        QString detail;
    };
    // The label comes from the text after the last dot, so "Relatório.final.pdf" gives PDF;
    // without a name the second half of the type is used, so image/jpeg gives JPEG. A size of 0 is
    // left out of the detail, and a file that may not be opened adds "só salvar".
    const std::vector<Case> table{
        {attachment("1", "Relatório.final.pdf", "application/pdf", 1500), "PDF", "PDF · 1500 B"},
        {attachment("1", "", "image/jpeg", 10), "JPEG", "JPEG · 10 B"},
        {attachment("1", "LEIAME", "", 10), "", " · 10 B"},
        {attachment("1", "nota.txt", "text/plain", 0), "TXT", "TXT"},
        {attachment("1", "setup.exe", "application/x-msdownload", 0, false, false), "EXE", "EXE · só salvar"},
        // The type is named as the name shows: what draws nothing after it hides no type (the
        // engine's record then says the file may not be opened).
        {attachment("1", "x.jar\u200B", "application/octet-stream", 0, false, false), "JAR",
         "JAR · só salvar"},
        {attachment("1", "x.lnk\u2060\u00AD", "", 0, false, false), "LNK", "LNK · só salvar"},
        {attachment("1", "nota.pdf\uFEFF", "application/pdf", 0), "PDF", "PDF"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(attachmentTypeLabel(c.attachment), c.label);
        EXPECT_EQ(attachmentDetail(c.attachment, stored, std::nullopt, size), c.detail);
    }
    EXPECT_EQ(attachmentName(attachment("1", "", "image/png")), QStringLiteral("Anexo sem nome"));
    const MailAttachment exe = attachment("1", "setup.exe", "x/y", 0, false, false);
    // A message still being sent drops the "só salvar" hint, in line with the actions below, where
    // its files offer neither preview nor save.
    EXPECT_EQ(attachmentDetail(exe, outgoing, std::nullopt, size), QStringLiteral("EXE"));
    // The running job is named by message id and section, "m:1". A match replaces the whole detail
    // with the progress text; "x:1" has the same section but another message, so the detail stays.
    EXPECT_EQ(attachmentDetail(exe, stored, QStringLiteral("m:1"), size), QStringLiteral("Baixando…"));
    EXPECT_EQ(attachmentDetail(exe, stored, QStringLiteral("x:1"), size), QStringLiteral("EXE · só salvar"));

    // A file that may not be opened loses only its preview; saving remains available.
    AttachmentActions actions = attachmentActions(exe, stored, std::nullopt);
    EXPECT_FALSE(actions.preview);
    EXPECT_TRUE(actions.save);
    EXPECT_TRUE(actions.enabled);
    actions =
        attachmentActions(attachment("1", "a.pdf", "application/pdf"), stored, QStringLiteral("other:2"));
    EXPECT_TRUE(actions.preview);
    EXPECT_FALSE(actions.enabled); // any file job disables every row
    actions = attachmentActions(attachment("1", "a.pdf", "application/pdf"), outgoing, std::nullopt);
    EXPECT_FALSE(actions.preview);
    EXPECT_FALSE(actions.save);
    // Has the same shape as a file's key, with a fixed word in place of the section.
    EXPECT_EQ(originalKey(stored), QStringLiteral("m:original"));
}

// A bubble with no text says where the message's content is when the rows below hold it; any text,
// folded or not, a rich card, or nothing listed leaves the bubble as it is.
TEST(MessageRules, ABubbleWithoutTextPointsToTheFilesBelow) {
    const QString one =
        QStringLiteral("Esta mensagem não tem texto para mostrar aqui. O conteúdo está no anexo abaixo.");
    const QString many =
        QStringLiteral("Esta mensagem não tem texto para mostrar aqui. O conteúdo está nos anexos abaixo.");
    // Each change works on a fresh message with an empty body, and an empty note means the bubble
    // is left alone.
    struct Case {
        const char* what;
        std::function<void(ConversationMessage&)> change;
        QString note;
    };
    // No name, a type with no special handling here and not openable: it must still count as
    // content listed below. The lambdas capture it by reference, so it has to outlive the table.
    const MailAttachment unknown = attachment("1", "", "text/x-one", 12, false, false);
    const std::vector<Case> table = {
        {"an unknown part and no text", [&](ConversationMessage& m) { m.attachments = {unknown}; }, one},
        {"two files and no text",
         [&](ConversationMessage& m) {
             m.attachments = {unknown, attachment("2", "a.pdf", "application/pdf")};
         },
         many},
        {"blank text counts as none",
         [&](ConversationMessage& m) {
             m.attachments = {unknown};
             m.body = MailText(QStringLiteral(" \n "));
         },
         one},
        {"text beside the file",
         [&](ConversationMessage& m) {
             m.attachments = {unknown};
             m.body = MailText(QStringLiteral("Segue."));
         },
         {}},
        {"only a quote",
         [&](ConversationMessage& m) {
             m.attachments = {unknown};
             m.quoted = QStringLiteral("> antes");
         },
         {}},
        {"only a signature",
         [&](ConversationMessage& m) {
             m.attachments = {unknown};
             m.signature = QStringLiteral("Ana");
         },
         {}},
        {"only inline images",
         [&](ConversationMessage& m) {
             m.attachments = {attachment("2", "logo.png", "image/png", 10, true)};
         },
         {}},
        {"no files at all", [&](ConversationMessage&) {}, {}},
        {"designed mail",
         [&](ConversationMessage& m) {
             m.attachments = {unknown};
             m.designed = true;
         },
         {}},
    };
    // The note is worked out from the card's rows and not straight from the attachments, which is
    // why inline images give none: they are never listed. The change must run before the
    // conversation and the rows are built from the message.
    for (const Case& c : table) {
        ConversationMessage m = msg("m");
        m.body = MailText(QString());
        c.change(m);
        const Conversation conv = conversation({m});
        EXPECT_EQ(contentElsewhereNote(m, cardRows(m, conv)), c.note) << c.what;
    }
}

TEST(MessageRules, VerifiedSeal) {
    auto m = msg("m");
    // Both a missing result and "failed" give no seal; only "verified" brings one.
    EXPECT_FALSE(verifiedSealHelp(m));
    m.senderAuth = QStringLiteral("failed");
    EXPECT_FALSE(verifiedSealHelp(m));
    m.senderAuth = QStringLiteral("verified");
    EXPECT_EQ(verifiedSealHelp(m),
              QStringLiteral("Remetente confirmado: o provedor validou que veio de example.com."));
    // Nothing follows the last @, so the text falls back to a general wording instead of ending in
    // an empty domain.
    m.authorAddress = QStringLiteral("@@");
    EXPECT_EQ(verifiedSealHelp(m),
              QStringLiteral("Remetente confirmado: o provedor validou que veio de quem diz."));
    m.authorAddress = QStringLiteral("a@b@c.org");
    EXPECT_EQ(verifiedSealHelp(m),
              QStringLiteral("Remetente confirmado: o provedor validou que veio de c.org."));
}

TEST(MessageRules, SendStates) {
    const QDateTime now = utc(2025, 3, 5, 12);
    // Returns a fixed text whatever the time, so the title shows that the given formatter was
    // used, not how it formats.
    const auto later = [](const QDateTime&) {
        return QStringLiteral("hoje, 12:02");
    };
    // One row is a message's send fields plus the id of the message being worked on (busy),
    // followed by what the reader sees. Since each message here is "m", a busy value of "m" means
    // this one and any other value means another.
    struct Case {
        const char* name;
        std::optional<SendState> state;
        bool held;
        std::optional<qint64> holdIn; // seconds from now
        bool checked;
        std::optional<QString> error;
        std::optional<QString> busy;
        QString title;
        QString symbol;
        QString tone;
        std::vector<std::tuple<QString, SendAction, bool>> buttons;
    };
    // A held message is announced as scheduled only when more than 60 seconds remain: 61 gives the
    // time, while 60, a past time or no time at all give "Sai em instantes". Undo stays enabled
    // even while another message is busy, unlike the other buttons. An uncertain send offers only
    // the check at first; once checked, it drops the error text and offers to send again or edit.
    const std::vector<Case> table{
        {"stored", std::nullopt, false, {}, false, {}, {}, "", "", "", {}},
        {"held 61 s",
         SendState::queued,
         true,
         61,
         false,
         {},
         {},
         "Agendado para hoje, 12:02",
         "clock",
         "",
         {{"Cancelar envio", SendAction::undo, true}}},
        {"held 60 s",
         SendState::queued,
         true,
         60,
         false,
         {},
         {},
         "Sai em instantes",
         "paperplane",
         "",
         {{"Desfazer", SendAction::undo, true}}},
        {"held, no time",
         SendState::queued,
         true,
         {},
         false,
         {},
         QStringLiteral("x"),
         "Sai em instantes",
         "paperplane",
         "",
         {{"Desfazer", SendAction::undo, true}}},
        {"held, past",
         SendState::queued,
         true,
         -5,
         false,
         {},
         {},
         "Sai em instantes",
         "paperplane",
         "",
         {{"Desfazer", SendAction::undo, true}}},
        {"queued",
         SendState::queued,
         false,
         {},
         false,
         {},
         {},
         "Na fila · envia quando a conexão voltar",
         "clock",
         "",
         {{"Cancelar", SendAction::discard, true}}},
        {"queued while busy",
         SendState::queued,
         false,
         {},
         false,
         {},
         QStringLiteral("other"),
         "Na fila · envia quando a conexão voltar",
         "clock",
         "",
         {{"Cancelar", SendAction::discard, false}}},
        {"pending", SendState::pending, false, {}, false, {}, {}, "Enviando", "", "", {}},
        {"sent", SendState::sent, false, {}, false, {}, {}, "Enviado", "checkmark", "", {}},
        {"failed",
         SendState::failed,
         false,
         {},
         false,
         QStringLiteral("recusado"),
         {},
         "Não enviado: recusado",
         "exclamationmark.triangle.fill",
         "red",
         {{"Enviar de novo", SendAction::retry, true}, {"Editar", SendAction::discard, true}}},
        {"failed, no text",
         SendState::failed,
         false,
         {},
         false,
         {},
         QStringLiteral("other"),
         "Não enviado",
         "exclamationmark.triangle.fill",
         "red",
         {{"Enviar de novo", SendAction::retry, false}, {"Editar", SendAction::discard, false}}},
        {"uncertain, checked",
         SendState::uncertain,
         false,
         {},
         true,
         QStringLiteral("x"),
         {},
         "Não encontrada em Enviados",
         "questionmark.circle",
         "orange",
         {{"Enviar de novo", SendAction::retry, true}, {"Editar", SendAction::discard, true}}},
        {"uncertain",
         SendState::uncertain,
         false,
         {},
         false,
         QStringLiteral("queda"),
         {},
         "Envio sem confirmação: queda",
         "questionmark.circle",
         "orange",
         {{"Verificar antes de repetir", SendAction::verify, true}}},
        {"uncertain, this one resolving",
         SendState::uncertain,
         false,
         {},
         false,
         {},
         QStringLiteral("m"),
         "Envio sem confirmação",
         "questionmark.circle",
         "orange",
         {{"Verificando…", SendAction::verify, false}}},
        {"uncertain, another resolving",
         SendState::uncertain,
         false,
         {},
         false,
         {},
         QStringLiteral("other"),
         "Envio sem confirmação",
         "questionmark.circle",
         "orange",
         {{"Verificar antes de repetir", SendAction::verify, false}}},
    };
    for (const Case& c : table) {
        auto m = msg("m", true);
        m.sendState = c.state;
        m.sendHeld = c.held;
        // Without a value the hold time stays unset, which is a different case from a time already
        // past.
        if (c.holdIn)
            m.sendHoldUntil = now.addSecs(*c.holdIn);
        m.sendChecked = c.checked;
        m.sendError = c.error;
        const SendStateContent content = sendStateContent(m, now, c.busy, later);
        EXPECT_EQ(content.shown, c.state.has_value()) << c.name;
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.symbol, c.symbol) << c.name;
        EXPECT_EQ(content.tone, c.tone) << c.name;
        // Only a pending send shows progress, and that row has neither symbol nor buttons.
        EXPECT_EQ(content.progress, c.state == SendState::pending) << c.name;
        // Must come before the loop, which indexes both lists by the expected count. A mismatch
        // ends the whole test, so the rows after it are not checked.
        ASSERT_EQ(content.buttons.size(), c.buttons.size()) << c.name;
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(content.buttons[i].title, std::get<0>(c.buttons[i])) << c.name;
            EXPECT_EQ(content.buttons[i].action, std::get<1>(c.buttons[i])) << c.name;
            EXPECT_EQ(content.buttons[i].enabled, std::get<2>(c.buttons[i])) << c.name;
        }
    }
}

} // namespace
