// The reply draft and the staged files against the scripted engine. Time moves only when a test
// moves the manual clock; the engine's answers arrive through the real call path.

#include "bindings/Callbacks.h"
#include "bindings/scripted/ScriptedEngine.h"
#include "composer/ReplyComposerState.h"
#include "composer/ReplyDraft.h"
#include "composer/RewriteMenuModel.h"
#include "model/accounts/AccountColors.h"
#include "model/assistant/WritingHelp.h"
#include "model/compose/StagedAttachments.h"
#include "model/session/AIRecords.h"
#include "model/text/FileSize.h"
#include "model/text/SendTexts.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/support/QuietHost.h"
#include "tests/support/TestClasses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace corvella;
using namespace corvella::app;
using Json = nlohmann::json;

namespace composer_state {

namespace {

using test::QuietHost;

// Parses the arguments of the recorded calls with exactly this command name, in the order they
// were recorded, so at(0) is the oldest since the last scripted::reset(). A command that was never
// called gives an empty list, and at(0) on that throws instead of failing a comparison, so the
// cases first wait for the count.
std::vector<Json> argumentsOf(const std::string& command) {
    std::vector<Json> out;
    for (const auto& call : scripted::calls())
        if (call.command == command)
            out.push_back(Json::parse(call.args));
    return out;
}

// Counts exact name matches since the last scripted::reset(), and gives 0 for a command never
// called. The cast to int matters to the callers: QCOMPARE wants both sides of one type, and the
// expected counts are plain int literals.
int count(const std::string& command) {
    const auto commands = scripted::commands();
    return int(std::count(commands.begin(), commands.end(), command));
}

// A stored draft with both kinds of fields: "to" and "bcc" are filled, while "cc" and "subject"
// are empty and must load as absent. Its revision, 900, lies far below the manual clock's
// milliseconds, so a loaded 900 cannot be confused with a revision made from the clock.
const char* storedDraft = R"({"accountId":"acc","threadId":"t1","body":"Guardado","mode":"replyAll",
    "to":["a@x"],"cc":[],"bcc":["b@x"],"subject":"","revision":900})";

// Stands in for the model around the composer: inputs the test sets, records of what the composer
// asked, and callbacks kept until the test runs them. The services refer to this object by
// reference, so each case declares its Fixture before the composer and thereby destroys it after.
struct Fixture {
    std::vector<MailMessage> messages;
    std::optional<QString> blocked;
    std::vector<ReplyRequest> sent;
    // The completion of the latest send. It is empty until the composer has really called the
    // service, and calling an empty std::function throws, so the cases wait for "sent" to grow or
    // for this to become non-empty before they answer.
    std::function<void(std::expected<void, OperationFailure>)> pending;
    // One list for both draft services, so that a test can check their relative order: "used r1"
    // before "remove r1".
    std::vector<QString> log;
    // The signature's text and whether it is on when the user has made no choice: {"Ana", true}
    // starts with the signature included, {"Ana", false} needs setSignatureChoice(true). No value
    // means the account has no signature to offer.
    std::optional<std::pair<QString, bool>> signature;
    std::optional<RemoteDraft> offered; // what the model offers until it is marked used
    // Writing help: the answers wait here until the test gives them.
    QString textModel = "available";
    std::vector<QString> asked; // "draft:<notes>", "rewrite:<style>:<text>", "quick:<key>"
    std::function<void(TextResult)> aiPending;
    QString quickKey = "c|m1";
    bool should = true;
    // A list where aiPending is a single slot, because two quick reply requests may be open at
    // once and the test answers them by index, the outdated one first. A second suggestion or
    // rewrite would overwrite aiPending, so each is answered before the next is asked.
    std::vector<std::function<void(QStringList)>> quickPending;
    std::vector<Contact> contacts;
    int contactsAsked = 0;
};

// Builds the composer's services on top of a Fixture. The lambdas read the fields at the moment of
// the call, so a test can change f.blocked or f.textModel after the composer exists and the next
// question already sees the new value.
ReplyServices servicesOf(Fixture& f) {
    ReplyServices s;
    s.messages = [&f] {
        return f.messages;
    };
    s.blockedReason = [&f] {
        return f.blocked;
    };
    s.retrying = [] {
        return false;
    };
    // Records the request and gives no answer, which leaves the composer in its sending state
    // until the test calls f.pending. That makes the state between the request and its result
    // observable for as long as a case needs.
    s.send = [&f](const ReplyRequest& r, std::function<void(std::expected<void, OperationFailure>)> done) {
        f.sent.push_back(r);
        f.pending = std::move(done);
    };
    // Calls back before it returns. A test that runs f.pending({}) therefore has the removal and
    // all that follows it done by the next line, and can compare the log and the emptied composer
    // without waiting.
    s.removeRemoteDraft = [&f](const RemoteDraft& d, std::function<void()> then) {
        f.log.push_back("remove " + d.messageId);
        then();
    };
    // Withdraws the offer only when the ids match. Marking r1 as used while r2 is on offer leaves
    // r2 in place, which the banner case needs after its send.
    s.markDraftUsed = [&f](const RemoteDraft& d) {
        f.log.push_back("used " + d.messageId);
        if (f.offered && f.offered->id() == d.id())
            f.offered.reset();
    };
    s.remoteDraft = [&f] {
        return f.offered;
    };
    s.textModel = [&f] {
        return f.textModel;
    };
    s.draftReply = [&f](const QString& notes, std::function<void(TextResult)> done) {
        f.asked.push_back("draft:" + notes);
        f.aiPending = std::move(done);
    };
    s.rewrite = [&f](const QString& text, RewriteStyle style, std::function<void(TextResult)> done) {
        f.asked.push_back("rewrite:" + rewriteStyleValue(style) + ":" + text);
        f.aiPending = std::move(done);
    };
    s.quickReplyKey = [&f] {
        return f.quickKey;
    };
    s.shouldSuggest = [&f] {
        return f.should;
    };
    // Writes the newest-message key as it stands at the moment of asking, so the log shows for
    // which message a request was made even after the test moves on to another key.
    s.quickReplies = [&f](std::function<void(QStringList)> done) {
        f.asked.push_back("quick:" + f.quickKey);
        f.quickPending.push_back(std::move(done));
    };
    s.signature = [&f](const std::optional<QString>&) {
        return f.signature;
    };
    // The same instant the manual clock starts from in init(), but fixed: advancing the manual
    // clock does not move this one.
    s.now = [] {
        return QDateTime::fromMSecsSinceEpoch(1'772'000'000'000, Qt::UTC);
    };
    // Answers during the call, so the composer has its contacts as soon as loadContacts() returns.
    // The counter tells a new request apart from a list the composer already held.
    s.contacts = [&f](std::function<void(std::vector<Contact>)> done) {
        ++f.contactsAsked;
        done(f.contacts);
    };
    return s;
}

// A message from the given sender to the account's own address, eu@x, and to b@x. Reply goes to
// the sender alone; reply to all gives the sender and b@x, two people, because the account's own
// address is left out.
MailMessage received(const char* id, const char* sender) {
    MailMessage m;
    m.id = id;
    m.senderAddress = sender;
    m.to = {{"", "eu@x"}, {"", "b@x"}};
    return m;
}

} // namespace

class ComposerState : public QObject {
    Q_OBJECT

    std::shared_ptr<ffi::Engine> engine_;
    // Declared before the timers, which hold a raw pointer to this clock: members are destroyed in
    // reverse order, so the timers go first and never outlive the clock they were given.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ManualTimers> timers_;
    // One directory for the whole class, not one per case. Files made by earlier cases are still
    // there later, so each case uses file names of its own.
    QTemporaryDir dir_;

    // All drafts made here have the same account and thread. Two of them in one case therefore
    // stand for the same conversation opened twice, which is what the load and save ordering cases
    // build on.
    std::unique_ptr<ReplyDraft> draft() {
        return std::make_unique<ReplyDraft>(EngineClient(engine_), *clock_, *timers_, "acc", "t1");
    }
    // Lets the engine's answers already due reach the main thread.
    void settle() {
        // Several short rounds, because handling one event may post another and the engine answers
        // from its own threads. This is real time, about 25 ms, and leaves the manual clock alone.
        // Cases use it before checking that something did not happen, where QTRY_COMPARE would
        // pass at once and prove nothing.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

private slots:
    void initTestCase() {
        // The result is an expected value, so it is checked before it is dereferenced; QVERIFY
        // leaves the function on failure. QuietHost is the host object the engine is started with
        // for the whole run.
        auto started = ffi::Engine::start("/data", "/cache", "/downloads", std::make_shared<QuietHost>());
        QVERIFY(started.has_value());
        engine_ = *started;
    }

    void init() {
        // Clears the script and the recorded calls first, then sets standing answers for the two
        // commands that cases trigger on the side: a draft saved when it goes, and files unstaged.
        // An answer queued with script() is used up before the standing one, so a case can make
        // only its first call fail or wait.
        scripted::reset();
        scripted::always("gmail_draft_save", scripted::answer("null"));
        scripted::always("mail_attachment_unstage", scripted::answer("null"));
        // The starting instant is fixed, which makes revisions derived from the clock predictable.
        // The clock must exist before the timers, which are built on its pointer.
        clock_ = std::make_unique<ManualClock>(QDateTime::fromMSecsSinceEpoch(1'772'000'000'000, Qt::UTC));
        timers_ = std::make_unique<ManualTimers>(clock_.get());
    }

    // A draft that goes with a save pending sends it at once; let it land before the next script.
    // The engine takes it on its own threads, which a loaded machine may start late: wait until
    // every recorded call is answered and none came for a while.
    void cleanup() {
        // QElapsedTimer measures real time, not the manual clock, since the engine's threads run
        // in real time. The pause restarts with each newly recorded call.
        QElapsedTimer quiet;
        quiet.start();
        size_t seen = scripted::calls().size();
        // Only a pause between cases: a call still unanswered after it shows in the next case.
        (void)QTest::qWaitFor(
            [&] {
                const size_t now = scripted::calls().size();
                if (now != seen) {
                    seen = now;
                    quiet.restart();
                }
                // Both conditions are needed. The 300 ms without a new call cover one the engine
                // has not yet started, and the comparison with the completed count covers one that
                // was recorded but not answered. After 5 seconds the wait gives up and the next
                // case begins regardless.
                return quiet.elapsed() >= 300 && size_t(scripted::counters().completes) >= now;
            },
            5000);
        settle();
    }

    // ---- the draft ----

    void threeKeysGiveOneSaveHalfASecondAfterTheLast() {
        // The held answer keeps the save in flight until release(), so that "saving" can be
        // observed. The keys fall at 0, 200 and 400 ms and the loop ends at 600, that is 200 ms
        // after the last key. Adding 299 gives 499 and still no save; one more millisecond reaches
        // 500 and starts it.
        scripted::script("gmail_draft_save", scripted::held(scripted::answer("null")));
        auto d = draft();
        for (const char* text : {"O", "Ol", "Olá"}) {
            d->setBody(QString::fromUtf8(text));
            clock_->advanceMs(200);
        }
        settle();
        QCOMPARE(count("gmail_draft_save"), 0);
        // A waiting save does not show in the status: it stays idle through the pause and turns to
        // saving when the pause ends.
        QCOMPARE(d->status(), ReplyDraft::Status::idle);
        clock_->advanceMs(299);
        QCOMPARE(d->status(), ReplyDraft::Status::idle);
        clock_->advanceMs(1);
        QCOMPARE(d->status(), ReplyDraft::Status::saving);
        QTRY_COMPARE(count("gmail_draft_save"), 1);
        settle();
        QCOMPARE(d->status(), ReplyDraft::Status::saving); // the engine has not answered
        QVERIFY(scripted::release("gmail_draft_save"));
        QTRY_COMPARE(d->status(), ReplyDraft::Status::saved);
        const Json saved = argumentsOf("gmail_draft_save").at(0).at("draft");
        QCOMPARE(saved.at("body"), "Olá");
        // Recipients and subject never set travel as empty arrays and empty text, not as missing
        // keys. The object has all nine keys, the same nine that storedDraft has.
        QCOMPARE(saved.at("to"), Json::array());
        QCOMPARE(saved.at("subject"), "");
        QCOMPARE(saved.size(), 9u);
    }

    // The first write would save at 500 ms. The equal write at 400 moves that to 900: at 800 the
    // save is still pending, and at 900 it goes. The body did not change, so bodyChanged stays
    // silent although the wait starts over.
    void anEqualWriteRestartsTheWait() {
        auto d = draft();
        d->setBody("x");
        clock_->advanceMs(400);
        QSignalSpy changed(d.get(), &ReplyDraft::bodyChanged);
        d->setBody("x");
        QCOMPARE(changed.count(), 0);
        clock_->advanceMs(400);
        QVERIFY(d->savePending());
        clock_->advanceMs(100);
        QVERIFY(!d->savePending());
        QTRY_COMPARE(count("gmail_draft_save"), 1);
    }

    // The first save is let through so that savePending() starts out false and shows by itself
    // whether setMode() counted as a change. Setting the current mode must not start a save. A
    // real change makes "to" and "cc" absent, not empty, so the computed recipients of the new
    // mode apply.
    void aModeChangeClearsToAndCcOnly() {
        auto d = draft();
        d->setTo(QStringList{"a@x"});
        d->setCc(QStringList{"c@x"});
        d->setBcc(QStringList{"b@x"});
        d->setSubject(QString("Assunto"));
        clock_->advanceMs(500);
        QTRY_COMPARE(count("gmail_draft_save"), 1);
        d->setMode(ReplyMode::reply); // the mode it already has
        QVERIFY(!d->savePending());
        d->setMode(ReplyMode::replyAll);
        QVERIFY(!d->to() && !d->cc());
        QCOMPARE(d->bcc(), QStringList{"b@x"});
        QCOMPARE(d->subject(), QString("Assunto"));
        QVERIFY(d->savePending());
    }

    // A save takes the larger of the clock's milliseconds and the previous revision plus one. With
    // the clock at n, the two saves get n and n + 1; with the clock an hour back, the third still
    // gets n + 2. A revision taken from the clock alone would fall behind one already sent.
    void revisionsOnlyGrow() {
        auto d = draft();
        const quint64 now = quint64(clock_->now().toMSecsSinceEpoch());
        d->setBody("a");
        // flush() saves without waiting for the half second, so the manual clock stands still
        // between the two saves and both see the same millisecond.
        d->flush([] {});
        d->setBody("b");
        d->flush([] {});
        QCOMPARE(d->revision(), now + 1); // two saves in one millisecond: n and n + 1
        // After the clock was set back, each save is the previous plus one.
        clock_->setNow(clock_->now().addSecs(-3600));
        d->setBody("c");
        d->flush([] {});
        QCOMPARE(d->revision(), now + 2);
        QTRY_COMPARE(count("gmail_draft_save"), 3);
        const auto saves = argumentsOf("gmail_draft_save");
        QCOMPARE(saves.at(0).at("draft").at("revision").get<quint64>(), now);
        QCOMPARE(saves.at(2).at("draft").at("revision").get<quint64>(), now + 2);

        // After loading revision r, the next save carries at least r + 1, saturating at the top.
        scripted::script(
            "gmail_draft_load",
            scripted::answer(
                R"({"accountId":"acc","threadId":"t1","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":"","revision":18446744073709551615})"));
        auto e = draft();
        e->load();
        // A loaded draft counts as saved even with an empty body, unlike the save of a blank body,
        // which ends idle.
        QTRY_COMPARE(e->status(), ReplyDraft::Status::saved);
        e->setBody("d");
        e->flush([] {});
        // The loaded revision is the largest 64-bit value. One more would wrap to 0, lower than
        // all earlier saves, so the draft stays at the top instead.
        QCOMPARE(e->revision(), ~quint64(0));
        QTRY_COMPARE(count("gmail_draft_save"), 4);
        // Looks at the raw text and not at a parsed number, so it also proves that all twenty
        // digits are written out: a floating-point form such as 1.8446744073709552e19 would lose
        // the exact value.
        const QByteArray sent = QByteArray::fromStdString(scripted::calls().back().args);
        QVERIFY2(sent.contains("\"revision\":18446744073709551615"), sent.constData());
    }

    void aBlankBodyEndsIdleAndAFailureIsClearedByTheNextSuccess() {
        auto d = draft();
        // Queued for one call only. The second save falls through to the standing answer from
        // init() and succeeds, which clears the failed status. Meanwhile the text stays in the
        // draft.
        scripted::script("gmail_draft_save", scripted::commandFailure("storage_failed"));
        d->setBody("texto");
        clock_->advanceMs(500);
        QTRY_COMPARE(d->status(), ReplyDraft::Status::failed);
        QCOMPARE(d->body(), QString("texto"));
        d->setBody("texto!");
        clock_->advanceMs(500);
        QTRY_COMPARE(d->status(), ReplyDraft::Status::saved);
        // Blanks alone are still a change and still sent, which makes the third save, so the
        // engine does not keep the older text. Only the status differs: idle, since there is
        // nothing worth calling saved.
        d->setBody(" \n\t ");
        clock_->advanceMs(500);
        QTRY_COMPARE(d->status(), ReplyDraft::Status::idle);
        QCOMPARE(count("gmail_draft_save"), 3);
    }

    // What decides is whether the body was touched. Typed text wins over the stored draft, and the
    // load leaves both body and status as they were. Recipients chosen before the load give way to
    // the stored ones: z@x becomes a@x, and the draft still reports itself as touched.
    void aLoadAfterTypingIsDroppedAfterRecipientChangesApplied() {
        scripted::always("gmail_draft_load", scripted::answer(storedDraft));
        auto typed = draft();
        typed->setBody("meu");
        typed->load();
        settle();
        QCOMPARE(typed->body(), QString("meu"));
        QCOMPARE(typed->status(), ReplyDraft::Status::idle);

        auto chose = draft();
        chose->setTo(QStringList{"z@x"});
        chose->load();
        QTRY_COMPARE(chose->status(), ReplyDraft::Status::saved);
        QCOMPARE(chose->body(), QString("Guardado"));
        QCOMPARE(chose->mode(), ReplyMode::replyAll);
        QCOMPARE(chose->to(), QStringList{"a@x"});
        QVERIFY(!chose->cc()); // an empty stored list is absent
        QVERIFY(!chose->subject());
        QCOMPARE(chose->bcc(), QStringList{"b@x"});
        QCOMPARE(chose->revision(), 900u);
        QVERIFY(chose->touched());
    }

    // Three answers that give no draft: null, an object lacking most of the fields, and JSON of
    // another kind. Each leaves an empty idle draft, with no failed status and no save that could
    // overwrite what the engine holds.
    void aLoadThatDoesNotDecodeChangesNothing() {
        for (const char* reply : {"null", R"({"body":"x"})", "[1]"}) {
            scripted::script("gmail_draft_load", scripted::answer(reply));
            auto d = draft();
            d->load();
            settle();
            QCOMPARE(d->body(), QString());
            QCOMPARE(d->status(), ReplyDraft::Status::idle);
            QVERIFY(!d->savePending());
        }
    }

    void flushSavesAtOnceAndWaitsForTheQueue() {
        scripted::script("gmail_draft_save", scripted::held(scripted::answer("null")));
        auto d = draft();
        bool done = false;
        // With nothing to save, flush() calls back before it returns. The composer's send waits on
        // a flush, so a callback left out here would leave such a caller waiting for good.
        d->flush([&] { done = true; });
        QVERIFY(done); // nothing pending, nothing queued
        d->setBody("a");
        done = false;
        // Sends at once, without the manual clock moving, but calls back only after the engine has
        // answered. The held answer separates the two moments: the call is recorded while "done"
        // is still false.
        d->flush([&] { done = true; });
        QTRY_COMPARE(count("gmail_draft_save"), 1);
        QVERIFY(!done);
        QVERIFY(scripted::release("gmail_draft_save"));
        QTRY_VERIFY(done);
        QCOMPARE(d->status(), ReplyDraft::Status::saved);
    }

    // Drops the waiting save along with the contents. The clock then moves 1000 ms, twice the
    // pause, and the engine gets its time in settle(), so a timer left running would show up as a
    // recorded save.
    void resetEmptiesWithoutSaving() {
        auto d = draft();
        d->setMode(ReplyMode::replyAll);
        d->setTo(QStringList{"a@x"});
        d->setBody("x");
        d->reset();
        QVERIFY(!d->savePending());
        QCOMPARE(d->body(), QString());
        QCOMPARE(d->mode(), ReplyMode::reply);
        QVERIFY(!d->to() && !d->touched());
        QCOMPARE(d->status(), ReplyDraft::Status::idle);
        clock_->advanceMs(1000);
        settle();
        QCOMPARE(count("gmail_draft_save"), 0);
    }

    void theLastHalfSecondIsSavedWhenTheComposerGoes() {
        auto d = draft();
        d->setBody("até logo");
        clock_->advanceMs(100);
        // This destroys the draft through its unique_ptr; d->reset() in the case above empties a
        // living one and saves nothing. Destruction 100 ms into the pause must send the text
        // without waiting for the remaining 400.
        d.reset();
        QTRY_COMPARE(count("gmail_draft_save"), 1);
        QCOMPARE(argumentsOf("gmail_draft_save").at(0).at("draft").at("body"), "até logo");
        // A timer still running would fire into an object that no longer exists.
        QCOMPARE(timers_->running(), 0);
    }

    // With the engine slow to answer, a save waits behind the one in flight; the composer leaving
    // then still sends the newest text: the queued one, or one typed after it and still in its pause.
    void theNewestTextIsSentWhenTheComposerGoesBehindASlowSave() {
        const struct {
            const char* name;
            const char* typedLast; // typed after the queued save, within its pause; none: nothing
        } rows[] = {
            {"a save queued behind the slow one", nullptr},
            {"a change after it, still in its pause", "dois, três"},
        };
        for (const auto& row : rows) {
            // The reset also removes the standing answers from init(), so the save is scripted
            // again for each row: the first one is held, later ones are answered at once.
            scripted::reset();
            scripted::script("gmail_draft_save", scripted::held(scripted::answer("null")));
            scripted::always("gmail_draft_save", scripted::answer("null"));
            auto d = draft();
            d->setBody("um");
            clock_->advanceMs(500);
            // Waits until the engine really holds the first save. Without this the second text
            // might be written before the first had left, and the row would no longer test a
            // queue.
            QTRY_COMPARE(scripted::heldCount("gmail_draft_save"), 1);
            d->setBody("um, dois");
            clock_->advanceMs(500);
            // savePending() covers only the half-second pause. Once the pause is over the save is
            // queued behind the held one and no longer counts as pending, though the engine has
            // not seen it.
            QVERIFY2(!d->savePending(), row.name);
            settle();
            QCOMPARE(count("gmail_draft_save"), 1); // waits for the answer to "um"
            if (row.typedLast)
                d->setBody(QString::fromUtf8(row.typedLast));
            d.reset();
            // The second save goes out while the first is still held: a draft that leaves does not
            // wait its turn. In the second row the queued "um, dois" is skipped, so the two calls
            // carry "um" and "dois, três".
            QTRY_COMPARE(count("gmail_draft_save"), 2);
            const auto saves = argumentsOf("gmail_draft_save");
            const std::string expected = row.typedLast ? row.typedLast : "um, dois";
            QVERIFY2(saves.at(1).at("draft").at("body") == expected, row.name);
            // A higher revision: whichever of the two the engine takes last, the newest text stays.
            QVERIFY2(saves.at(1).at("draft").at("revision").get<quint64>() >
                         saves.at(0).at("draft").at("revision").get<quint64>(),
                     row.name);
            QVERIFY(scripted::release("gmail_draft_save"));
            QTRY_VERIFY(size_t(scripted::counters().completes) >= scripted::calls().size());
            settle();
            QCOMPARE(count("gmail_draft_save"), 2); // nothing else was left to send
            QCOMPARE(timers_->running(), 0);
        }
    }

    // ---- the composer's send ----

    std::unique_ptr<ReplyComposerState> composer(Fixture& f, const QString& color = {}) {
        MailAccount account;
        account.id = "acc";
        account.name = "Trabalho";
        account.address = "eu@x";
        account.color = color;
        Conversation conversation;
        conversation.accountId = "acc";
        conversation.threadId = "t1";
        conversation.subject = "Contrato";
        return std::make_unique<ReplyComposerState>(EngineClient(engine_), *clock_, *timers_, account,
                                                    conversation, servicesOf(f));
    }

    // The composer of the same thread coming back at once: its load waits for the save of the one
    // that left, so it cannot read the text from before the last keys.
    void aLoadRightAfterTheComposerWentWaitsForItsSave() {
        scripted::always("gmail_draft_load", scripted::answer(storedDraft));
        auto d = draft();
        d->setBody("até logo");
        d.reset();
        auto next = draft();
        next->load();
        // Checked straight after load(), before any events run: the load is held back while the
        // save of the departed draft is under way. The stored answer is scripted, so the body at
        // the end shows that the load arrived, and the order of the commands shows when.
        QCOMPARE(count("gmail_draft_load"), 0);
        QTRY_COMPARE(count("gmail_draft_load"), 1);
        const auto commands = scripted::commands();
        // If no save had been recorded, find() would return end(), which does not come before the
        // load, so the check also fails for a save that never happened.
        QVERIFY(std::find(commands.begin(), commands.end(), "gmail_draft_save") <
                std::find(commands.begin(), commands.end(), "gmail_draft_load"));
        QTRY_COMPARE(next->body(), QString("Guardado"));
    }

    // Follows one send through all its steps: the server draft is taken over and marked used, the
    // waiting draft save is flushed, the request goes out, and after success the server draft is
    // removed and the composer emptied. The signature starts switched off and is added only
    // because of the explicit choice.
    void aSuccessfulSendEmptiesTheComposerAfterRemovingTheServerDraft() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        f.signature = std::make_pair(QString("Ana"), false);
        auto c = composer(f);
        QVERIFY(!c->canSend());
        c->setBody("Resposta");
        RemoteDraft remote;
        remote.messageId = "r1";
        remote.body = "Do celular";
        c->continueRemoteDraft(remote);
        QCOMPARE(c->body(), QString("Do celular"));
        QCOMPARE(c->toList(), QStringList{"a@x"}); // empty lists keep the computed recipients
        c->setSignatureChoice(true);
        c->attachments().append({{"s1", "a.pdf", "application/pdf", 3}});
        ComposeLater later;
        later.sendAt = QDateTime(QDate(2026, 3, 5), QTime(11, 0), Qt::UTC);
        c->setLater(later);
        QCOMPARE(c->sendLabel(), QString("Agendar via Trabalho"));
        QVERIFY(c->canSend());
        c->send();
        QVERIFY(c->sending());
        QVERIFY(!c->canSend());
        // The send waits for the draft's flush, which needs an answer from the engine, so the
        // request arrives later than send() returns. sending() is already true in between, which
        // blocks a second press.
        QTRY_COMPARE(f.sent.size(), 1u);
        const ReplyRequest& r = f.sent.at(0);
        QCOMPARE(r.replyToMessageId, QString("m1"));
        QCOMPARE(r.body, QString("Do celular\n\n-- \nAna"));
        QCOMPARE(r.attachments, std::vector<QString>{"s1"});
        QCOMPARE(r.sendAt, std::optional<QString>("2026-03-05T11:00:00Z"));
        QCOMPARE(r.operationId, r.operationId.toLower());
        QVERIFY(!QUuid::fromString(r.operationId).isNull());
        QCOMPARE(count("gmail_draft_save"), 1); // the pending save went out before the send
        // An empty brace makes an expected<void> that holds success. The removal calls back at
        // once, so the checks below need no waiting.
        f.pending({});
        QCOMPARE(f.log, (std::vector<QString>{"used r1", "remove r1"}));
        QVERIFY(!c->sending());
        QCOMPARE(c->body(), QString());
        QVERIFY(c->attachments().files().empty());
        QVERIFY(c->later().isEmpty());
        QVERIFY(!c->adopted());
        QVERIFY(!c->signatureChoice());
        settle();
        QCOMPARE(count("mail_attachment_unstage"), 0); // the copies belong to the queued send
    }

    // "compose.visual" (on when unset) chooses the editor and a change switches it at once; the rich
    // editor's model shows the body whichever editor wrote it, and only the editor in use writes the
    // body. The formatting choice outlives a send.
    void theSettingChoosesTheEditorAndOnlyTheEditorInUseWritesTheBody() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        UserDefaults defaults(dir_.filePath("visual.ini"));
        ReplyServices services = servicesOf(f);
        // The composer keeps watching these settings, so the object must live longer than the
        // composer; it does, being declared before it. A file in the temporary directory keeps the
        // case away from the user's own settings.
        services.defaults = &defaults;
        MailAccount account;
        account.id = "acc";
        account.name = "Trabalho";
        account.address = "eu@x";
        Conversation conversation;
        conversation.accountId = "acc";
        conversation.threadId = "t1";
        auto c = std::make_unique<ReplyComposerState>(EngineClient(engine_), *clock_, *timers_, account,
                                                      conversation, services);
        QSignalSpy switched(c.get(), &ReplyComposerState::visualEditorChanged);
        QVERIFY(c->visualEditor());
        QVERIFY(!c->formatting());
        c->setBody("Oi");
        QCOMPARE(c->rich()->markup(), QString("Oi"));
        c->rich()->setMarkup("Oi **Ana**");
        QCOMPARE(c->body(), QString("Oi **Ana**"));

        defaults.setValue("compose.visual", false);
        QVERIFY(!c->visualEditor());
        QCOMPARE(switched.size(), 1);
        // With the plain editor in use, a change in the rich model does not reach the body. The
        // next setBody() then overwrites the model's stray text, so the two agree again before the
        // editor is switched back.
        c->rich()->setMarkup("de fora");
        QCOMPARE(c->body(), QString("Oi **Ana**"));
        c->setBody("Oi **Ana**, segue.");
        QCOMPARE(c->rich()->markup(), QString("Oi **Ana**, segue."));
        // A change to another key must not be announced as a switch of the editor: the signal
        // count stays at 1.
        defaults.setValue("appearance", "dark");
        QCOMPARE(switched.size(), 1);
        defaults.setValue("compose.visual", true);
        QVERIFY(c->visualEditor());
        QCOMPARE(switched.size(), 2);
        QCOMPARE(c->body(), QString("Oi **Ana**, segue."));

        c->setFormatting(true);
        c->send();
        QTRY_COMPARE(f.sent.size(), 1u);
        QCOMPARE(f.sent.at(0).body, QString("Oi **Ana**, segue."));
        f.pending({});
        QCOMPARE(c->body(), QString());
        QCOMPARE(c->rich()->markup(), QString());
        QVERIFY(c->formatting());
        QVERIFY(c->visualEditor());

        // Without settings the rich editor is the one.
        Fixture g;
        auto plainDefaults = std::make_unique<ReplyComposerState>(EngineClient(engine_), *clock_, *timers_,
                                                                  account, conversation, servicesOf(g));
        QVERIFY(plainDefaults->visualEditor());
    }

    // Each row has its own Fixture and composer, with every kind of content filled in, so a field
    // lost on failure shows. An answer that cannot be decoded has no code of its own and gets the
    // sentence of "storage_failed".
    void aFailedSendKeepsEverythingAndOneCharacterClearsTheSentence() {
        const struct {
            OperationFailure failure;
            QString sentence;
        } cases[] = {
            {OperationFailure::command("invalid_recipient"),
             QString::fromUtf8("Confira os endereços: um deles não é um e-mail válido.")},
            {OperationFailure::command("too_many_recipients"), sendErrorMessage("too_many_recipients")},
            {OperationFailure::command("session_expired"),
             QString("O acesso a esta conta expirou ou foi revogado. Entre de novo na conta.")},
            {OperationFailure::command("attachment_missing"),
             QString("Um anexo sumiu do disco. Anexe de novo.")},
            {OperationFailure::fromDecode({"", "bad"}), sendErrorMessage("storage_failed")},
        };
        for (const auto& c : cases) {
            Fixture f;
            f.messages = {received("m1", "a@x")};
            auto composerState = composer(f);
            composerState->setBody("Texto");
            composerState->setBccList({"b@x"});
            composerState->attachments().append({{"s1", "a.pdf", "application/pdf", 3}});
            composerState->laterControls()->chooseSendAt(QDateTime(QDate(2026, 3, 5), QTime(11, 0), Qt::UTC));
            // Takes a date the controls themselves offer, so the reminder is valid for the clock
            // and the sending time already chosen, whatever the presets contain.
            composerState->laterControls()->chooseReminderPreset(
                composerState->laterControls()->remindPresets().at(1).toMap().value("date").toDateTime());
            const ComposeLater chosen = composerState->later();
            QVERIFY(chosen.sendAt && chosen.remindAfter);
            composerState->send();
            QTRY_COMPARE(f.sent.size(), 1u);
            f.pending(std::unexpected(c.failure));
            QVERIFY(composerState->later() == chosen);
            QCOMPARE(*composerState->error(), c.sentence);
            QCOMPARE(composerState->statusLineText(), c.sentence);
            QVERIFY(composerState->isOpen());
            QCOMPARE(composerState->body(), QString("Texto"));
            QCOMPARE(composerState->bccList(), QStringList{"b@x"});
            QCOMPARE(composerState->attachments().files().size(), 1u);
            QVERIFY(!composerState->sending());
            // One more character counts as an edit and clears the error. The failed send itself
            // leaves it standing, since it changes none of the fields.
            composerState->setBody("Texto!");
            QVERIFY(!composerState->error());
        }
    }

    // The recipient fields complete from the people the model knows, asked for when the composer
    // comes; a send leaves them. The account's colour pair: deep for the send button, light for the
    // focus border in the dark appearance.
    void contactsAndTheAccountsColours() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        f.contacts = {{"Ana Lima", "ana@x"}, {"", "bia@x"}};
        auto c = composer(f, "jambo");
        QSignalSpy contactsChanged(c.get(), &ReplyComposerState::contactsChanged);
        // Creating the composer does not ask for contacts; loadContacts() does. The list belongs
        // to the model and not to the message, so the emptying after a send leaves it alone.
        QVERIFY(c->contacts().isEmpty());
        c->loadContacts();
        QCOMPARE(f.contactsAsked, 1);
        QCOMPARE(contactsChanged.count(), 1);
        QCOMPARE(c->contacts().size(), 2);
        QCOMPARE(c->contacts().at(0).toMap().value("name").toString(), QString("Ana Lima"));
        QCOMPARE(c->contacts().at(1).toMap().value("address").toString(), QString("bia@x"));
        c->loadContacts(); // the same list again: the fields are not told
        QCOMPARE(contactsChanged.count(), 1);
        c->setBody("Oi");
        c->send();
        QTRY_COMPARE(f.sent.size(), 1u);
        f.pending({});
        QCOMPARE(c->contacts().size(), 2);

        for (const QString color : {"jambo", "mata", "", "no such colour"}) {
            Fixture g;
            auto d = composer(g, color);
            // The names cross over: the pair's "light" is the colour for the light appearance,
            // which is the deep one, and its "dark" is the lighter one used on a dark background.
            // Empty and unknown names go through the same lookup, so the composer needs no
            // fallback of its own.
            QCOMPARE(d->deepColor(), accountColorPair(color).light);
            QCOMPARE(d->lightColor(), accountColorPair(color).dark);
        }
        // The loop would also pass if every name gave the same pair; this shows that the account's
        // colour really has an effect.
        QVERIFY(composer(f, "jambo")->deepColor() != composer(f, "mata")->deepColor());
    }

    void aBlockedAccountAndAnEmptyConversationCannotSend() {
        Fixture f;
        auto c = composer(f);
        c->setBody("Oi");
        // Without messages there is nobody to answer, so the block is noTarget although the body
        // has text, and the recipients' summary is a dash. Once a message exists the account's own
        // reason decides, and its sentence becomes the status line.
        QCOMPARE(c->sendBlock(), ReplyComposerRules::SendBlock::noTarget);
        QCOMPARE(c->recipientSummary(), QString::fromUtf8("\u2014"));
        f.messages = {received("m1", "a@x")};
        f.blocked = QString("Entre de novo em Trabalho para enviar.");
        QCOMPARE(c->sendBlock(), ReplyComposerRules::SendBlock::accountBlocked);
        QCOMPARE(c->statusLineText(), QString("Entre de novo em Trabalho para enviar."));
        // send() checks the block itself and does not rely on a disabled button, so a keyboard
        // shortcut or a late click sends nothing.
        c->send();
        QVERIFY(f.sent.empty());
    }

    void recipientsDefaultUntilEditedAndTheModeClearsThem() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        auto c = composer(f);
        QCOMPARE(c->toList(), QStringList{"a@x"});
        QCOMPARE(c->replyAllCount(), 2);
        QVERIFY(c->modePickerEnabled());
        // An empty list set by the user differs from no list at all: the first stays empty, the
        // second falls back to the computed recipients. Changing the mode makes the list absent
        // again, so reply to all computes a@x and b@x.
        c->setToList({});
        QCOMPARE(c->toList(), QStringList{}); // the user's empty list wins
        c->setModeText("replyAll");
        QCOMPARE(c->toList(), (QStringList{"a@x", "b@x"}));
        QCOMPARE(c->subjectText(), QString("Re: Contrato"));
    }

    void returnedFilesSwitchTheSignatureOffAndTheBannerIsDismissed() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        f.signature = std::make_pair(QString("Ana"), true);
        auto c = composer(f);
        QVERIFY(c->includeSignature());
        // No value means nothing came back, and the signature stays as it was. Actual files are
        // added to the attachments and switch the signature off, so the request's body below goes
        // out without the "-- Ana" ending.
        c->takeReturnedFiles(std::nullopt);
        QVERIFY(c->includeSignature());
        c->takeReturnedFiles(std::vector<StagedFile>{{"s9", "b.pdf", "application/pdf", 7}});
        QVERIFY(!c->includeSignature());
        QCOMPARE(c->attachments().ids(), std::vector<QString>{"s9"});
        c->setBody("Já assinado");
        QCOMPARE(c->request("op").body, QString::fromUtf8("Já assinado"));

        RemoteDraft remote;
        remote.messageId = "r2";
        remote.body = "outro";
        // Ignoring a server draft marks it used, so it is not offered again, but the log has no
        // "remove": the draft stays on the server and the text here is untouched.
        c->ignoreRemoteDraft(remote);
        QCOMPARE(c->body(), QString::fromUtf8("Já assinado"));
        QCOMPARE(f.log, std::vector<QString>{"used r2"});
    }

    // The banner shows the offered server draft, on one line; "Continuar aqui" takes it over and it
    // is offered no more; while a send runs the banner is hidden.
    void theBannerOffersTheServerDraftUntilItIsTakenOrASendRuns() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        RemoteDraft remote;
        remote.accountId = "acc";
        remote.messageId = "r1";
        remote.threadId = "t1";
        remote.reply = true;
        remote.to = {"x@y"};
        // Mixes an empty line made of \r\n pairs with a Unicode line separator. The preview turns
        // each run of breaks into one space, while the body taken over by continueBanner() keeps
        // them exactly.
        remote.body = QString::fromUtf8("Combinado.\r\n\r\nAté sexta\u2028Ana");
        // A date that cannot be read must not hide the banner or spoil its heading; the check
        // covers only the fixed start of that heading.
        remote.at = "garbage";
        f.offered = remote;
        auto c = composer(f);
        QVERIFY(c->bannerShown());
        QCOMPARE(c->bannerPreview(), QString::fromUtf8("Combinado. Até sexta Ana"));
        QVERIFY(c->bannerHeading().startsWith(QString::fromUtf8("Rascunho começado em outro aparelho · ")));
        QSignalSpy focus(c.get(), &ReplyComposerState::focusRequested);
        c->continueBanner();
        QCOMPARE(c->body(), remote.body);
        QCOMPARE(c->toList(), QStringList{"x@y"});
        QVERIFY(c->adopted() == remote);
        QCOMPARE(f.log, std::vector<QString>{"used r1"});
        QCOMPARE(focus.size(), 1);
        QVERIFY(!c->bannerShown());

        RemoteDraft second = remote;
        second.messageId = "r2";
        f.offered = second;
        QVERIFY(c->bannerShown());
        // The draft being sent was adopted from r1, so success removes r1 and leaves r2 on offer.
        // The banner is hidden while the send runs and comes back afterwards without the test
        // offering anything anew.
        c->send();
        QVERIFY(c->sending());
        QVERIFY(!c->bannerShown());
        QTRY_VERIFY(bool(f.pending));
        f.pending({});
        QVERIFY(c->bannerShown());
        c->ignoreBanner();
        QVERIFY(!c->bannerShown());
        QCOMPARE(f.log, (std::vector<QString>{"used r1", "remove r1", "used r2"}));
        QVERIFY(c->body().isEmpty());
    }

    // ---- writing help ----

    // The suggestion sends the body as notes; text typed while it runs comes back with the undo
    // together with the notes; a failure leaves the body and shows its sentence until the next try.
    void aSuggestionCanBeTakenBackWithWhatWasTypedMeanwhile() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        auto c = composer(f);
        QVERIFY(c->textModelAvailable());
        c->setBody("  aceitar\n");
        c->suggestReply();
        QVERIFY(c->suggesting());
        QVERIFY(!c->canSuggest());
        QVERIFY(!c->rewriteEnabled());
        c->suggestReply(); // a second press while one runs asks nothing
        // The notes travel with their blanks and line break, exactly as typed, and the one entry
        // shows that the second press was ignored.
        QCOMPARE(f.asked, std::vector<QString>{"draft:  aceitar\n"});
        c->setBody("  aceitar\n e pedir prazo");
        QSignalSpy focus(c.get(), &ReplyComposerState::focusRequested);
        f.aiPending(QString("Olá, aceito e peço prazo até sexta."));
        QVERIFY(!c->suggesting());
        QCOMPARE(c->body(), QString("Olá, aceito e peço prazo até sexta."));
        QVERIFY(c->suggested());
        QCOMPARE(focus.size(), 1);
        c->undoSuggestion();
        // The undo restores the body as it was when the answer arrived, not the notes that were
        // sent. Saving it at the request instead would lose " e pedir prazo".
        QCOMPARE(c->body(), QString("  aceitar\n e pedir prazo"));
        QVERIFY(!c->suggested());

        c->suggestReply();
        f.aiPending(std::unexpected(AITextError{"text_failed"}));
        QCOMPARE(c->aiError(), std::optional<QString>(textErrorMessage("text_failed")));
        QCOMPARE(c->body(), QString("  aceitar\n e pedir prazo"));
        c->setBody("x"); // typing keeps the sentence
        QVERIFY(c->aiError());
        // A new attempt clears the old sentence at its start, before its answer is known. Typing
        // alone does not, unlike the error of a failed send.
        c->suggestReply();
        QVERIFY(!c->aiError());
        f.aiPending(QString("Feito."));
        // Accepts the text and drops the stored undo, so the body stays as suggested and
        // undoSuggestion() has nothing left to offer.
        c->keepSuggestion();
        QCOMPARE(c->body(), QString("Feito."));
        QVERIFY(!c->suggested());
    }

    // The rewrite is off for a blank body; it sends the text with its blanks and the style's value,
    // a second replacement overwrites what the undo brings back, and a send forgets it.
    void aRewriteReplacesTheBodyAndASendForgetsTheUndo() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        auto c = composer(f);
        c->setBody(" \n ");
        QVERIFY(!c->rewriteEnabled());
        c->rewrite("english");
        QVERIFY(f.asked.empty());
        c->setBody(" Oi, tudo bem? ");
        // An unknown style is refused before the model is asked, so f.asked stays empty. It also
        // leaves no rewrite running, and the next valid one can start straight away.
        c->rewrite("sideways"); // no such style
        QVERIFY(f.asked.empty());
        c->rewrite("english");
        QVERIFY(c->suggesting());
        QCOMPARE(f.asked, std::vector<QString>{"rewrite:english: Oi, tudo bem? "});
        f.aiPending(QString("Hi, how are you?"));
        QCOMPARE(c->body(), QString("Hi, how are you?"));
        c->rewrite("fix");
        QCOMPARE(f.asked.back(), QString("rewrite:fix:Hi, how are you?"));
        f.aiPending(QString("Hi, how are you doing?"));
        // Only one step is kept. After two rewrites the undo goes back to the result of the first,
        // "Hi, how are you?", and not to the Portuguese text the user typed.
        c->undoSuggestion();
        QCOMPARE(c->body(), QString("Hi, how are you?"));
        c->rewrite("shorter");
        f.aiPending(QString("Hi!"));
        QVERIFY(c->suggested());
        c->send();
        QTRY_VERIFY(bool(f.pending));
        f.pending({});
        QVERIFY(!c->suggested());

        // Availability is read from the model on each question, so the change shows on the
        // existing composer. Any state other than "available" would need its own answer here;
        // "notReady" counts as unavailable.
        f.textModel = "notReady";
        QVERIFY(!c->textModelAvailable());
        QCOMPARE(RewriteMenuModel::styles().size(), 6);
        QCOMPARE(RewriteMenuModel::styles().at(4).toMap().value("title").toString(),
                 QString("Traduzir para o inglês"));
    }

    // The sending address is a choice of its own: the picker's null (or an empty text) is the
    // account's own address and leaves the request without an alias; the templates menu fills
    // "{nome}" with the recipients' summary, and with nothing where the summary is the dash.
    void theAliasPickerMayChooseNoAlias() {
        Fixture f;
        f.messages = {received("m1", "ana@x")};
        auto c = composer(f);
        QVERIFY(c->fromAliasValue().isNull()); // QML's null, not undefined
        // isNull() is true for an invalid QVariant as well, which QML would see as undefined.
        // Comparing the meta type tells the two apart: the picker needs a real null to match its
        // entry for the account's own address.
        QCOMPARE(c->fromAliasValue().metaType(), QMetaType::fromType<std::nullptr_t>());
        c->setFromAliasValue(QString("vendas@x"));
        QCOMPARE(c->fromAliasValue(), QVariant(QString("vendas@x")));
        QCOMPARE(c->request("op").from, std::optional<QString>("vendas@x"));
        c->setFromAliasValue(QVariant::fromValue(nullptr));
        QCOMPARE(c->fromAlias(), std::nullopt);
        QCOMPARE(c->request("op").from, std::nullopt);
        c->setFromAliasValue(QString("vendas@x"));
        c->setFromAliasValue(QString());
        QCOMPARE(c->fromAlias(), std::nullopt);
        QCOMPARE(c->accountMap(), (QVariantMap{{"id", "acc"}, {"name", "Trabalho"}, {"address", "eu@x"}}));

        QCOMPARE(c->templateAddressee(), QString("ana@x"));
        c->setToList({});
        QCOMPARE(c->recipientSummary(), QString(QChar(0x2014)));
        QCOMPARE(c->templateAddressee(), QString());
    }

    // The shared rewrite menu runs the rewrite itself and hands the composer its start and answer:
    // a failure's code becomes its sentence, and text typed meanwhile comes back with the undo.
    void theRewriteMenusAnswerFinishesTheRewrite() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        auto c = composer(f);
        c->setBody("Oi");
        c->startRewrite();
        QVERIFY(c->suggesting() && !c->rewriteEnabled() && !c->canSuggest());
        // The second argument has two meanings: with false it is an error code, with true it is
        // the new text. Both end the running state; only the second touches the body.
        c->finishRewriteWith(false, "text_empty");
        QVERIFY(!c->suggesting());
        QCOMPARE(c->aiError(), std::optional(textErrorMessage("text_empty")));
        c->startRewrite();
        QVERIFY(!c->aiError());
        c->setBody("Oi, tudo bem");
        c->finishRewriteWith(true, "Olá, tudo bem?");
        QCOMPARE(c->body(), QString("Olá, tudo bem?"));
        c->undoSuggestion();
        QCOMPARE(c->body(), QString("Oi, tudo bem"));
        QVERIFY(f.asked.empty()); // the menu asked the model, not the composer
    }

    // Quick replies are asked for once per newest message and only where answering is the user's
    // move; they show while the body is empty, and a pick becomes the body.
    void quickRepliesFollowTheNewestMessage() {
        Fixture f;
        f.messages = {received("m1", "a@x")};
        f.should = false;
        auto c = composer(f);
        // The key "c|m1" counts as dealt with although shouldSuggest said no and nothing was
        // asked. That is why turning "should" on for the same key below still asks nothing, and
        // only the new key c|m2 does.
        c->loadQuickReplies();
        QVERIFY(f.asked.empty());
        QVERIFY(!c->quickRepliesShown());

        f.should = true;
        c->loadQuickReplies(); // same newest message: not asked again
        QVERIFY(f.asked.empty());
        f.quickKey = "c|m2";
        c->loadQuickReplies();
        QCOMPARE(f.asked, std::vector<QString>{"quick:c|m2"});
        QVERIFY(c->quickRepliesLoading());
        QVERIFY(c->quickRepliesShown());
        f.quickKey = "c|m3";
        c->loadQuickReplies();
        // Answers are matched to the newest key and not to the order of arrival. The late one for
        // m2 neither fills the row nor ends the loading state's wait for m3, whose answer then
        // shows.
        f.quickPending.at(0)({"velho"}); // the answer for m2 comes too late
        QVERIFY(c->quickReplies().isEmpty());
        f.quickPending.at(1)({"Combinado!", "Obrigado."});
        QVERIFY(!c->quickRepliesLoading());
        QCOMPARE(c->quickReplies(), (QStringList{"Combinado!", "Obrigado."}));
        QVERIFY(c->quickRepliesShown());
        // One blank is enough to hide the row: here empty means no characters at all, unlike the
        // rewrite, for which a body of blanks counts as empty.
        c->setBody(" ");
        QVERIFY(!c->quickRepliesShown());
        c->setBody("");
        QVERIFY(c->quickRepliesShown());
        QSignalSpy focus(c.get(), &ReplyComposerState::focusRequested);
        c->pickQuickReply("Obrigado.");
        QCOMPARE(c->body(), QString("Obrigado."));
        QCOMPARE(focus.size(), 1);

        // The user's own message last: the row goes.
        c->setBody("");
        // A new key for which no suggestion is wanted also drops the replies kept from m3. Without
        // that they would reappear under a message they do not answer, since the body is empty
        // again.
        f.should = false;
        f.quickKey = "c|m4";
        c->loadQuickReplies();
        QVERIFY(!c->quickRepliesShown());
    }

    // ---- staged files ----

    void filesAreCountedAgainstTheLimitBeforeTheyAreRead() {
        scripted::always(
            "mail_attachment_stage",
            scripted::answer(
                R"({"id":"s1","name":"a.bin","mime":"application/octet-stream","size":10000000})"));
        // Gives the file its length without writing contents, so files of many megabytes cost
        // little to make.
        const auto file = [&](const QString& name, qint64 size) {
            QFile f(dir_.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.resize(size);
            return QUrl::fromLocalFile(f.fileName());
        };
        StagedAttachments list(EngineClient{engine_});
        // Half the limit is 9,437,184 bytes, as the check further down shows, so one file of
        // 10,000,000 fits and two do not. The first is staged; the other two are refused by their
        // size on disk, and the engine sees a single call.
        list.add({file("a.bin", 10'000'000), file("b.bin", 10'000'000), file("c.bin", 10'000'000)});
        QTRY_COMPARE(list.adding(), 0);
        QTRY_VERIFY(list.error().has_value());
        QCOMPARE(list.files().size(), 1u);
        QCOMPARE(count("mail_attachment_stage"), 1);
        QCOMPARE(*list.error(), attachmentErrorMessage("attachment_too_large"));

        // Exactly the limit passes; one byte more is refused before anything is read.
        StagedAttachments exact(EngineClient{engine_});
        exact.add({file("exact.bin", attachmentLimitBytes)});
        QTRY_COMPARE(count("mail_attachment_stage"), 2);
        QTRY_COMPARE(exact.adding(), 0);
        QVERIFY(!exact.error());
        StagedAttachments over(EngineClient{engine_});
        over.add({file("over.bin", attachmentLimitBytes + 1)});
        // No waiting is needed: the size check runs inside add(), so the refusal is complete when
        // it returns and no file counts as being added.
        QCOMPARE(over.adding(), 0);
        QCOMPARE(*over.error(), attachmentErrorMessage("attachment_too_large"));
        settle();
        QCOMPARE(count("mail_attachment_stage"), 2);

        // A new call clears the old sentence first, even with nothing to add.
        over.add({});
        QVERIFY(!over.error());

        // Files staged by other means are kept whatever they weigh; the next file is then refused.
        StagedAttachments appended(EngineClient{engine_});
        appended.append({{"x", "x.pdf", "application/pdf", attachmentLimitBytes}, {"y", "y", "a/b", 5}});
        QCOMPARE(appended.totalSize(), attachmentLimitBytes + 5);
        StagedAttachments half(EngineClient{engine_});
        // At exactly half the limit the space line stays empty; one byte more, 9,437,185 in all,
        // brings it up with the used and the total size.
        half.append({{"h", "h", "m", attachmentLimitBytes / 2}});
        QCOMPARE(half.spaceLine(), QString());
        half.append({{"i", "i", "m", 1}});
        QCOMPARE(half.spaceLine(),
                 fileSizeText(9'437'185) + " de " + fileSizeText(attachmentLimitBytes) + " usados");
        appended.add({file("tiny.txt", 1)});
        QCOMPARE(*appended.error(), attachmentErrorMessage("attachment_too_large"));
    }

    void mediaTypeNameAndBytesTravel() {
        scripted::always("mail_attachment_stage",
                         scripted::answer(R"({"id":"s","name":"n","mime":"m","size":3})"));
        QFile pdf(dir_.filePath("contrato.pdf"));
        pdf.open(QIODevice::WriteOnly);
        // Three bytes make exactly four Base64 characters with no padding, so "%PD" must arrive as
        // "JVBE".
        pdf.write("%PD");
        pdf.close();
        QFile bare(dir_.filePath("LEIAME"));
        bare.open(QIODevice::WriteOnly);
        bare.write("abc");
        bare.close();
        // A name the JSON text must escape, and bytes of every value.
        QByteArray every;
        // Includes the zero byte and those above 127, which would be cut off or altered if the
        // contents passed through text handling before being encoded.
        for (int i = 0; i < 256; ++i)
            every.append(char(i));
        const QString odd = QString::fromUtf8("nota \"final\" \\ ç.bin");
        QFile oddFile(dir_.filePath(odd));
        oddFile.open(QIODevice::WriteOnly);
        oddFile.write(every);
        oddFile.close();
        StagedAttachments list(EngineClient{engine_});
        list.add({QUrl::fromLocalFile(pdf.fileName()), QUrl::fromLocalFile(bare.fileName()),
                  QUrl::fromLocalFile(oddFile.fileName())});
        QTRY_COMPARE(count("mail_attachment_stage"), 3);
        const auto calls = argumentsOf("mail_attachment_stage");
        QCOMPARE(calls.at(0).at("name"), "contrato.pdf");
        QCOMPARE(calls.at(0).at("mime"), "application/pdf");
        QCOMPARE(calls.at(0).at("data"), "JVBE");
        // The file LEIAME holds plain text, yet gets the general type: the name has no extension
        // to go by, and the contents are not examined. The calls are compared by index, so this
        // also relies on the files being staged in the order given.
        QCOMPARE(calls.at(1).at("mime"), "application/octet-stream");
        QCOMPARE(QString::fromStdString(calls.at(2).at("name").get<std::string>()), odd);
        QCOMPARE(calls.at(2).at("data").get<std::string>(), every.toBase64().toStdString());
        QTRY_COMPARE(list.files().size(), 3u);
        QCOMPARE(list.ids(), (std::vector<QString>{"s", "s", "s"}));
    }

    void refusalsAndSpecialFiles() {
        // The first call, for the empty file, gets this refusal, and the second gets the standing
        // answer. One refused file does not stop the next, and the success that follows does not
        // clear the sentence.
        scripted::script("mail_attachment_stage", scripted::commandFailure("attachment_empty"));
        scripted::always("mail_attachment_stage",
                         scripted::answer(R"({"id":"ok","name":"n","mime":"m","size":1})"));
        QFile empty(dir_.filePath("vazio.txt"));
        empty.open(QIODevice::WriteOnly);
        empty.close();
        QFile one(dir_.filePath("um.txt"));
        one.open(QIODevice::WriteOnly);
        one.write("1");
        one.close();
        StagedAttachments list(EngineClient{engine_});
        list.add({QUrl::fromLocalFile(empty.fileName()), QUrl::fromLocalFile(one.fileName())});
        QTRY_COMPARE(list.files().size(), 1u);
        QTRY_COMPARE(list.adding(), 0);
        QCOMPARE(*list.error(), QString("O arquivo está vazio."));

        // A pipe and a device are never read: the general sentence, and nothing reaches the engine.
        const QString fifo = dir_.filePath("fila");
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const int before = count("mail_attachment_stage");
        // Opening a pipe that has no writer would block, and /dev/zero never ends, so reading
        // either one would hang. They are refused by kind, and the count taken before the loop
        // shows that no call was made for them.
        for (const QString& path : {fifo, QString("/dev/zero")}) {
            StagedAttachments special(EngineClient{engine_});
            special.add({QUrl::fromLocalFile(path)});
            QTRY_COMPARE(special.adding(), 0);
            QCOMPARE(*special.error(), QString("Não foi possível anexar este arquivo. Tente de novo."));
        }
        QCOMPARE(count("mail_attachment_stage"), before);

        // A file that vanished: the general sentence.
        StagedAttachments gone(EngineClient{engine_});
        gone.add({QUrl::fromLocalFile(dir_.filePath("sumiu.txt"))});
        QTRY_VERIFY(gone.error().has_value());
        QCOMPARE(*gone.error(), QString("Não foi possível anexar este arquivo. Tente de novo."));
    }

    void removalAlwaysUnstages() {
        StagedAttachments list(EngineClient{engine_});
        list.append({{"a", "a", "m", 1}, {"b", "b", "m", 1}});
        // The list has no such file and stays at two, but the engine is still asked to unstage the
        // id. That makes three calls in the end: this one and the two from discardAll().
        list.removeId("zzz");
        QCOMPARE(list.files().size(), 2u);
        list.discardAll();
        // The list is empty as soon as discardAll() returns; the engine's calls follow on its own
        // threads, so only their count is waited for.
        QVERIFY(list.files().empty());
        QTRY_COMPARE(count("mail_attachment_unstage"), 3);
        // Each unstage is its own engine call, and the engine may take them in any order.
        std::vector<std::string> ids;
        for (const auto& call : argumentsOf("mail_attachment_unstage"))
            ids.push_back(call.at("id").get<std::string>());
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (std::vector<std::string>{"a", "b", "zzz"}));
    }
};

} // namespace composer_state

// Defines the entry point for this class under the name runComposerStateTests, without a graphical
// application.
CORVELLA_QTEST_GUILESS_MAIN(runComposerStateTests, composer_state::ComposerState)
#include "ComposerStateTest.moc"
