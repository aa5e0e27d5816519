// The reading view's view model on the real engine (its test variant) against Dovecot and aiosmtpd
// on loopback: a conversation seeded by APPEND is read through ConversationDetailModel, and what the
// tests check is what the servers, the Downloads folder and the workspace hold afterwards.

#include "conversation/ConversationDetailModel.h"
#include "conversation/InviteCardModel.h"
#include "conversation/MessageRules.h"
#include "tests/support/EngineSession.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QUuid>

using namespace corvella::app;
using namespace corvella::app::test;

namespace reading_end_to_end {

namespace {

const QString subject = QStringLiteral("Reforma da sala");
const QString firstId = QStringLiteral("<sala-1@cliente.example>");
const QString lastId = QStringLiteral("<sala-6@cliente.example>");

// One message of the conversation: Bruno writes to Alice with Carla in copy; Alice's own replies
// come from her address.
QByteArray mail(int n, bool fromAlice, const QString& date, const QString& contentType, const QString& body) {
    QString references;
    for (int i = 1; i < n; ++i)
        references += QStringLiteral(" <sala-%1@cliente.example>").arg(i);
    QString head =
        (fromAlice
             ? QStringLiteral("From: Alice <alice@example.org>\r\nTo: Bruno Lima <bruno@cliente.example>\r\n")
             : QStringLiteral(
                   "From: Bruno Lima <bruno@cliente.example>\r\nTo: Alice <alice@example.org>\r\n")) +
        QStringLiteral("Cc: Carla Dias <carla@cliente.example>\r\n"
                       "Subject: %1%2\r\n"
                       "Date: %3\r\n"
                       "Message-ID: <sala-%4@cliente.example>\r\n")
            .arg(n > 1 ? QStringLiteral("Re: ") : QString(), subject, date)
            .arg(n);
    if (n > 1)
        head += QStringLiteral("In-Reply-To: <sala-%1@cliente.example>\r\nReferences:%2\r\n")
                    .arg(n - 1)
                    .arg(references);
    return (head + QStringLiteral("MIME-Version: 1.0\r\nContent-Type: ") + contentType +
            QStringLiteral("\r\n\r\n") + body)
        .toUtf8();
}

// Six messages over two days: Carla in copy throughout, Alice's own replies, a text attachment, a
// quoted reply, and a last message whose HTML (a plain layout: no tables, no images) holds a link
// whose text names another site and a mailto link.
QList<QByteArray> conversationMails() {
    const QString plain = QStringLiteral("text/plain; charset=utf-8");
    return {
        mail(1, false, QStringLiteral("Mon, 03 Mar 2025 09:00:00 +0000"), plain,
             QStringLiteral("Oi Alice, podemos começar a reforma na semana que vem?\r\n")),
        mail(2, true, QStringLiteral("Mon, 03 Mar 2025 10:00:00 +0000"), plain,
             QStringLiteral("Podemos sim. Manda o orçamento?\r\n")),
        mail(3, false, QStringLiteral("Mon, 03 Mar 2025 15:00:00 +0000"),
             QStringLiteral("multipart/mixed; boundary=\"sep\""),
             QStringLiteral("--sep\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSegue o orçamento.\r\n"
                            "--sep\r\nContent-Type: text/plain; charset=utf-8; name=\"orcamento.txt\"\r\n"
                            "Content-Disposition: attachment; filename=\"orcamento.txt\"\r\n\r\n"
                            "Pintura: 1200\r\nPiso: 3400\r\n--sep--\r\n")),
        mail(4, true, QStringLiteral("Tue, 04 Mar 2025 08:00:00 +0000"), plain,
             QStringLiteral("Recebi, obrigada. O piso pode ser outro?\r\n")),
        mail(5, false, QStringLiteral("Tue, 04 Mar 2025 09:30:00 +0000"), plain,
             QStringLiteral("Pode, sim. Vejo opções hoje.\r\n\r\n"
                            "Em ter., 4 de mar. de 2025 às 08:00, Alice <alice@example.org> escreveu:\r\n"
                            "> Recebi, obrigada. O piso pode ser outro?\r\n")),
        mail(6, false, QStringLiteral("Tue, 04 Mar 2025 11:00:00 +0000"),
             QStringLiteral("text/html; charset=utf-8"),
             QStringLiteral("<html><body><p>Pague o sinal em "
                            "<a href=\"https://cobranca.example/sinal\">www.banco.com.br</a> ou escreva para "
                            "<a href=\"mailto:carla@cliente.example\">Carla</a>.</p></body></html>\r\n")),
    };
}

struct Reading {
    MailPeers peers;
    EngineSession session;
    QString failure;
    std::optional<Conversation> conversation;
    std::unique_ptr<ConversationDetailModel> detail;

    // The peers with the conversation in alice's inbox, the account connected and its six messages
    // synced, and a detail on it in an inactive window.
    Reading() {
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
        for (const QByteArray& m : conversationMails())
            if (!peers.append(QStringLiteral("INBOX"), m, {QStringLiteral("dated")})) {
                failure = peers.error();
                return;
            }
        // Qt finds the Downloads folder in the user's folders file: a temporary one here.
        const QString config = session.dir.path() + QStringLiteral("/config");
        QDir().mkpath(config);
        QDir().mkpath(downloads());
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (!dirs.open(QIODevice::WriteOnly) ||
            dirs.write(QStringLiteral("XDG_DOWNLOAD_DIR=\"%1\"\n").arg(downloads()).toUtf8()) < 0) {
            failure = QStringLiteral("the user's folders file could not be written");
            return;
        }
        dirs.close();
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        failure = session.connect(peers);
        if (!failure.isEmpty())
            return;
        if (!QTest::qWaitFor(
                [&] {
                    conversation = session.bySubject(subject);
                    if (!conversation)
                        conversation = session.bySubject(QStringLiteral("Re: ") + subject);
                    return conversation && conversation->messages.size() == 6;
                },
                30000)) {
            failure = QStringLiteral("the six messages did not arrive as one conversation");
            return;
        }
        detail = std::make_unique<ConversationDetailModel>();
        detail->setWindowActive(false);
        detail->setAppModel(session.model.get());
        detail->setConversationId(conversation->id);
    }

    AppModel& model() { return *session.model; }
    QString downloads() const { return session.dir.path() + QStringLiteral("/downloads"); }
    QStringList blockedOnEngine() {
        bool loaded = false;
        model().loadBlockedSenders([&] { loaded = true; });
        static_cast<void>(QTest::qWaitFor([&] { return loaded; }, 10000));
        return model().blockedSenders();
    }
    QVariantMap card(int index) const { return detail->messages().at(index).toMap(); }
    QString messageIdOf(int index) const { return card(index)[QStringLiteral("id")].toString(); }
    QString noticeText() const { return detail->notice()[QStringLiteral("text")].toString(); }
};

// Bruno invites Alice to a meeting a month from today: a plain text and its calendar part.
QByteArray invitationMail() {
    const QString day = QDate::currentDate().addDays(30).toString(QStringLiteral("yyyyMMdd"));
    const QString calendar =
        QStringLiteral(
            "BEGIN:VCALENDAR\r\nPRODID:-//Cliente//Agenda//PT\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n"
            "BEGIN:VEVENT\r\nUID:vistoria-1@cliente.example\r\nSEQUENCE:0\r\nDTSTAMP:20250301T120000Z\r\n"
            "DTSTART:%1T140000Z\r\nDTEND:%1T150000Z\r\nSUMMARY:Vistoria da obra\r\n"
            "LOCATION:Rua das Flores 10\r\n"
            "ORGANIZER;CN=Bruno Lima:mailto:bruno@cliente.example\r\n"
            "ATTENDEE;CN=Alice;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.org\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n")
            .arg(day);
    return (QStringLiteral("From: Bruno Lima <bruno@cliente.example>\r\nTo: Alice <alice@example.org>\r\n"
                           "Subject: Convite: Vistoria da obra\r\nDate: Wed, 05 Mar 2025 09:00:00 +0000\r\n"
                           "Message-ID: <vistoria-1@cliente.example>\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/alternative; boundary=\"cal\"\r\n\r\n"
                           "--cal\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                           "Vamos ver a obra juntos?\r\n"
                           "--cal\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n") +
            calendar + QStringLiteral("--cal--\r\n"))
        .toUtf8();
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace

class ReadingEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    // The seeded conversation reads whole; opening it in an inactive window changes nothing on the
    // server, and once the window is active the messages are \Seen there.
    void openingMarksTheConversationRead() {
        Reading r;
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        QVERIFY(r.detail->found());
        const QVariantList cards = r.detail->messages();
        QCOMPARE(cards.size(), 6);
        int dividers = 0, own = 0, withAttachment = 0, withQuote = 0;
        for (const QVariant& v : cards) {
            const QVariantMap c = v.toMap();
            dividers += c[QStringLiteral("divider")].toBool();
            own += c[QStringLiteral("own")].toBool();
            withAttachment += !c[QStringLiteral("attachments")].toList().isEmpty();
            withQuote += !c[QStringLiteral("quoted")].toString().isEmpty();
        }
        QCOMPARE(dividers, 2);
        QCOMPARE(own, 2);
        QCOMPARE(withAttachment, 1);
        QCOMPARE(withQuote, 1);
        QVERIFY(r.card(0)[QStringLiteral("recipients")].toBool());
        QVERIFY(r.card(0)[QStringLiteral("recipientsCc")].toString().contains(QStringLiteral("Carla")));
        QCOMPARE(r.detail->latestMessageId(), r.messageIdOf(5));

        r.detail->runOpeningWork();
        QTest::qWait(3000);
        QVERIFY(!r.peers.flagsOf(lastId, QStringLiteral("INBOX")).contains(QStringLiteral("\\Seen")));

        r.detail->setWindowActive(true);
        r.detail->runOpeningWork();
        QVERIFY(MailPeers::serverShows([&] {
            return r.peers.flagsOf(lastId, QStringLiteral("INBOX")).contains(QStringLiteral("\\Seen"));
        }));
        QVERIFY(r.peers.flagsOf(firstId, QStringLiteral("INBOX")).contains(QStringLiteral("\\Seen")));
    }

    // The attachment saved lands in Downloads and the notice names it; the original's bytes are
    // the message as the server holds it.
    void savingTheAttachmentAndTheOriginal() {
        Reading r;
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        const QString downloads = r.downloads();
        int withFile = -1;
        for (int i = 0; i < 6; ++i)
            if (!r.card(i)[QStringLiteral("attachments")].toList().isEmpty())
                withFile = i;
        QVERIFY(withFile >= 0);
        const QVariantMap attachment =
            r.card(withFile)[QStringLiteral("attachments")].toList().front().toMap();
        QCOMPARE(attachment[QStringLiteral("name")].toString(), QString("orcamento.txt"));

        r.detail->openAttachment(r.messageIdOf(withFile), attachment[QStringLiteral("section")].toString(),
                                 true);
        QTRY_VERIFY_WITH_TIMEOUT(r.detail->notice()[QStringLiteral("shown")].toBool(), 30000);
        QVERIFY2(!r.detail->notice()[QStringLiteral("isError")].toBool(), qPrintable(r.noticeText()));
        QCOMPARE(r.noticeText(), QString("orcamento.txt foi salvo em Downloads."));
        QFile saved(downloads + QStringLiteral("/orcamento.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The line break before the boundary belongs to the boundary.
        QCOMPARE(saved.readAll(), QByteArray("Pintura: 1200\r\nPiso: 3400"));
        QTRY_VERIFY(r.detail->messages().at(withFile).toMap()[QStringLiteral("saveEnabled")].toBool());

        r.detail->closeNotice();
        r.detail->saveOriginal(r.messageIdOf(0));
        QTRY_VERIFY_WITH_TIMEOUT(r.detail->notice()[QStringLiteral("shown")].toBool(), 30000);
        QVERIFY2(!r.detail->notice()[QStringLiteral("isError")].toBool(), qPrintable(r.noticeText()));
        const QString suffix = QStringLiteral(" foi salvo em Downloads.");
        QVERIFY(r.noticeText().endsWith(suffix));
        const QString name = r.noticeText().chopped(suffix.size());
        QFile original(downloads + QLatin1Char('/') + name);
        QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(original.readAll(), conversationMails().front());
    }

    // Blocking from the detail blocks the sender and moves the conversation to the trash with one
    // undo: taken back within the move's delay, the server keeps it in the inbox and the sender is
    // unblocked; left to go, it lands in the server's Trash, and a late undo still unblocks.
    void blockingAndItsUndo() {
        Reading r;
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        const QString counterpart = QStringLiteral("bruno@cliente.example");
        r.detail->blockSender();
        QTRY_VERIFY_WITH_TIMEOUT(r.model().undo().has_value(), 20000);
        QCOMPARE(r.model().undo()->text, counterpart + " bloqueado. O que chegar dele vai para a Lixeira.");
        QCOMPARE(r.model().blockedSenders(), QStringList{counterpart});
        r.model().undo()->run();
        QTRY_VERIFY_WITH_TIMEOUT(r.model().blockedSenders().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto c = r.session.bySubject(r.conversation->subject);
                return c && !c->hidden && c->location().kind == ConversationLocation::Kind::inbox;
            }(),
            20000);
        QTest::qWait(5000); // past the worker's 3 s delay
        QCOMPARE(r.peers.foldersOf(lastId), QStringList{"INBOX"});
        QCOMPARE(r.peers.foldersOf(firstId), QStringList{"INBOX"});
        QVERIFY(r.blockedOnEngine().isEmpty());

        r.detail->blockSender();
        QTRY_VERIFY_WITH_TIMEOUT(r.model().undo().has_value(), 20000);
        const auto late = r.model().undo()->run;
        QVERIFY(MailPeers::serverShows([&] { return r.peers.foldersOf(lastId) == QStringList{"Trash"}; }));
        QVERIFY(MailPeers::serverShows([&] { return r.peers.foldersOf(firstId) == QStringList{"Trash"}; }));
        QCOMPARE(r.blockedOnEngine(), QStringList{counterpart});
        late();
        QTRY_VERIFY_WITH_TIMEOUT(r.model().blockedSenders().isEmpty(), 20000);
        QVERIFY(r.blockedOnEngine().isEmpty());
        QCOMPARE(r.peers.foldersOf(lastId), QStringList{"Trash"});
    }

    // A reply held by the send delay shows as leaving soon with its undo; undone it goes from the
    // conversation, and sent again it reads "Enviado" once aiosmtpd holds it.
    void aReplysSendStateAndUndo() {
        Reading r;
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        bool set = false;
        r.model().setSendDelay(20, [&] { set = true; });
        QTRY_VERIFY_WITH_TIMEOUT(set, 20000);

        const auto sendReply = [&](const QString& body) {
            ReplyRequest reply;
            reply.operationId = newId();
            reply.accountId = r.conversation->accountId;
            reply.threadId = r.conversation->threadId;
            reply.replyToMessageId = r.conversation->messages.back().id;
            reply.to = {QStringLiteral("bruno@cliente.example")};
            reply.subject = QStringLiteral("Re: ") + subject;
            reply.body = body;
            std::optional<std::expected<void, OperationFailure>> replied;
            r.model().send(reply, [&](auto result) { replied = result; });
            return QTest::qWaitFor([&] { return replied.has_value(); }, 20000) && *replied;
        };
        const auto outgoing = [&] {
            for (const QVariant& v : r.detail->messages()) {
                const QVariantMap state = v.toMap()[QStringLiteral("sendState")].toMap();
                if (state[QStringLiteral("shown")].toBool())
                    return std::make_pair(v.toMap()[QStringLiteral("id")].toString(), state);
            }
            return std::make_pair(QString(), QVariantMap());
        };

        QVERIFY(sendReply(QStringLiteral("Fechado, pode começar.")));
        QTRY_VERIFY_WITH_TIMEOUT(!outgoing().first.isEmpty(), 20000);
        auto [id, state] = outgoing();
        QCOMPARE(state[QStringLiteral("title")].toString(), QString("Sai em instantes"));
        const QVariantList buttons = state[QStringLiteral("buttons")].toList();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.front().toMap()[QStringLiteral("title")].toString(), QString("Desfazer"));
        QCOMPARE(r.detail->outgoingMessageId(), id);

        r.detail->sendAction(id, buttons.front().toMap()[QStringLiteral("action")].toInt());
        QTRY_VERIFY_WITH_TIMEOUT(outgoing().first.isEmpty(), 20000);
        QCOMPARE(r.detail->messages().size(), 6);

        // Every state the outgoing copy passes through, as the detail shows it: once Sent is
        // synced the copy gives way to the stored message, so "Enviado" may show only briefly.
        QStringList seen;
        QObject::connect(r.detail.get(), &ConversationDetailModel::changed, r.detail.get(), [&] {
            const QString title = outgoing().second[QStringLiteral("title")].toString();
            if (!title.isEmpty() && (seen.isEmpty() || seen.last() != title))
                seen << title;
        });
        set = false;
        r.model().setSendDelay(0, [&] { set = true; });
        QTRY_VERIFY_WITH_TIMEOUT(set, 20000);
        QVERIFY(sendReply(QStringLiteral("Fechado, pode começar na segunda.")));
        QVERIFY(MailPeers::serverShows([&] { return r.peers.captured().size() == 1; }));
        QVERIFY(r.peers.captured().front().contains("pode come"));
        QVERIFY2(QTest::qWaitFor([&] { return seen.contains(QStringLiteral("Enviado")); }, 30000),
                 qPrintable(seen.join(QStringLiteral(", "))));
    }

    // An invitation from the server shows its card on its message; "Aceitar" sends the organiser an
    // iCalendar REPLY through the SMTP server, and the card then says the user is going.
    void anInvitationIsAnsweredByMail() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("INBOX"), invitationMail(), {QStringLiteral("dated")}),
                 qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto conversation = session.waitForSubject(QStringLiteral("Convite: Vistoria da obra"));
        QVERIFY(conversation && conversation->messages.size() == 1);

        ConversationDetailModel detail;
        detail.setAppModel(session.model.get());
        detail.setConversationId(conversation->id);
        const QVariantMap card = detail.messages().front().toMap();
        QVERIFY(card[QStringLiteral("invite")].toBool());

        InviteCardModel invite;
        invite.setAppModelObject(session.model.get());
        invite.setConversationId(conversation->id);
        invite.setMessageId(card[QStringLiteral("id")].toString());
        QVERIFY(invite.present());
        QCOMPARE(invite.title(), QString("Vistoria da obra"));
        QVERIFY(invite.showsAnswers());
        QCOMPARE(invite.answerTitle(), QString("Vai participar?"));

        invite.answer(QStringLiteral("accept"));
        QVERIFY(MailPeers::serverShows([&] { return peers.captured().size() == 1; }));
        const QByteArray sent = peers.captured().front();
        QVERIFY2(sent.contains("METHOD:REPLY"), sent.constData());
        QVERIFY(sent.contains("UID:vistoria-1@cliente.example"));
        QVERIFY(sent.contains("PARTSTAT=ACCEPTED"));
        QVERIFY(sent.contains("mailto:alice@example.org"));
        QCOMPARE(peers.capturedEnvelopes().front()[QStringLiteral("to")].toArray().first().toString(),
                 QString("bruno@cliente.example"));
        QTRY_COMPARE_WITH_TIMEOUT(invite.answerTitle(), QString("Você vai."), 30000);
        QCOMPARE(invite.savedAnswerText(), QString("accept"));
        QVERIFY(!invite.busy());
    }

    // A link whose text names another site is held with its warning and opens only when confirmed;
    // a mailto link opens at once.
    void linksPassTheGate() {
        Reading r;
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        auto& workspace = EngineHostLayers::get().workspace;
        const QString last = r.messageIdOf(5);
        QVERIFY(!r.card(5)[QStringLiteral("designed")].toBool());
        const QString html = r.detail->messageHtml(last, QStringLiteral("#2261bd"));
        QVERIFY2(html.contains(QStringLiteral("href=\"https://cobranca.example/sinal\"")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("www.banco.com.br")));

        const qsizetype before = workspace.requests().size();
        r.detail->openLink(last, QStringLiteral("https://cobranca.example/sinal"));
        QVERIFY(r.detail->gate()->hasPrompt());
        QCOMPARE(r.detail->gate()->promptTitle(), QString("Este link pode não levar aonde diz"));
        QVERIFY(r.detail->gate()->promptMessage().contains(QStringLiteral("cobranca.example")));
        QCOMPARE(workspace.requests().size(), before);
        r.detail->confirmLink();
        QVERIFY(!r.detail->gate()->hasPrompt());
        QCOMPARE(workspace.requests().mid(before), QStringList{"url https://cobranca.example/sinal"});

        r.detail->openLink(last, QStringLiteral("mailto:carla@cliente.example"));
        QVERIFY(!r.detail->gate()->hasPrompt());
        QCOMPARE(workspace.requests().mid(before + 1), QStringList{"url mailto:carla@cliente.example"});
    }
};

} // namespace reading_end_to_end

int runReadingEndToEndTests(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    reading_end_to_end::ReadingEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReadingEndToEndTest.moc"
