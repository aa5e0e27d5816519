/*
 * Checks the reading warm-up at three levels: the plain stage functions, the ReadingWarmup object
 * fed with window state, and the detail model filled with warm-up content. The first three tests
 * run tables of cases in a loop, so a rule is a row, and time passing is just the settled event,
 * with no window or timer involved. The fourth test drives the object through its setters, and the
 * last counts what reaches the reading operations. Two pieces of shared state are touched, the
 * enabled flag and the default operations pointer, so the order of the calls that set them
 * matters.
 */
#include "conversation/ReadingWarmup.h"

#include "conversation/ConversationDetailModel.h"
#include "conversation/ReadingOperations.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// In a namespace of its own: the unity build puts other suites' files after this one.
namespace reading_warmup_test {

using namespace corvella::app;
using namespace corvella::app::warmup;

namespace {

// Folds the events through next(), using the parameter itself as the running stage. From waiting,
// frameDrawn then settled gives settling, then done. An empty list returns the starting stage
// unchanged.
Stage stageAfter(const std::vector<Event>& events, Stage from = Stage::waiting) {
    for (Event e : events)
        from = next(from, e);
    return from;
}

// Counts whatever reaches the reading operations.
class CountingReadingOperations : public reading::ReadingOperations {
public:
    // One counter shared by every override, so it tells that something got through and how often,
    // but not which operation it was.
    int calls = 0;
    void conversationOpened(const Conversation&) override { ++calls; }
    void trustSender(const Conversation&, const QString&, const QString&) override { ++calls; }
    void move(const Conversation&, const reading::MoveDestination&) override { ++calls; }
    void archive(const Conversation&) override { ++calls; }
    void toggleStar(const Conversation&) override { ++calls; }
    void blockSender(const Conversation&) override { ++calls; }
    void mute(const Conversation&, bool) override { ++calls; }
    void print(const Conversation&) override { ++calls; }
    void createRule(const Conversation&) override { ++calls; }
    void forward(const Conversation&) override { ++calls; }
    void forwardMessage(const Conversation&, const ConversationMessage&) override { ++calls; }
    void newTask(const Conversation&, const ConversationMessage*) override { ++calls; }
    void openAttachment(const ConversationMessage&, const MailAttachment&, bool) override { ++calls; }
    void previewAttachment(const ConversationMessage&, const MailAttachment&) override { ++calls; }
    void saveOriginal(const ConversationMessage&) override { ++calls; }
    void resolveSend(int, const QString&) override { ++calls; }
    void undoSend(const QString&) override { ++calls; }
    void dismissFolderSuggestion(const Conversation&) override { ++calls; }
    void acceptFolderSuggestion(const Conversation&) override { ++calls; }
    void setBillPaid(const Conversation&, bool) override { ++calls; }
    void readBillFromPDF(const Conversation&, const QString&) override { ++calls; }
    void editBill(const Conversation&) override { ++calls; }
    void editTask(const TaskEditorTarget&) override { ++calls; }
};

} // namespace

// The rows treat done and skipped as final: no later event in them leads out. Held is different,
// as columnFree leads back to waiting and conversationShown leads to skipped.
TEST(ReadingWarmup, RunsOnceTheWindowStoodStillAndGivesWayToTheUser) {
    using E = Event;
    struct Case {
        const char* what;
        std::vector<Event> events;
        // The stage expected after the last event only; the stages passed on the way are not
        // compared.
        Stage stage;
    };
    // Being freed goes back to waiting, not to settling, so a new frame has to come first. The row
    // "free again and still" runs settling, held, waiting, settling, done; the row after it lacks
    // the second frame, so its settled event finds the stage at waiting and changes nothing.
    const std::vector<Case> cases = {
        {"nothing drawn yet", {}, Stage::waiting},
        {"the first frame starts the quiet moment", {E::frameDrawn}, Stage::settling},
        {"a quiet moment before any frame does nothing", {E::settled}, Stage::waiting},
        {"still for a moment: the view is made, drawn and let go", {E::frameDrawn, E::settled}, Stage::done},
        {"more frames while settling keep it settling",
         {E::frameDrawn, E::frameDrawn, E::frameDrawn},
         Stage::settling},
        {"done stays done",
         {E::frameDrawn, E::settled, E::conversationShown, E::columnFree, E::frameDrawn, E::settled},
         Stage::done},
        {"done stays done when the column is busy later",
         {E::frameDrawn, E::settled, E::columnBusy},
         Stage::done},
        {"a conversation shown before the first frame skips it", {E::conversationShown}, Stage::skipped},
        {"a conversation shown while settling skips it",
         {E::frameDrawn, E::conversationShown},
         Stage::skipped},
        {"skipped stays skipped",
         {E::conversationShown, E::columnFree, E::frameDrawn, E::settled},
         Stage::skipped},
        {"a composer or another area holds it", {E::frameDrawn, E::columnBusy}, Stage::held},
        {"held, frames and quiet moments wait", {E::columnBusy, E::frameDrawn, E::settled}, Stage::held},
        {"free again: waits for a frame", {E::columnBusy, E::columnFree}, Stage::waiting},
        {"free again and still: warmed",
         {E::frameDrawn, E::columnBusy, E::columnFree, E::frameDrawn, E::settled},
         Stage::done},
        {"free again, not yet drawn: the quiet moment alone does nothing",
         {E::frameDrawn, E::columnBusy, E::columnFree, E::settled},
         Stage::waiting},
        {"held, then a conversation: skipped", {E::columnBusy, E::conversationShown}, Stage::skipped},
    };
    // Comparing names instead of enum values makes a failure readable, and the row's text says
    // which case it was.
    for (const Case& c : cases)
        EXPECT_EQ(stageName(stageAfter(c.events)), stageName(c.stage)) << c.what;
}

TEST(ReadingWarmup, TheQuietMomentStartsAgainOnEveryFrameWhileSettling) {
    struct Case {
        const char* what;
        // The stage before the event arrives, not the one it leads to: the first frame is listed
        // under waiting although it moves on to settling.
        Stage stage;
        Event event;
        bool restarts;
    };
    // Only a frame drawn while waiting or settling restarts the moment here. Freeing a held column
    // does not, because that leads to waiting, where the next frame starts it.
    const std::vector<Case> cases = {
        {"the first frame", Stage::waiting, Event::frameDrawn, true},
        {"a frame while settling", Stage::settling, Event::frameDrawn, true},
        {"the column freed again while settling", Stage::settling, Event::columnFree, false},
        {"the quiet moment passed", Stage::settling, Event::settled, false},
        {"the column freed after it was held", Stage::held, Event::columnFree, false},
        {"a frame once done", Stage::done, Event::frameDrawn, false},
        {"a frame while held", Stage::held, Event::frameDrawn, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restartsQuiet(c.stage, c.event), c.restarts) << c.what;
}

// A shown conversation wins over an open composer, so both of its rows give conversationShown. The
// composer makes the difference for the empty state, turning columnFree into columnBusy.
TEST(ReadingWarmup, TheColumnIsFreeOnlyInItsEmptyStateWithoutAComposer) {
    struct Case {
        const char* kind;
        bool composing;
        Event event;
    };
    const std::vector<Case> cases = {
        {"empty", false, Event::columnFree},
        {"empty", true, Event::columnBusy},
        {"conversation", false, Event::conversationShown},
        {"conversation", true, Event::conversationShown},
        {"multi", false, Event::columnBusy},
        {"agenda", false, Event::columnBusy},
        {"task", false, Event::columnBusy},
        {"tasksEmpty", false, Event::columnBusy},
        {"subscriptionsEmpty", false, Event::columnBusy},
        {"assistant", false, Event::columnBusy},
    };
    // The casts let the enum values be compared and printed as plain numbers. The suffix tells
    // apart the rows that share a kind.
    for (const Case& c : cases)
        EXPECT_EQ(int(columnEvent(QString::fromLatin1(c.kind), c.composing)), int(c.event))
            << c.kind << (c.composing ? " composing" : "");
}

// The flag counts at construction: the first object stays skipped even though the flag is on again
// by the time its stage is read.
TEST(ReadingWarmup, AWindowMadeWhileItIsOffNeverWarms) {
    ReadingWarmup::setEnabled(false);
    ReadingWarmup off;
    // Has to come after the first object is made and before the second. It also leaves the flag on
    // for tests that run later.
    ReadingWarmup::setEnabled(true);
    ReadingWarmup on;
    EXPECT_EQ(off.stageText(), QStringLiteral("skipped"));
    EXPECT_EQ(on.stageText(), QStringLiteral("waiting"));
    // The window's state as its bindings hand it over: a conversation already shown skips it.
    on.setDetailKind(QStringLiteral("empty"));
    EXPECT_EQ(on.stageText(), QStringLiteral("waiting"));
    // The kind is still "empty" from the call above, so the composer alone turns the column from
    // free to busy.
    on.setComposing(true);
    EXPECT_EQ(on.stageText(), QStringLiteral("held"));
    on.setComposing(false);
    EXPECT_EQ(on.stageText(), QStringLiteral("waiting"));
    // Skips straight from waiting; no frame has been reported to this object at any point.
    on.setDetailKind(QStringLiteral("conversation"));
    EXPECT_EQ(on.stageText(), QStringLiteral("skipped"));
}

// The detail shows the warm-up's own conversation with the cards most messages carry, and nothing
// done to it reaches an operation, even where a recorder stands in for the model's.
TEST(ReadingWarmup, ItsDetailShowsTheCommonCardsAndReachesNothing) {
    // Declared before the model, so it is destroyed after it.
    CountingReadingOperations counting;
    // Set before the model is made, so the recorder is already the default whenever the model
    // looks it up.
    reading::setDefaultReadingOperations(&counting);
    ConversationDetailModel detail;
    detail.setWarmup(true);
    // Asserted rather than expected, because the card checks below mean nothing without a
    // conversation.
    ASSERT_TRUE(detail.found());
    const QVariantList cards = detail.messages();
    ASSERT_EQ(cards.size(), 4);
    // True if at least one card matches. It does not pin down which card, and one card may satisfy
    // several of the checks below.
    const auto any = [&](const std::function<bool(const QVariantMap&)>& has) {
        return std::any_of(cards.begin(), cards.end(), [&](const QVariant& c) { return has(c.toMap()); });
    };
    // A missing key yields an invalid QVariant, which reads as false, so this check needs the key
    // to be present and set.
    EXPECT_TRUE(any([](const QVariantMap& c) { return c.value("divider").toBool(); }));
    EXPECT_TRUE(any([](const QVariantMap& c) { return c.value("own").toBool(); }));
    // Both conditions must hold on the same card: a plain body whose text includes a letter
    // outside ASCII.
    EXPECT_TRUE(any([](const QVariantMap& c) {
        return c.value("plainBody").toBool() && c.value("plainText").toString().contains(QStringLiteral("ç"));
    }));
    EXPECT_TRUE(any([](const QVariantMap& c) { return !c.value("plainBody").toBool(); })); // a link
    EXPECT_TRUE(any([](const QVariantMap& c) { return c.value("trimmed").toBool(); }));
    EXPECT_TRUE(any([](const QVariantMap& c) { return !c.value("attachments").toList().isEmpty(); }));
    // The flag sits one map deeper. A card without a deadline gives an empty map, so it reads as
    // not shown instead of failing.
    EXPECT_TRUE(
        any([](const QVariantMap& c) { return c.value("deadline").toMap().value("shown").toBool(); }));
    EXPECT_TRUE(any([](const QVariantMap& c) { return c.value("alert").toMap().value("shown").toBool(); }));
    // No picture is asked for: the header names no address.
    EXPECT_EQ(detail.header().value("counterpart").toString(), QString());

    // These calls go through the model's own entry points, as a user's actions would, and the last
    // two name a message by its id.
    detail.runOpeningWork();
    detail.archive();
    detail.toggleStar();
    detail.reportSpam();
    detail.newTask();
    detail.saveOriginal(QStringLiteral("warmup-1"));
    detail.openAttachment(QStringLiteral("warmup-1"), QStringLiteral("2"), true);
    // One check covers all seven calls above, since each override would have raised the same
    // counter.
    EXPECT_EQ(counting.calls, 0);
    // The recorder is a local, so clearing the pointer here keeps later tests from reaching an
    // object that is gone once this body ends.
    reading::setDefaultReadingOperations(nullptr);
}

} // namespace reading_warmup_test
