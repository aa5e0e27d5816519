// Tasks through the real engine (its test variant) with an account on Dovecot and aiosmtpd on
// loopback: a task made from a mail is stored and listed again by a new engine on the same data; a
// check stays done however a poll's answer falls beside it; an automatic mail is sent by the
// engine's routine once its clock passes the due time, captured by the SMTP server with its month
// filled in, and its run reads as sent; a routine made in the editor sheet with the keyboard and the
// mouse forwards an answer with a PDF at once, and another prepares it for review, then discarded.

#include "components/Appearance.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"
#include "shell/ModelTypes.h"
#include "tasks/TaskDetailModel.h"
#include "tasks/TaskEditorState.h"
#include "tests/support/EngineSession.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

using namespace corvella::app;
using namespace corvella::app::test;

namespace task_end_to_end {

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

// ---- the task editor worked with the keyboard and the mouse ----

// The visible item of this objectName, popups included (they live on the window's overlay).
QQuickItem* shown(QQuickWindow* w, const QString& name) {
    QList<QQuickItem*> queue{w->contentItem()->parentItem() ? w->contentItem()->parentItem()
                                                            : w->contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        queue << item->childItems();
    }
    return nullptr;
}

// Scrolls the editor's form until the item is in sight, as a person would before clicking it.
void bringIntoView(QQuickWindow* w, QQuickItem* item) {
    QQuickItem* scroll = shown(w, QStringLiteral("editorScroll"));
    auto* flickable = scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!flickable || !item)
        return;
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const QPointF top = item->mapToItem(content ? content : flickable, QPointF(0, 0));
    const qreal inView = top.y() - flickable->property("contentY").toReal();
    if (inView < 20 || inView + item->height() > flickable->height() - 20) {
        const qreal most =
            std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
        flickable->setProperty("contentY", std::clamp<qreal>(top.y() - 60, 0, most));
    }
    QTest::qWait(50);
}

bool clickOn(QQuickWindow* w, const QString& name, QPointF at = QPointF(-1, -1)) {
    QQuickItem* item = shown(w, name);
    if (!item)
        return false;
    bringIntoView(w, item);
    const QPointF point = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
    QTest::mouseClick(w, Qt::LeftButton, {}, item->mapToScene(point).toPoint());
    QTest::qWait(50);
    return true;
}

// Clicks a field and types into it.
bool typeInto(QQuickWindow* w, const QString& name, const QString& text) {
    if (!clickOn(w, name, QPointF(30, 12)))
        return false;
    // QTest names a key by ASCII only: an accented letter is sent as its key with its text.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
    QTest::qWait(50);
    return true;
}

// The visible entry of an open combo box's list showing exactly this text.
QQuickItem* entryOf(QQuickItem* combo, const QString& text) {
    QObject* popup = combo ? combo->property("popup").value<QObject*>() : nullptr;
    auto* list = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    QList<QQuickItem*> queue{list};
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (!item || !item->isVisible())
            continue;
        if (item->property("text").toString() == text)
            return item;
        queue << item->childItems();
    }
    return nullptr;
}

// Opens a combo box with a click and clicks the entry with this text in its list. A section that has
// just appeared may still be laying out: the click is tried again until the list is open.
bool choose(QQuickWindow* w, const QString& name, const QString& entry) {
    const auto listOpen = [&] {
        QQuickItem* combo = shown(w, name);
        QObject* popup = combo ? combo->property("popup").value<QObject*>() : nullptr;
        return popup && popup->property("opened").toBool();
    };
    for (int attempt = 0; attempt < 5 && !listOpen(); ++attempt) {
        QTest::qWait(200);
        if (!clickOn(w, name))
            return false;
        static_cast<void>(QTest::qWaitFor(listOpen, 2000));
    }
    QQuickItem* item = listOpen() ? entryOf(shown(w, name), entry) : nullptr;
    if (!item)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return QTest::qWaitFor([&] { return !listOpen() && shown(w, name)->property("currentText") == entry; },
                           2000);
}

} // namespace

class TaskEndToEndTest : public QObject {
    Q_OBJECT

    // "Enviar relatório", due tomorrow at 09:00, made in the editor sheet with the keyboard and the
    // mouse: its mail to Bruno by itself with the month before in the subject, and an answer with a
    // PDF forwarded to the accountant at once; saved with Ctrl+Return.
    void createInTheEditor(EngineSession& session, const QDateTime& due) {
        AppModelType::setInstance(session.model.get());
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
                          "ApplicationWindow { width: 560; height: 700; visible: true\n"
                          "  color: Appearance.background\n  TaskEditorSheet {} }",
                          QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QObject* sheet = nullptr;
        for (QObject* o : w->findChildren<QObject*>())
            if (o->objectName() == u"taskEditor")
                sheet = o;
        QVERIFY(sheet);
        auto* editor = sheet->property("state").value<TaskEditorState*>();
        QVERIFY(editor);
        TaskEditorTarget target; // "Nova tarefa"
        target.id = QUuid::createUuid();
        editor->openOn(target);
        QTRY_VERIFY(shown(w.get(), QStringLiteral("editorTitleField")));

        QVERIFY(typeInto(w.get(), QStringLiteral("editorTitleField"), QStringLiteral("Enviar relatório")));
        QCOMPARE(editor->draft()->title(), QString("Enviar relatório"));

        // The day: the switch, then the calendar, one day on with the arrow, Return.
        QVERIFY(clickOn(w.get(), QStringLiteral("dueSwitch"), QPointF(20, 12)));
        QTRY_VERIFY(editor->draft()->dueDate().has_value());
        const auto day = [&] {
            return editor->draft()->dueParts()->day;
        };
        QVERIFY(clickOn(w.get(), QStringLiteral("dueDay")));
        QTRY_VERIFY(shown(w.get(), QStringLiteral("monthGrid")));
        const QDate first = QDate::fromString(day(), Qt::ISODate);
        for (qint64 d = first.daysTo(due.date()); d > 0; --d)
            QTest::keyClick(w.get(), Qt::Key_Right);
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_COMPARE(day(), due.date().toString(Qt::ISODate));
        QTRY_VERIFY(!shown(w.get(), QStringLiteral("monthGrid")));

        // The time: the switch, then the wheels stepped with the arrows to 09:00.
        QVERIFY(clickOn(w.get(), QStringLiteral("timeSwitch"), QPointF(20, 12)));
        QTRY_VERIFY(editor->draft()->hasTime());
        QVERIFY(clickOn(w.get(), QStringLiteral("dueTime")));
        QTRY_VERIFY(shown(w.get(), QStringLiteral("hourWheel")));
        QTRY_VERIFY(shown(w.get(), QStringLiteral("hourWheel"))->hasActiveFocus());
        const auto timeNow = [&] {
            return QTime::fromString(editor->draft()->dueParts()->time.value_or(QString()),
                                     QStringLiteral("HH:mm"));
        };
        for (int h = timeNow().hour(), left = 24; h != 9 && left > 0; h = timeNow().hour(), --left)
            QTest::keyClick(w.get(), h > 9 ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(w.get(), Qt::Key_Tab);
        QTRY_VERIFY(shown(w.get(), QStringLiteral("minuteWheel"))->hasActiveFocus());
        for (int m = timeNow().minute(), left = 60; m != 0 && left > 0; m = timeNow().minute(), --left)
            QTest::keyClick(w.get(), m > 30 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_COMPARE(editor->draft()->dueParts()->time, std::optional<QString>("09:00"));
        QCOMPARE(day(), due.date().toString(Qt::ISODate));

        // The automatic mail.
        QVERIFY(
            choose(w.get(), QStringLiteral("actionChoice"), QStringLiteral("Enviar e-mail automaticamente")));
        QTRY_VERIFY(editor->draft()->action().has_value());
        QVERIFY(typeInto(w.get(), QStringLiteral("actionTo"), QStringLiteral("bruno@cliente.example,")));
        QVERIFY(typeInto(w.get(), QStringLiteral("actionSubject"),
                         QStringLiteral("Relatório de {mês anterior}")));
        QVERIFY(typeInto(w.get(), QStringLiteral("actionBody"), QStringLiteral("Segue o relatório.")));
        QTRY_COMPARE(editor->draft()->action()->to, std::vector<QString>{"bruno@cliente.example"});
        QCOMPARE(editor->draft()->action()->subject, QString("Relatório de {mês anterior}"));
        QCOMPARE(editor->draft()->action()->body, QString("Segue o relatório."));

        // On an answer: forward it, only with a PDF, at once.
        QVERIFY(choose(w.get(), QStringLiteral("replyMode"), QStringLiteral("Encaminhar a resposta")));
        QTRY_VERIFY(editor->draft()->action()->onReply.has_value());
        QVERIFY(choose(w.get(), QStringLiteral("replyCondition"), QStringLiteral("Uma resposta com PDF")));
        QTRY_COMPARE(editor->draft()->action()->onReply->condition(), OnReply::Condition::pdf);
        QVERIFY(typeInto(w.get(), QStringLiteral("replyTo"), QStringLiteral("contador@escritorio.example,")));
        QVERIFY(choose(w.get(), QStringLiteral("replyDelivery"), QStringLiteral("Enviar automaticamente")));
        const auto reply = [&] {
            return *editor->draft()->action()->onReply;
        };
        QTRY_VERIFY(reply().autoSend);
        QCOMPARE(reply().mode, OnReply::Mode::forward);
        QTRY_COMPARE(reply().condition(), OnReply::Condition::pdf);
        QCOMPARE(reply().to, std::vector<QString>{"contador@escritorio.example"});

        // Ctrl+Return saves; the sheet closes once the engine holds the task with its send time.
        QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return !editor->isOpen(); }, 20000));
        QVERIFY(!editor->failed());
        const MailTask* made = taskTitled(session.model->tasks(), QStringLiteral("Enviar relatório"));
        QVERIFY(made);
        QVERIFY(made->actionAt);
        QCOMPARE(parseEngineDate(*made->actionAt), due.toUTC());
        AppModelType::setInstance(nullptr);
    }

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
        createInTheEditor(session, due);
        if (QTest::currentTestFailed())
            return;
        QString saved = saveRoutine(session, QStringLiteral("Cobrar nota"),
                                    QStringLiteral("carla@cliente.example"), due, false);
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

} // namespace task_end_to_end

int runTaskEndToEndTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    qputenv("TZ", "America/Sao_Paulo");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QGuiApplication app(argc, argv);
    task_end_to_end::TaskEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TaskEndToEndTest.moc"
