// The reply composer on the real engine (its test variant) to Dovecot and aiosmtpd on loopback, the
// password in a private gnome-keyring. A window hosts the composer for one conversation as the
// reading view does; the tests type into it and look at what the servers hold afterwards.

#include "components/Appearance.h"
#include "composer/ReplyComposerState.h"
#include "platform/LlamaTextModel.h"
#include "platform/ProcessTextModel.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <csignal>
#include <cstdio>

using namespace corvella::app;
using namespace corvella::app::test;

namespace reply_end_to_end {

namespace {

// A message to alice from bruno with carla in copy, dated a day back so it does not arrive as new.
QByteArray incoming(const QString& messageId, const QString& subject) {
    const QDateTime date = QDateTime::currentDateTimeUtc().addDays(-1);
    return QStringLiteral("From: Bruno Lima <bruno@cliente.example>\r\n"
                          "To: Alice <%1>\r\n"
                          "Cc: Carla Dias <carla@cliente.example>\r\n"
                          "Subject: %2\r\n"
                          "Message-ID: %3\r\n"
                          "Date: %4\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "Pode confirmar os documentos?\r\n")
        .arg(MailPeers::address(), subject, messageId,
             QLocale::c().toString(date, "ddd, dd MMM yyyy hh:mm:ss +0000"))
        .toUtf8();
}

// A draft answering `inReplyTo`, as a phone would leave it in the Drafts folder.
QByteArray phoneDraft(const QString& messageId, const QString& inReplyTo, const QString& subject,
                      const QString& body) {
    const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(-600);
    return QStringLiteral("From: Alice <%1>\r\n"
                          "To: bruno@cliente.example\r\n"
                          "Subject: %2\r\n"
                          "Message-ID: %3\r\n"
                          "In-Reply-To: %4\r\n"
                          "References: %4\r\n"
                          "Date: %5\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "%6\r\n")
        .arg(MailPeers::address(), subject, messageId, inReplyTo,
             QLocale::c().toString(date, "ddd, dd MMM yyyy hh:mm:ss +0000"), body)
        .toUtf8();
}

QQuickItem* visibleNamed(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visibleNamed(child, name))
            return found;
    return nullptr;
}

// The value of one header of a raw message (folded lines joined), empty when absent.
QString header(const QByteArray& message, const QByteArray& name) {
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    const QString unfolded = QString::fromUtf8(head).replace(QRegularExpression("\r\n[ \t]+"), " ");
    for (const QString& line : unfolded.split("\r\n"))
        if (line.startsWith(QString::fromLatin1(name) + ":", Qt::CaseInsensitive))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// The Message-IDs held by one folder of alice's mailbox.
QStringList idsIn(MailPeers& peers, const QString& folder) {
    QStringList out;
    for (const auto& m : peers.mailbox()[folder].toArray())
        out.append(m.toObject()[QStringLiteral("messageId")].toString());
    return out;
}

QStringList subjectsIn(MailPeers& peers, const QString& folder) {
    QStringList out;
    for (const auto& m : peers.mailbox()[folder].toArray())
        out.append(m.toObject()[QStringLiteral("subject")].toString());
    return out;
}

// The drafts the engine would offer as begun elsewhere, asked directly.
QJsonArray engineRemoteDrafts(EngineSession& session) {
    const auto reply = session.call(QStringLiteral("mail_remote_drafts"));
    if (!reply || !*reply)
        return {};
    return QJsonDocument::fromJson(reply->value()).object()[QStringLiteral("drafts")].toArray();
}

// A window holding the reply composer of one conversation, on the session's model.
struct ComposerWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    ComposerWindow(EngineSession& session, const QString& conversationId) {
        AppModelType::setInstance(session.model.get());
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 640; height: 520; visible: true
                color: Appearance.background
                property alias conversationId: slot.conversationId
                readonly property alias composer: slot.composer
                ReplyComposerSlot {
                    id: slot
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 12
                }
            })",
                          QUrl("qrc:/test/ReplyEndToEnd.qml"));
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{"conversationId", conversationId}})));
        if (!window) {
            qWarning() << component.errorString();
            return;
        }
        static_cast<void>(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
    }
    ~ComposerWindow() {
        window.reset();
        // The QML objects (the host, its state and the engine handle they keep) go now, not on a
        // later turn of the loop: an engine reopened on the same folder finds the old one closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppModelType::setInstance(nullptr);
    }
    ReplyComposerState* state() const {
        return qobject_cast<ReplyComposerState*>(window->property("composer").value<QObject*>());
    }
    QQuickItem* find(const char* name) const {
        return visibleNamed(window->contentItem(), QString::fromLatin1(name));
    }
    void click(QQuickItem* item) const {
        // As a person clicks what is drawn: a window whose items still wait to be placed (the rows
        // follow what was just typed) can hand the press to what stands there before they move.
        QQuickTest::qWaitForPolish(window.get());
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void type(const QString& text) const {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window.get(), &press);
            QCoreApplication::sendEvent(window.get(), &release);
        }
    }
    // Puts the caret in the editor in use (the rich one unless the setting chose the plain one) as a
    // click would, at its end.
    void focusEditor() const {
        QQuickItem* area = visibleNamed(window->contentItem(), QStringLiteral("richArea"));
        if (!area)
            area = visibleNamed(window->contentItem(), QStringLiteral("growingEditorArea"));
        QVERIFY(area);
        area->forceActiveFocus();
        QMetaObject::invokeMethod(area, "select", Q_ARG(int, area->property("length").toInt()),
                                  Q_ARG(int, area->property("length").toInt()));
    }
    void save(const QString& name) const {
        QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
        QTest::qWait(150);
        QVERIFY(window->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
    }
};

struct Started {
    MailPeers peers;
    EngineSession session;
    QString failure;
    std::optional<Conversation> conversation;

    Started(const QString& messageId, const QString& subject) {
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
        if (!peers.append(QStringLiteral("INBOX"), incoming(messageId, subject), {QStringLiteral("dated")})) {
            failure = peers.error();
            return;
        }
        failure = session.connect(peers);
        if (!failure.isEmpty())
            return;
        conversation = session.waitForSubject(subject);
        if (!conversation)
            failure = QStringLiteral("the conversation never arrived");
    }

    bool setSendDelay(int seconds) {
        bool set = false;
        session.model->setSendDelay(seconds, [&] { set = true; });
        return QTest::qWaitFor([&] { return set; }, 20000) && session.model->sendDelay() == seconds;
    }
};

} // namespace

class ReplyEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

    // A small PDF with bytes of every value, so any re-encoding shows.
    QString pdf(QByteArray* bytes) {
        QByteArray data("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        for (int i = 0; i < 3000; ++i)
            data.append(char(i * 7 % 256));
        data.append("\n%%EOF\n");
        const QString path = files_.filePath(QStringLiteral("contrato assinado.pdf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        *bytes = data;
        return path;
    }

private:
    // The writing help in the window on `text`: its answers contain `answers`.
    void writingHelpOn(TextModel& text, const QString& answers, const QString& screens) {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY(peers.append(QStringLiteral("INBOX"),
                             incoming(QStringLiteral("<e2e-prazo@cliente.example>"), QStringLiteral("Prazo")),
                             {QStringLiteral("dated")}));
        EngineSession session;
        auto& layers = EngineHostLayers::get();
        session.model =
            std::make_unique<AppModel>(Platform{&session.clock, session.defaults.get(), &layers.notifications,
                                                &session.badge, &layers.workspace, &text, &session.windows});
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto conversation = session.waitForSubject(QStringLiteral("Prazo"));
        QVERIFY(conversation);
        // "notReady" while a model loads, asked again until it is loaded.
        QVERIFY(QTest::qWaitFor(
            [&] {
                session.model->refreshTextStatus();
                QTest::qWait(100);
                return session.model->textModel() == QStringLiteral("available");
            },
            30000));

        ComposerWindow w(session, conversation->id);
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
        ReplyComposerState* state = w.state();
        // The quick replies were asked for and their loading ended.
        QTRY_VERIFY_WITH_TIMEOUT(!state->quickRepliesLoading(), 30000);
        w.save(screens + "-quick-replies");

        w.focusEditor();
        w.type(QStringLiteral("aceitar e pedir prazo"));
        QTRY_VERIFY(w.find("suggestButton"));
        w.click(w.find("suggestButton"));
        QTRY_VERIFY_WITH_TIMEOUT(state->suggested() || state->aiError(), 30000);
        QVERIFY2(!state->aiError(), qPrintable(state->aiErrorText()));
        QVERIFY(state->body().contains(answers));
        QTRY_VERIFY(w.find("aiChoice"));
        w.save(screens + "-suggested");
        w.click(w.find("aiUndo"));
        QTRY_COMPARE(state->body(), QString("aceitar e pedir prazo"));
        QVERIFY(!w.find("aiChoice"));

        state->rewrite(QStringLiteral("english"));
        QTRY_VERIFY_WITH_TIMEOUT(state->suggested() || state->aiError(), 30000);
        QVERIFY2(!state->aiError(), qPrintable(state->aiErrorText()));
        QVERIFY(state->body().contains(answers));
        QTRY_VERIFY(w.find("aiKeep"));
        w.save(screens + "-rewritten");
        const QString rewritten = state->body();
        w.click(w.find("aiKeep"));
        QTRY_VERIFY(!state->suggested());
        QCOMPARE(state->body(), rewritten);
    }

private slots:
    // A reply to all typed in the window, with a Bcc and a PDF, reaches aiosmtpd as an answer to the
    // message: its ids in In-Reply-To and References, every recipient in the envelope and no Bcc
    // header, the file's bytes unchanged; the copy lies in Sent with the same Message-ID.
    void aReplyToAllTypedInTheWindowReachesTheServer() {
        const QString answered = QStringLiteral("<e2e-contrato-42@cliente.example>");
        Started s(answered, QStringLiteral("Contrato 42"));
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        QVERIFY(s.setSendDelay(0));
        ComposerWindow w(s.session, s.conversation->id);
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
        ReplyComposerState* state = w.state();

        w.focusEditor();
        w.type(QStringLiteral("Documentos conferidos, segue o contrato."));
        // The rich editor writes the body on the next turn of the loop; the composer's rows follow.
        QTRY_COMPARE(state->body(), QString("Documentos conferidos, segue o contrato."));
        QQuickItem* picker = w.find("modePicker");
        QVERIFY(picker);
        QQuickItem* all = nullptr;
        QMetaObject::invokeMethod(picker, "itemAt", Q_RETURN_ARG(QQuickItem*, all), Q_ARG(int, 1));
        QVERIFY(all);
        QCOMPARE(all->property("text").toString(), QString("Responder a todos (2)"));
        w.click(all);
        QTRY_COMPARE(state->modeText(), QString("replyAll"));
        QCOMPARE(state->ccList(), QStringList{"carla@cliente.example"});

        w.click(w.find("recipientsChevron"));
        QTRY_VERIFY(w.find("recipientsGrid"));
        QQuickItem* bcc = visibleNamed(w.find("bccField"), QStringLiteral("recipientInput"));
        QVERIFY(bcc);
        bcc->forceActiveFocus();
        w.type(QStringLiteral("dora@cliente.example,"));
        QTRY_COMPARE(state->bccList(), QStringList{"dora@cliente.example"});

        QByteArray bytes;
        const QString path = pdf(&bytes);
        QVERIFY(!path.isEmpty());
        // What the file picker and a drop hand over.
        state->attachments().add({QUrl::fromLocalFile(path)});
        QTRY_VERIFY_WITH_TIMEOUT(
            state->attachments().files().size() == 1 && state->attachments().adding() == 0, 20000);
        QTRY_VERIFY(state->canSend());
        w.save("reply-e2e-before-send");

        w.focusEditor();
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(MailPeers::serverShows([&] { return s.peers.capturedEnvelopes().size() == 1; }));
        QCOMPARE(s.peers.captured().size(), 1);
        const QByteArray mail = s.peers.captured().front();
        QCOMPARE(header(mail, "In-Reply-To"), answered);
        QVERIFY(header(mail, "References").endsWith(answered));
        QCOMPARE(header(mail, "Subject"), QString("Re: Contrato 42"));
        QVERIFY(header(mail, "Bcc").isEmpty());
        QVERIFY(header(mail, "To").contains("bruno@cliente.example"));
        QVERIFY(header(mail, "Cc").contains("carla@cliente.example"));
        QVERIFY(header(mail, "From").contains(MailPeers::address()));
        QStringList rcpt;
        for (const auto& r : s.peers.capturedEnvelopes().front()[QStringLiteral("to")].toArray())
            rcpt.append(r.toString().toLower());
        rcpt.sort();
        QCOMPARE(rcpt,
                 (QStringList{"bruno@cliente.example", "carla@cliente.example", "dora@cliente.example"}));
        QVERIFY(mail.contains("Documentos conferidos, segue o contrato."));
        QVERIFY(QByteArray(mail).replace("\r\n", "").contains(bytes.toBase64()));

        // The composer is empty again, and the copy in Sent carries the same Message-ID.
        QTRY_COMPARE(state->body(), QString());
        QVERIFY(state->attachments().files().empty());
        const QString sentId = header(mail, "Message-ID");
        QVERIFY(!sentId.isEmpty());
        QVERIFY(
            MailPeers::serverShows([&] { return idsIn(s.peers, QStringLiteral("Sent")).contains(sentId); }));
    }

    // The engine refusing an address that is no e-mail: the sentence in red under the composer,
    // and the text and the recipients stay for the user to correct; one typed character clears it.
    void aRefusedAddressShowsWhyAndKeepsTheReply() {
        Started s(QStringLiteral("<e2e-recibo@cliente.example>"), QStringLiteral("Recibo"));
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        QVERIFY(s.setSendDelay(0));
        ComposerWindow w(s.session, s.conversation->id);
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
        ReplyComposerState* state = w.state();
        w.focusEditor();
        w.type(QStringLiteral("Recebido."));
        QTRY_VERIFY(w.find("recipientsChevron"));
        QMetaObject::invokeMethod(w.find("recipientsChevron"), "clicked");
        QTRY_VERIFY(w.find("recipientsGrid"));
        QQuickItem* to = visibleNamed(w.find("toField"), QStringLiteral("recipientInput"));
        QVERIFY(to);
        to->forceActiveFocus();
        w.type(QStringLiteral("ana@,"));
        QTRY_COMPARE(state->toList(), (QStringList{"bruno@cliente.example", "ana@"}));
        w.focusEditor();
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(w.find("statusLine"), 20000);
        QCOMPARE(w.find("statusLine")->property("text").toString(),
                 QString("Confira os endereços: um deles não é um e-mail válido."));
        QVERIFY(state->hasError());
        QCOMPARE(state->body(), QString("Recebido."));
        QCOMPARE(state->toList(), (QStringList{"bruno@cliente.example", "ana@"}));
        w.save("reply-e2e-refused-address");
        w.focusEditor();
        w.type(QStringLiteral("!"));
        QTRY_VERIFY(!w.find("statusLine"));
        QCOMPARE(s.peers.captured().size(), 0);
    }

    // Writing help on the engine with the scripted text program as the on-device model: the
    // suggestion replaces the notes and "Desfazer" brings them back; a rewrite replaces the text
    // and "Manter" keeps it. The program answers every generation with " Olá, " and its prompt.
    void theWritingHelpRunsOnTheLocalModel() {
        QTemporaryDir logDir;
        qputenv("FAKE_TEXT_STATUS", "available");
        qputenv("FAKE_TEXT_MODE", "reply");
        qputenv("FAKE_TEXT_LOG", logDir.filePath("text.log").toUtf8());
        // The first engine of a process keeps its text model: this case runs in a process of its own.
        static ProcessTextModel text(QStringLiteral(CORVELLA_TEST_PEERS "/corvella-ai"));
        writingHelpOn(text, QStringLiteral("Olá"), QStringLiteral("reply-e2e"));
    }

    // The same through the real llama.cpp helper with a tiny model written here: its text is
    // nonsense, but every step completes in the window.
    void theWritingHelpRunsThroughLlama() {
        QTemporaryDir models;
        const QString file = models.filePath(QStringLiteral("tiny.gguf"));
        QProcess writer;
        writer.start(QStringLiteral(CORVELLA_TEST_PEERS "/tiny-gguf.py"), {file, "--context", "4096"});
        QVERIFY(writer.waitForFinished(30000) && writer.exitCode() == 0);
        static LlamaTextModel text(QStringLiteral(CORVELLA_LLAMA_HELPER), [file] { return file; });
        writingHelpOn(text, QString(), QStringLiteral("reply-e2e-llama"));
    }

    // Taken back within the send delay, the reply never reaches aiosmtpd; the composer shows its
    // text and file again with the signature switched off, and sending again delivers one message.
    void anUndoneReplyComesBackAndSendsOnce() {
        Started s(QStringLiteral("<e2e-pedido-9@cliente.example>"), QStringLiteral("Pedido 9"));
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        QVERIFY(s.setSendDelay(5));
        ComposerWindow w(s.session, s.conversation->id);
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
        ReplyComposerState* state = w.state();

        w.focusEditor();
        w.type(QStringLiteral("Pedido recebido."));
        QByteArray bytes;
        state->attachments().add({QUrl::fromLocalFile(pdf(&bytes))});
        QTRY_VERIFY_WITH_TIMEOUT(state->attachments().files().size() == 1 && state->canSend(), 20000);
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(state->body().isEmpty() && !state->sending(), 20000);
        // The toast's "Desfazer".
        QTRY_VERIFY_WITH_TIMEOUT(s.session.model->undo().has_value(), 10000);
        s.session.model->undo()->run();
        QTRY_COMPARE_WITH_TIMEOUT(state->body(), QString("Pedido recebido."), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(int(state->attachments().files().size()), 1, 20000);
        QCOMPARE(state->signatureChoice(), std::optional<bool>(false));
        w.save("reply-e2e-undone");
        // Past the hold and more: nothing went out.
        QTest::qWait(10000);
        QCOMPARE(s.peers.captured().size(), 0);

        QVERIFY(s.setSendDelay(0));
        w.focusEditor();
        QTRY_VERIFY(state->canSend());
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(MailPeers::serverShows([&] { return s.peers.captured().size() == 1; }));
        QVERIFY(s.peers.captured().front().contains("Pedido recebido."));
        QVERIFY(QByteArray(s.peers.captured().front()).replace("\r\n", "").contains(bytes.toBase64()));
        QTest::qWait(2000);
        QCOMPARE(s.peers.captured().size(), 1);
    }

    // What was typed survives the composer going away a tenth of a second after the last key; the
    // engine mirrors it to Drafts, where it is not offered back as a draft begun elsewhere; and it
    // survives the model being closed and opened again.
    void theDraftIsNeverLost() {
        Started s(QStringLiteral("<e2e-escritura@cliente.example>"), QStringLiteral("Escritura"));
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        const QString id = s.conversation->id;
        {
            ComposerWindow w(s.session, id);
            QVERIFY(w.window);
            QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
            w.focusEditor();
            w.type(QStringLiteral("Primeira parte"));
            QTRY_VERIFY_WITH_TIMEOUT(w.find("draftStatus") &&
                                         w.find("draftStatus")->property("text").toString() ==
                                             QLatin1String("Rascunho salvo neste computador"),
                                     20000);
            w.save("reply-e2e-saved");
            // Typing on, then the conversation closes before the half second passes.
            w.type(QStringLiteral(", segunda parte"));
            QTest::qWait(100);
            w.window->setProperty("conversationId", QString());
            QTRY_VERIFY(!w.state());
            w.window->setProperty("conversationId", id);
            QTRY_VERIFY_WITH_TIMEOUT(
                w.state() && w.state()->body() == QLatin1String("Primeira parte, segunda parte"), 20000);
        }

        // After the engine's pause the draft lies in Drafts, and it is the application's own: the
        // engine does not offer it as a draft begun elsewhere.
        QVERIFY(MailPeers::serverShows(
            [&] {
                return subjectsIn(s.peers, QStringLiteral("Drafts"))
                    .contains(QStringLiteral("Re: Escritura"));
            },
            40000));
        QCOMPARE(engineRemoteDrafts(s.session).size(), 0);

        // The model and its engine closed and started again on the same folder. The closed engine
        // lets go of the folder once its last tasks ended; until then a start finds it busy.
        QString restarted;
        QVERIFY(QTest::qWaitFor(
            [&] {
                s.session.reopen();
                restarted = s.session.start(s.peers.caFile());
                if (restarted.isEmpty() || s.session.model->problemKind() != QLatin1String("busy"))
                    return true;
                QTest::qWait(500);
                return false;
            },
            40000));
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted + " " + s.session.model->problemKind()));
        QVERIFY(s.session.waitForSubject(QStringLiteral("Escritura")));
        {
            ComposerWindow w(s.session, id);
            QVERIFY(w.window);
            QTRY_VERIFY_WITH_TIMEOUT(
                w.state() && w.state()->body() == QLatin1String("Primeira parte, segunda parte"), 20000);
            QVERIFY(w.find("replyHeader"));
            w.save("reply-e2e-reopened");
        }
    }

    // Typed and saved, then the process is killed outright: started again on the same folder, the
    // text is back. The typing runs in a child process of this program (the slot below), which the
    // test kills with SIGKILL once the header says the draft is saved.
    void theDraftSurvivesAKill() {
        Started s(QStringLiteral("<e2e-vistoria@cliente.example>"), QStringLiteral("Vistoria"));
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        const QString id = s.conversation->id;
        const QString data = s.session.dir.path() + "/data";
        // One engine on the folder at a time: this one closes before the child opens it.
        s.session.model.reset();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVELLA_CHILD_DATA", data);
        env.insert("CORVELLA_CHILD_CA", s.peers.caFile());
        env.insert("CORVELLA_CHILD_CONVERSATION", id);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program holds several classes: its first argument names this one.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("ReplyEndToEndTest"), QStringLiteral("typesAndWaitsToBeKilled")});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += child.readAllStandardOutput();
                return out.contains("SAVED") || child.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(out.contains("SAVED"), out.constData());
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        s.session.reopen();
        QVERIFY(s.session.start(s.peers.caFile()).isEmpty());
        QVERIFY(s.session.waitForSubject(QStringLiteral("Vistoria")));
        ComposerWindow w(s.session, id);
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.state() && w.state()->body() == QLatin1String("Vistoria marcada para quinta."), 20000);
    }

    // The child of the test above: on the folder it is given, types into the composer, says SAVED
    // once the draft is saved, and waits to be killed. Skipped when run on its own.
    void typesAndWaitsToBeKilled() {
        const QString data = qEnvironmentVariable("CORVELLA_CHILD_DATA");
        if (data.isEmpty())
            QSKIP("run by theDraftSurvivesAKill");
        EngineSession session;
        session.model.reset();
        qputenv("CORVELLA_DATA_DIR", data.toUtf8());
        session.model = session.newModel();
        const QString failed = session.start(qEnvironmentVariable("CORVELLA_CHILD_CA"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(session.waitForSubject(QStringLiteral("Vistoria")));
        ComposerWindow w(session, qEnvironmentVariable("CORVELLA_CHILD_CONVERSATION"));
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
        w.focusEditor();
        w.type(QStringLiteral("Vistoria marcada para quinta."));
        QTRY_VERIFY_WITH_TIMEOUT(w.find("draftStatus") &&
                                     w.find("draftStatus")->property("text").toString() ==
                                         QLatin1String("Rascunho salvo neste computador"),
                                 20000);
        fputs("SAVED\n", stdout);
        fflush(stdout);
        QTest::qWait(120000);
        QFAIL("not killed");
    }

    // A reply draft left in Drafts by another device shows the banner after a refresh; "Continuar
    // aqui" fills the composer, and once the reply went out the draft is gone from the server.
    void aDraftBegunElsewhereIsContinuedAndRemovedAfterTheSend() {
        const QString answered = QStringLiteral("<e2e-orcamento-3@cliente.example>");
        const QString phone = QStringLiteral("<e2e-celular-3@example.org>");
        Started s(answered, QStringLiteral("Orcamento 3"));
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        QVERIFY(s.peers.append(QStringLiteral("Drafts"),
                               phoneDraft(phone, answered, QStringLiteral("Re: Orcamento 3"),
                                          QStringLiteral("Aceito a proposta.")),
                               {QStringLiteral("dated"), QStringLiteral("seen")}));
        QVERIFY(s.setSendDelay(0));
        ComposerWindow w(s.session, s.conversation->id);
        QVERIFY(w.window);
        QTRY_VERIFY_WITH_TIMEOUT(w.state(), 10000);
        ReplyComposerState* state = w.state();

        s.session.model->refreshRemoteDrafts();
        QTRY_VERIFY_WITH_TIMEOUT(w.find("remoteDraftBanner"), 30000);
        QCOMPARE(w.find("remoteDraftPreview")->property("text").toString(), QString("Aceito a proposta."));
        w.save("reply-e2e-remote-banner");
        w.click(w.find("remoteDraftContinue"));
        QTRY_COMPARE(state->body().trimmed(), QString("Aceito a proposta."));
        QTRY_VERIFY(!w.find("remoteDraftBanner"));
        QCOMPARE(s.session.model->usedDrafts().size(), 1);

        w.focusEditor();
        QTRY_VERIFY(state->canSend());
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(MailPeers::serverShows([&] { return s.peers.captured().size() == 1; }));
        QVERIFY2(s.peers.captured().front().contains("Aceito a proposta."),
                 s.peers.captured().front().constData());
        QVERIFY(MailPeers::serverShows(
            [&] { return !idsIn(s.peers, QStringLiteral("Drafts")).contains(phone); }));
        QCOMPARE(s.session.model->remoteDraftCount(), 0);
    }
};

} // namespace reply_end_to_end

int runReplyEndToEndTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    QGuiApplication app(argc, argv);
    reply_end_to_end::ReplyEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReplyEndToEndTest.moc"
