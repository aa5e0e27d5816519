// Tasks through the real engine (its test variant) with an account on Dovecot and aiosmtpd on
// loopback: a task made from a mail is stored and listed again by a new engine on the same data; a
// check stays done however a poll's answer falls beside it; an automatic mail is sent by the
// engine's routine once its clock passes the due time, captured by the SMTP server with its month
// filled in, and its run reads as sent; an answer with a PDF is forwarded at once, or prepared
// for review and discarded.

#include "model/EngineDates.h"
#include "model/TaskTexts.h"
#include "tasks/TaskDetailModel.h"
#include "tasks/TaskEditorState.h"
#include "tests/support/EngineSession.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLocale>
#include <QTimeZone>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

const MailTask* taskTitled(const TaskStore& store, const QString& title) {
    for (const auto& t : store.tasks())
        if (t.title == title)
            return &t;
    return nullptr;
}

// One "task_list" sent and answered; whether its answer replaced the list.
bool listAgain(TaskStore& store) {
    auto answered = std::make_shared<std::optional<bool>>();
    store.send(QStringLiteral("task_list"), {}, [answered](bool ok) { *answered = ok; });
    return QTest::qWaitFor([&] { return answered->has_value(); }, 20000) && **answered;
}

// Waits until `check` holds, asking the engine for the list a few times a second meanwhile (the
// store's own poller waits 30 s between two lists).
template <typename Check> bool listShows(TaskStore& store, Check check, int ms = 30000) {
    return MailPeers::serverShows(
        [&] {
            listAgain(store);
            return check();
        },
        ms);
}

// The subjects of a folder on the server.
QStringList subjectsIn(MailPeers& peers, const QString& folder) {
    QStringList out;
    for (const auto& m : peers.mailbox().value(folder).toArray())
        out << m.toObject().value(QStringLiteral("subject")).toString();
    return out;
}

// Saves what the editor holds and waits for it to close; empty text, or what went wrong.
QString saveAndWait(TaskEditorState& editor) {
    if (!editor.draft() || !editor.draft()->canSave())
        return QStringLiteral("the draft cannot be saved");
    editor.save();
    if (!QTest::qWaitFor([&] { return !editor.saving(); }, 20000))
        return QStringLiteral("the save did not end");
    return editor.failed() ? QStringLiteral("the engine refused the save") : QString();
}

// A new model started on the same data folder. The closed engine's threads may hold the folder
// for a moment after its model is gone: the start is tried again while the folder is busy.
QString restart(EngineSession& session, const MailPeers& peers) {
    QElapsedTimer waited;
    waited.start();
    while (true) {
        session.reopen();
        const QString failed = session.start(peers.caFile());
        if (failed.isEmpty())
            return failed;
        if (session.model->problemKind() != u"busy")
            return failed + u' ' + session.model->problemKind() + u' ' + session.model->problemText();
        if (waited.elapsed() > 30000)
            return failed + QStringLiteral(" (the data folder stayed busy)");
        QTest::qWait(200);
    }
}

// The Message-ID of a raw mail, angle brackets included; empty when it has none.
QByteArray messageIdOf(const QByteArray& mail) {
    for (const QByteArray& line : mail.left(mail.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith("message-id:"))
            return line.mid(11).trimmed();
    return {};
}

// The header value of a raw mail's first line with that name (unfolded), empty when absent.
QByteArray headerOf(const QByteArray& mail, const QByteArray& name) {
    for (const QByteArray& line : mail.left(mail.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// A small PDF, its bytes compared after the forward.
const QByteArray& pdfBytes() {
    static const QByteArray bytes("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj <</Type /Catalog>> endobj\n"
                                  "trailer <</Root 1 0 R>>\n%%EOF\n");
    return bytes;
}

// An answer from `from` to the mail with `inReplyTo`, carrying the PDF.
QByteArray answerWithPdf(const QString& from, const QByteArray& inReplyTo, const QString& subject,
                         const QString& messageId) {
    return QStringLiteral("From: %1\r\nTo: Alice <alice@example.org>\r\nSubject: Re: %2\r\n"
                          "Date: %3\r\nMessage-ID: %4\r\n")
               .arg(from, subject,
                    QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000")),
                    messageId)
               .toUtf8() +
           "In-Reply-To: " + inReplyTo + "\r\nReferences: " + inReplyTo +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nSegue o documento.\r\n--b\r\n"
           "Content-Type: application/pdf; name=documento.pdf\r\n"
           "Content-Disposition: attachment; filename=documento.pdf\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           pdfBytes().toBase64() + "\r\n--b--\r\n";
}

// Whether a raw mail carries these bytes as a base64 part: its text is searched with the line breaks
// removed, as the encoding starts at the part's first byte wherever the lines break.
bool carriesBytes(const QByteArray& mail, const QByteArray& bytes) {
    QByteArray flat = mail;
    flat.replace("\r\n", "");
    flat.replace("\n", "");
    return flat.contains(bytes.toBase64());
}

// A task due at `due` whose mail goes to `to` by itself; an answer with a PDF is forwarded to the
// accountant, at once or left for review.
QString saveRoutine(EngineSession& session, const QString& title, const QString& to, const QDateTime& due,
                    bool forwardAtOnce) {
    TaskEditorState editor;
    editor.setAppModelObject(session.model.get());
    TaskEditorTarget target;
    target.id = QUuid::createUuid();
    target.title = title;
    editor.openOn(target);
    editor.setHasDue(true);
    editor.setHasTime(true);
    editor.setDue(due);
    editor.setAutomatic(true);
    if (!editor.draft()->action())
        return QStringLiteral("no action");
    editor.setActionField(QStringLiteral("to"), QVariantList{to});
    editor.setActionField(QStringLiteral("subject"), title + QStringLiteral(" de {mês anterior}"));
    editor.setActionField(QStringLiteral("body"), QStringLiteral("Segue."));
    editor.setReplyMode(2);                               // "Encaminhar a resposta"
    editor.setReplyField(QStringLiteral("condition"), 2); // "Uma resposta com PDF"
    editor.setReplyField(QStringLiteral("to"), QVariantList{QStringLiteral("contador@escritorio.example")});
    editor.setReplyField(QStringLiteral("autoSend"), forwardAtOnce);
    return saveAndWait(editor);
}

} // namespace

class TaskEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aTaskFromAMailIsListedAfterReopening() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              MailPeers::message(QStringLiteral("<e2e-contrato@cliente.example>"),
                                                 QStringLiteral("Contrato da reforma"),
                                                 QStringLiteral("Pode revisar o contrato até sexta?")),
                              {QStringLiteral("dated")}),
                 qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto conversation = session.waitForSubject(QStringLiteral("Contrato da reforma"));
        QVERIFY(conversation);

        TaskEditorState editor;
        editor.setAppModelObject(session.model.get());
        editor.openOn(TaskEditorTarget::fromConversation(*conversation));
        QVERIFY(editor.isOpen());
        QCOMPARE(editor.draft()->title(), QString("Contrato da reforma"));
        editor.setHasDue(true);
        const QString saved = saveAndWait(editor);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QVERIFY(!editor.isOpen());
        const MailTask* made = taskTitled(session.model->tasks(), QStringLiteral("Contrato da reforma"));
        QVERIFY(made);
        QVERIFY(made->source);
        const QString id = made->id;
        const QString threadId = made->source->threadId;
        QCOMPARE(made->source->accountId, std::optional<QString>(session.accountId()));

        // A new engine on the same data lists it with its source.
        const QString restarted = restart(session, peers);
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        QVERIFY(QTest::qWaitFor([&] { return session.model->tasks().task(id) != nullptr; }, 20000));
        const MailTask* listed = session.model->tasks().task(id);
        QCOMPARE(listed->title, QString("Contrato da reforma"));
        QCOMPARE(listed->state, TaskState::open);
        QVERIFY(listed->source);
        QCOMPARE(listed->source->threadId, threadId);
        QVERIFY(listed->dueDate);

        // A check between two polls stays done, whichever answer arrives last.
        TaskStore& store = session.model->tasks();
        store.reload();
        store.complete(*listed);
        store.reload();
        QVERIFY(QTest::qWaitFor([&] { return store.task(id) && store.task(id)->state == TaskState::done; },
                                20000));
        QVERIFY(listAgain(store));
        QCOMPARE(store.task(id)->state, TaskState::done);
        QVERIFY(!store.failed());
    }

    void anAutomaticMailIsSentWhenItsTimeComes() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // Due tomorrow at 09:00 here, with a mail to Bruno whose subject names the month before.
        const QDateTime due(QDate::currentDate().addDays(1), QTime(9, 0));
        TaskEditorState editor;
        editor.setAppModelObject(session.model.get());
        TaskEditorTarget target;
        target.id = QUuid::createUuid();
        target.title = QStringLiteral("Enviar relatório");
        editor.openOn(target);
        editor.setHasDue(true);
        editor.setHasTime(true);
        editor.setDue(due);
        editor.setAutomatic(true);
        QVERIFY(editor.draft()->action());
        editor.setActionField(QStringLiteral("to"), QVariantList{QStringLiteral("bruno@cliente.example")});
        editor.setActionField(QStringLiteral("subject"), QStringLiteral("Relatório de {mês anterior}"));
        editor.setActionField(QStringLiteral("body"), QStringLiteral("Segue o relatório."));
        const QString saved = saveAndWait(editor);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        const MailTask* made = taskTitled(session.model->tasks(), QStringLiteral("Enviar relatório"));
        QVERIFY(made);
        QVERIFY(made->actionAt);
        QCOMPARE(parseEngineDate(*made->actionAt), due.toUTC());
        const QString id = made->id;
        QCOMPARE(peers.captured().size(), 0);

        // The engine's clock a few minutes past the due time, and its routine waking often; a new
        // engine on the data starts its routine with both.
        const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(due.toUTC()) + 120;
        QVERIFY(session.call(QStringLiteral("engine_probe_clock"), {{"aheadSeconds", ahead}}));
        QVERIFY(session.call(QStringLiteral("engine_probe_routine_cycle"), {{"milliseconds", 200}}));
        const QString restarted = restart(session, peers);
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));

        const QDate month = due.date().addMonths(-1);
        const QString subject = QStringLiteral("Relatório de %1 de %2")
                                    .arg(QLocale(QLocale::Portuguese, QLocale::Brazil)
                                             .standaloneMonthName(month.month())
                                             .toLower())
                                    .arg(month.year());
        QVERIFY(MailPeers::serverShows([&] { return peers.captured().size() == 1; }));
        const QByteArray mail = peers.captured().front();
        QVERIFY(mail.contains("bruno@cliente.example"));
        QVERIFY(MailPeers::serverShows(
            [&] { return subjectsIn(peers, QStringLiteral("Sent")).contains(subject); }));

        // The run is settled as sent in a later cycle; its row reads the day, then the word.
        TaskStore& store = session.model->tasks();
        QVERIFY(listShows(store, [&] {
            const MailTask* t = store.task(id);
            return t && !t->runs.empty() && t->runs.front().state == u"sent";
        }));
        const MailTask* sent = store.task(id);
        QCOMPARE(sent->runs.size(), size_t(1));
        QCOMPARE(sent->runs.front().dueDate, due.date().toString(Qt::ISODate));
        QCOMPARE(taskRunText(sent->runs.front(), QDateTime::currentDateTime()), QString("Amanhã: enviado"));
        // Nothing more leaves: the occurrence has its run.
        QVERIFY(listAgain(store));
        QCOMPARE(peers.captured().size(), 1);
    }

    // Two routines due tomorrow at 09:00 forward an answer that carries a PDF: the first at once (the
    // accountant gets the same PDF bytes; the run reads that the answer came and the mail went by
    // itself; the history says the answer came), the second for review ("Revisar e enviar: …" with
    // its prepared mail, which "Descartar" closes, the card going with it).
    void aPdfAnswerIsForwardedOrLeftForReview() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const QDateTime due(QDate::currentDate().addDays(1), QTime(9, 0));
        QString saved = saveRoutine(session, QStringLiteral("Enviar relatório"),
                                    QStringLiteral("bruno@cliente.example"), due, true);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        saved = saveRoutine(session, QStringLiteral("Cobrar nota"), QStringLiteral("carla@cliente.example"),
                            due, false);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        const MailTask* report = taskTitled(session.model->tasks(), QStringLiteral("Enviar relatório"));
        const MailTask* invoice = taskTitled(session.model->tasks(), QStringLiteral("Cobrar nota"));
        QVERIFY(report && invoice);
        QVERIFY(report->action && report->action->onReply);
        QCOMPARE(report->action->onReply->mode, OnReply::Mode::forward);
        QVERIFY(report->action->onReply->onlyWithPdf);
        QVERIFY(report->action->onReply->autoSend);
        QVERIFY(!invoice->action->onReply->autoSend);
        const QString reportId = report->id;

        const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(due.toUTC()) + 120;
        QVERIFY(session.call(QStringLiteral("engine_probe_clock"), {{"aheadSeconds", ahead}}));
        QVERIFY(session.call(QStringLiteral("engine_probe_routine_cycle"), {{"milliseconds", 200}}));
        const QString restarted = restart(session, peers);
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        QVERIFY(MailPeers::serverShows([&] { return peers.captured().size() == 2; }));

        // Each sent mail answered with a PDF.
        QByteArray toReport, toInvoice;
        for (const QByteArray& mail : peers.captured())
            (headerOf(mail, "To").contains("bruno@") ? toReport : toInvoice) = messageIdOf(mail);
        QVERIFY(!toReport.isEmpty() && !toInvoice.isEmpty());
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              answerWithPdf(QStringLiteral("Bruno Lima <bruno@cliente.example>"), toReport,
                                            QStringLiteral("Enviar relatório"),
                                            QStringLiteral("<resposta-relatorio@cliente.example>"))),
                 qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              answerWithPdf(QStringLiteral("Carla <carla@cliente.example>"), toInvoice,
                                            QStringLiteral("Cobrar nota"),
                                            QStringLiteral("<resposta-nota@cliente.example>"))),
                 qPrintable(peers.error()));

        // The first answer is forwarded with the same PDF.
        QVERIFY(MailPeers::serverShows([&] { return peers.captured().size() == 3; }, 60000));
        const QByteArray forward = peers.captured().back();
        QCOMPARE(peers.capturedEnvelopes().back().value(QStringLiteral("to")).toArray().first().toString(),
                 QString("contador@escritorio.example"));
        QVERIFY(forward.contains("documento.pdf"));
        QVERIFY2(carriesBytes(forward, pdfBytes()), forward.constData());

        TaskStore& store = session.model->tasks();
        QVERIFY(listShows(store, [&] {
            const MailTask* t = store.task(reportId);
            return t && !t->runs.empty() && t->runs.front().replyState == QStringLiteral("sent") &&
                   t->runs.front().forwardState.value_or(QStringLiteral("sent")) == u"sent";
        }));
        TaskDetailModel detail;
        detail.setAppModelObject(session.model.get());
        detail.setTaskId(reportId);
        const QVariantMap runRow =
            detail.view().value("action").toMap().value("runs").toList().value(0).toMap();
        QCOMPARE(runRow.value("replyText").toString(),
                 QString("Resposta chegou · e-mail enviado automaticamente"));
        QStringList history;
        for (const QVariant& e : detail.view().value("history").toList())
            history << e.toMap().value("text").toString();
        QVERIFY2(history.contains(QStringLiteral("Resposta ao envio de Amanhã chegou")),
                 qPrintable(history.join(u'|')));

        // The second waits for review in a task of its own, with its prepared mail.
        const auto reviewTask = [&]() -> const MailTask* {
            for (const MailTask& t : store.tasks())
                if (t.title.startsWith(QStringLiteral("Revisar e enviar: ")) && t.state == TaskState::open)
                    return &t;
            return nullptr;
        };
        QVERIFY(listShows(
            store, [&] { return reviewTask() && reviewTask()->preparedId; }, 60000));
        QCOMPARE(peers.captured().size(), 3); // nothing left for the second answer
        const QString reviewId = reviewTask()->id;
        TaskDetailModel review;
        review.setAppModelObject(session.model.get());
        review.setTaskId(reviewId);
        QVERIFY(review.view().value("showsPrepared").toBool());
        review.discardPrepared();
        QVERIFY(QTest::qWaitFor([&] { return !review.view().value("showsPrepared").toBool(); }, 20000));
        QVERIFY(listAgain(store));
        QVERIFY(store.task(reviewId));
        QCOMPARE(store.task(reviewId)->state, TaskState::canceled);
        QCOMPARE(peers.captured().size(), 3);
    }
};

int main(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    qputenv("TZ", "America/Sao_Paulo");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QGuiApplication app(argc, argv);
    TaskEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TaskEndToEndTest.moc"
