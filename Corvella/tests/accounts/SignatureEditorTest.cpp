// The signature editor's state over the scripted engine, its wait on a manual clock: what it reads,
// when it saves, the error line, and a change made just before the editor goes away.

#include "accounts/SignatureEditorState.h"
#include "platform/Timers.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/TestClasses.h"

using namespace corvella::app;
using namespace corvella::app::test;
namespace s = corvella::scripted;

namespace signature_editor {

namespace {

// The fields depend on each other in order: `timers` is built from the address of `h.clock`, so
// `h` has to stay declared above it.
struct Rig {
    Harness h;
    ManualTimers timers{&h.clock};
    Rig() {
        s::reset();
        // Replaces the harness's own model with one that runs its waits on `timers`. This has to
        // come before the start is scripted and run, so that the start reaches this model and not
        // the old one.
        h.model = std::make_unique<AppModel>(Platform{&h.clock, h.defaults.get(), &h.notifications, &h.badge,
                                                      &h.workspace, &h.textModel, &h.windows, nullptr,
                                                      nullptr, &h.clipboard, &h.activity, &timers});
        h.scriptStart();
        h.startAndWait();
        // Editors read the stored signature as soon as they are built, so the constructor waits
        // here until the model holds it.
        QTRY_COMPARE(h.model->signatureCount(), 1);
        // The engine stores what it gets and answers the whole list.
        s::always("mail_set_signature",
                  s::answer(R"([{"accountId":"acc1","text":"Abraço","inReplies":true}])"));
    }
    std::unique_ptr<SignatureEditorState> editor(const QString& account) {
        auto e = std::make_unique<SignatureEditorState>();
        e->setModel(h.model.get());
        e->setAccountId(account);
        return e;
    }
    QList<QJsonObject> saves() const {
        QList<QJsonObject> out;
        // Keeps the order of the calls and the whole payload of each, so comparing against a list
        // catches a second save as well as a wrong field.
        for (const auto& c : s::calls())
            if (c.command == "mail_set_signature")
                out << QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object();
        return out;
    }
    void advance(int ms) {
        // Moving the manual clock makes waits due without real time passing. The 20 ms after it
        // are real, and let the event loop deliver what became due.
        h.clock.advanceMs(ms);
        QTest::qWait(20);
    }
};

QJsonObject save(const QString& account, const QString& text, bool inReplies) {
    return {{"accountId", account}, {"text", text}, {"inReplies", inReplies}};
}

} // namespace

class SignatureEditorTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheStoredSignatureAndSendsNothing() {
        Rig rig;
        auto stored = rig.editor("acc1");
        QVERIFY(stored->loaded());
        QCOMPARE(stored->text(), QString("Abraço"));
        QVERIFY(stored->repliesEnabled());
        auto none = rig.editor("acc2");
        QCOMPARE(none->text(), QString());
        // With no stored text the reply switch reads as on, yet `repliesEnabled()` is false: the
        // two differ when the signature is empty.
        QVERIFY(none->inReplies());
        QVERIFY(!none->repliesEnabled());
        // 2000 ms is well past the 700 ms wait, so a save set off by merely loading an account
        // would show here.
        rig.advance(2000);
        QVERIFY(rig.saves().isEmpty());
    }

    void savesAfterTheWait_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inReplies");
        QTest::addColumn<bool>("sent");
        QTest::newRow("the reply switch alone") << "Abraço" << false << true;
        QTest::newRow("typed back to the stored text") << "Abraço" << true << false;
        // An empty text is a change like any other and has to be sent, which is how a signature is
        // removed.
        QTest::newRow("cleared") << "" << true << true;
        QTest::newRow("changed") << "Abraços" << true << true;
    }
    void savesAfterTheWait() {
        QFETCH(QString, text);
        QFETCH(bool, inReplies);
        QFETCH(bool, sent);
        Rig rig;
        auto editor = rig.editor("acc1");
        editor->setText("Abraço, Ana");
        // A new edit restarts the wait. The second edit comes at 300 ms; at 900 ms nothing may be
        // sent, though the first edit is then more than 700 ms old. At 1000 ms, 700 after the last
        // edit, the save is due.
        rig.advance(300);
        editor->setText(text);
        editor->setInReplies(inReplies);
        rig.advance(600);
        QVERIFY(rig.saves().isEmpty());
        rig.advance(100);
        const auto expected = sent ? QList<QJsonObject>{save("acc1", text, inReplies)} : QList<QJsonObject>{};
        QTRY_COMPARE(rig.saves(), expected);
    }

    void aRefusedSaveKeepsTheTextAndShowsTheLine() {
        Rig rig;
        auto editor = rig.editor("acc1");
        // This one failure is answered before the standing success reply set in `Rig`, so the
        // first save is refused and the second is accepted.
        s::script("mail_set_signature", s::commandFailure("invalid_signature"));
        const QString tooLong(2001, QLatin1Char('a'));
        editor->setText(tooLong);
        rig.advance(700);
        QTRY_VERIFY(editor->failed());
        QCOMPARE(editor->text(), tooLong);
        editor->setText(tooLong.left(2000));
        rig.advance(700);
        QTRY_VERIFY(!editor->failed());
        QCOMPARE(rig.saves().size(), 2);
    }

    void aChangeJustBeforeTheEditorGoesAwayIsSentAtOnce() {
        Rig rig;
        auto editor = rig.editor("acc1");
        editor->setText("Abraço, Ana");
        rig.advance(300);
        // Destroyed 300 ms into the 700 ms wait, the editor has to send the change itself. The
        // later 2000 ms show that the abandoned wait does not send it again.
        editor.reset();
        QTRY_COMPARE(rig.saves(), QList<QJsonObject>{save("acc1", "Abraço, Ana", true)});
        rig.advance(2000);
        QCOMPARE(rig.saves().size(), 1);
    }

    void switchingAccountsSendsTheWaitingChange() {
        Rig rig;
        auto editor = rig.editor("acc1");
        editor->setInReplies(false);
        editor->setAccountId("acc2");
        // The change was made to acc1, so the save has to carry acc1 and its text even though the
        // editor already shows acc2.
        QTRY_COMPARE(rig.saves(), QList<QJsonObject>{save("acc1", "Abraço", false)});
        QCOMPARE(editor->text(), QString());
        QVERIFY(editor->inReplies());
        rig.advance(2000);
        QCOMPARE(rig.saves().size(), 1);
    }
};

} // namespace signature_editor

CORVELLA_QTEST_GUILESS_MAIN(runSignatureEditorTests, signature_editor::SignatureEditorTest)
#include "SignatureEditorTest.moc"
