// Tasks through the real engine (its test variant) with an account on Dovecot and aiosmtpd on
// loopback: a task made from a mail is stored and listed again by a new engine on the same data; a
// check stays done however a poll's answer falls beside it; an automatic mail is sent by the
// engine's routine once its clock passes the due time, captured by the SMTP server with its month
// filled in, and its run reads as sent.

#include "model/EngineDates.h"
#include "model/TaskTexts.h"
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
