/*
 * Checks the code around a designed mail shown as a web page, with the tests playing the page and
 * the engine. They post the page's messages to a MailWebController, report navigations and failed
 * loads, and move a manual clock, then compare the recorded callbacks. The controller puts off
 * heights and failures to a later turn, so a test has to call turn() before it looks at them. Its
 * documents live in the shared MailDocuments store under addresses of their own. Further tests
 * cover the engine's flags, the cache of answers, and the release of memory after pages are let
 * go.
 */
#include "conversation/MailWebController.h"

#include "conversation/MailDocuments.h"
#include "conversation/MailWebEngine.h"
#include "conversation/PageRelease.h"
#include "conversation/RichCardState.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QCoreApplication>
#include <QVariantMap>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvella::app;

namespace {

// Makes the application on first use and keeps it until the process ends, as Qt allows one at a
// time. QCoreApplication refers to argc and argv for its whole life, which is why they are static
// as well.
QCoreApplication& webApplication() {
    static int argc = 1;
    static char name[] = "mailweb";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs what waits for a later turn of the main thread.
void turn() {
    // Delivers the queued calls directly, without running an event loop, so no real time has to
    // pass and nothing else runs in between.
    QCoreApplication::sendPostedEvents();
}

// A height message as the page posts it. The value is a QVariant so that tests can also send
// texts, flags or nothing.
QVariantMap height(const QVariant& value) {
    return {{"type", "height"}, {"value", value}};
}

// A controller on a hand-moved clock, with every callback written down in order.
struct View {
    QCoreApplication& app = webApplication(); // before the controller's default clock
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    // Tied to the clock above: moving that clock is what makes these timers fire. The controller
    // is declared after both, and so is destroyed before them.
    ManualTimers timers{&clock};
    MailWebController controller;
    QStringList calls;
    int heightWrites = 0;
    View() {
        // Has to come before update(), which starts the time-out of the first document; that
        // time-out must run on the manual clock.
        controller.setTime(&clock, &timers);
        QObject::connect(&controller, &MailWebController::linkActivated,
                         [this](const QUrl& url, const QString& text) {
                             calls << "link " + url.toString() + " [" + text + "]";
                         });
        QObject::connect(&controller, &MailWebController::hovered, [this](const QUrl& url) {
            // An empty address means that the pointer left the link; "nil" keeps such a call
            // visible in the list.
            calls << "hover " + (url.isEmpty() ? "nil" : url.toString());
        });
        QObject::connect(&controller, &MailWebController::remoteImages,
                         [this](int n) { calls << "images " + QString::number(n); });
        QObject::connect(&controller, &MailWebController::failed, [this] { calls << "failure"; });
        QObject::connect(&controller, &MailWebController::heightChanged, [this] { ++heightWrites; });
        // Every View starts with a document loaded, remote images not allowed and the time-out
        // running.
        controller.update("<p>Olá</p>", false);
    }
    // Goes straight to the controller, past the bridge object that a page would call.
    void post(const QVariant& message) { controller.handle(message); }
};

// A height must be a number above 0 and at most 100000. The text "300" and the flag true are
// refused although a QVariant could convert both to numbers. A refused value also leaves the
// height at 120, its value before any page has reported one.
TEST(MailWebController, HeightsOutsideTheRangeFailAndLeaveTheHeightAlone) {
    struct Case {
        const char* name;
        QVariant value;
        bool fails;
    };
    const Case cases[] = {
        {"zero", 0, true},
        {"negative", -1, true},
        {"not a number", std::nan(""), true},
        {"infinite", std::numeric_limits<double>::infinity(), true},
        {"above the cap", 100001, true},
        {"a text", QString("300"), true},
        {"a flag", true, true},
        {"missing", QVariant(), true},
        {"the cap", 100000, false},
        {"a fraction", 0.5, false},
    };
    for (const Case& c : cases) {
        View v;
        v.post(height(c.value));
        turn();
        EXPECT_EQ(v.calls.contains("failure"), c.fails) << c.name;
        if (c.fails)
            EXPECT_EQ(v.controller.height(), 120) << c.name;
        else
            EXPECT_EQ(v.controller.height(), c.value.toDouble()) << c.name;
    }
}

// A new height is compared with the one last written: 300.4 is 0.4 away from 300 and is ignored,
// 301 is a whole point away and is written.
TEST(MailWebController, OnlyChangesAboveHalfAPointAreWrittenAndABurstWritesItsLast) {
    View v;
    v.post(height(300));
    turn();
    EXPECT_EQ(v.controller.height(), 300);
    v.post(height(300.4));
    turn();
    EXPECT_EQ(v.controller.height(), 300);
    v.post(height(301));
    turn();
    EXPECT_EQ(v.controller.height(), 301);

    View burst;
    // Three heights before one turn: each replaces the one waiting, so a single write of 410
    // follows and 200 and 250 are never seen.
    burst.post(height(200));
    burst.post(height(250));
    burst.post(height(410));
    EXPECT_EQ(burst.heightWrites, 0) << "nothing is written on the turn the messages arrive";
    turn();
    EXPECT_EQ(burst.heightWrites, 1);
    EXPECT_EQ(burst.controller.height(), 410);
}

// The three kinds of failure (a bad height, the page's process ending, a failed load) share one
// pending report, so the listener hears of them once.
TEST(MailWebController, FailuresOfOneTurnAreOneReportAndAValidHeightCancelsIt) {
    View v;
    v.post(height(0));
    v.controller.renderProcessTerminated();
    v.controller.loadFailed(v.controller.documentUrl());
    turn();
    EXPECT_EQ(v.calls, QStringList({"failure"}));

    View saved;
    // The failure is only pending until the turn, so the valid height after it can still withdraw
    // it, and the height is written as usual.
    saved.post(height(-5));
    saved.post(height(480));
    turn();
    EXPECT_EQ(saved.calls, QStringList());
    EXPECT_EQ(saved.controller.height(), 480);
}

TEST(MailWebController, TwelveSecondsWithoutAHeightFailOnTheInjectedClock) {
    View v;
    // One millisecond short of the 12 seconds, to pin the limit exactly.
    v.clock.advanceMs(11999);
    turn();
    EXPECT_EQ(v.calls, QStringList());
    v.clock.advanceMs(1);
    turn();
    EXPECT_EQ(v.calls, QStringList({"failure"}));

    View shown;
    shown.post(height(300));
    turn();
    // Five times the limit, so a time-out that was still running would certainly have fired.
    shown.clock.advance(60);
    turn();
    EXPECT_EQ(shown.calls, QStringList()) << "a valid height ends the time-out";
}

// A document is its HTML together with the permission for images, and update() says whether it had
// to load again. Changing either one gives a new address and drops the old document from the
// store.
TEST(MailWebController, TheSameDocumentNeverReloadsAndImagesReloadWithANewTimeout) {
    View v;
    const QUrl first = v.controller.documentUrl();
    ASSERT_TRUE(MailDocuments::shared().find(first).has_value());
    EXPECT_FALSE(MailDocuments::shared().allowsImages(first));
    // Uses up 10 of the 12 seconds. The reload below has to start the count again: 10 more seconds
    // bring the total to 20 without a failure, and the last 2 complete the new 12.
    v.clock.advance(10);
    EXPECT_FALSE(v.controller.update("<p>Olá</p>", false));
    EXPECT_EQ(v.controller.documentUrl(), first);

    EXPECT_TRUE(v.controller.update("<p>Olá</p>", true));
    const QUrl second = v.controller.documentUrl();
    EXPECT_NE(second, first);
    EXPECT_FALSE(MailDocuments::shared().find(first).has_value()) << "the old document is gone";
    EXPECT_TRUE(MailDocuments::shared().allowsImages(second));
    v.clock.advance(10);
    turn();
    EXPECT_EQ(v.calls, QStringList()) << "the time-out started again with the reload";
    v.clock.advance(2);
    turn();
    EXPECT_EQ(v.calls, QStringList({"failure"}));
}

// Each message is a dictionary with a text under "type"; anything else is ignored. A link needs a
// usable href, but a text of the wrong type only becomes empty. A hover with an absent, null or
// unreadable href still reports "nil", so that the address shown for the last link goes away.
// Image counts must be whole numbers: 5.0 passes, 2.5 and "3" do not.
TEST(MailWebController, ScriptMessagesBecomeCallbacks) {
    struct Case {
        const char* name;
        QVariant message;
        QStringList calls;
    };
    // Lists the pairs of one message and wraps the result as the single QVariant that handle()
    // takes.
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> pairs) {
        QVariantMap m;
        for (const auto& [k, v] : pairs)
            m.insert(k, v);
        return QVariant(m);
    };
    const Case cases[] = {
        {"a link",
         map({{"type", "link"}, {"href", "https://loja.com.br/a"}, {"text", "Comprar"}}),
         {"link https://loja.com.br/a [Comprar]"}},
        {"spaces and tabs trimmed",
         map({{"type", "link"}, {"href", " \t https://a.com/x\t "}, {"text", "x"}}),
         {"link https://a.com/x [x]"}},
        {"a line break is not trimmed",
         map({{"type", "link"}, {"href", "\nhttps://a.com/x"}, {"text", "x"}}),
         {}},
        {"an empty href", map({{"type", "link"}, {"href", ""}, {"text", "x"}}), {}},
        {"only blanks", map({{"type", "link"}, {"href", " \t "}, {"text", "x"}}), {}},
        {"a relative href", map({{"type", "link"}, {"href", "/conta"}, {"text", "x"}}), {"link /conta [x]"}},
        {"href not a text", map({{"type", "link"}, {"href", 3}, {"text", "x"}}), {}},
        {"text not a text",
         map({{"type", "link"}, {"href", "mailto:a@b.com"}, {"text", 3}}),
         {"link mailto:a@b.com []"}},
        {"hover", map({{"type", "hover"}, {"href", " https://a.com "}}), {"hover https://a.com"}},
        {"hover off", map({{"type", "hover"}, {"href", QVariant::fromValue(nullptr)}}), {"hover nil"}},
        {"hover missing", map({{"type", "hover"}}), {"hover nil"}},
        {"hover unparsable", map({{"type", "hover"}, {"href", "http://[::1"}}), {"hover nil"}},
        {"images", map({{"type", "images"}, {"value", 3}}), {"images 3"}},
        {"images as a whole double", map({{"type", "images"}, {"value", 5.0}}), {"images 5"}},
        {"images fractional", map({{"type", "images"}, {"value", 2.5}}), {}},
        {"images a text", map({{"type", "images"}, {"value", "3"}}), {}},
        {"unknown type", map({{"type", "scroll"}, {"value", 3}}), {}},
        {"type not a text", map({{"type", 1}}), {}},
        {"no type", map({{"value", 3}}), {}},
        {"not a dictionary", QVariant(QStringList{"height", "300"}), {}},
    };
    for (const Case& c : cases) {
        // A fresh view for each message, so the list holds the calls of that message alone.
        View v;
        v.post(c.message);
        turn();
        EXPECT_EQ(v.calls, c.calls) << c.name;
    }
}

// After tearDown() nothing may reach the listener: not the height already waiting, not later
// messages, and not the time-out. The document leaves the store too.
TEST(MailWebController, MessagesAfterTeardownAreDropped) {
    View v;
    const QUrl url = v.controller.documentUrl();
    v.post(height(300)); // waits for a later turn
    v.controller.tearDown();
    v.post(height(400));
    v.post(QVariantMap{{"type", "link"}, {"href", "https://a.com"}, {"text", "a"}});
    v.post(QVariantMap{{"type", "images"}, {"value", 2}});
    v.controller.renderProcessTerminated();
    // Past the 12 seconds, so a time-out left running would report a failure here.
    v.clock.advance(20);
    turn();
    EXPECT_EQ(v.calls, QStringList());
    EXPECT_EQ(v.controller.height(), 120);
    EXPECT_FALSE(MailDocuments::shared().find(url).has_value());

    // The bridge the page calls holds the controller weakly.
    webApplication();
    // On the heap, so that it can be deleted while the test still watches its bridge.
    auto* controller = new MailWebController;
    // The QPointer turns null when the bridge is destroyed, which shows that the bridge goes with
    // its controller.
    QPointer<MailWebBridge> bridge = static_cast<MailWebBridge*>(controller->bridge());
    // Stands for a page that calls a bridge with no controller behind it: the message must be
    // ignored and not reach through a null pointer.
    auto* orphan = new MailWebBridge(nullptr);
    delete controller;
    EXPECT_TRUE(bridge.isNull());
    orphan->postMessage(height(300)); // nothing behind it: dropped
    delete orphan;
}

// The controller's own document may load only in the main frame, and only as a typed or other
// navigation; even reloading it is refused. Everything else is refused as well, and of those
// refusals only a click in the main frame is passed on as a link, with an empty text.
TEST(MailWebController, OnlyTheOwnDocumentLoadsAndOnlyAClickIsHandedOn) {
    using N = MailWebController::Navigation;
    struct Case {
        const char* name;
        // Chooses the view's own address in place of url. The table can't hold that address,
        // because each view gets its document only when it is made.
        bool own;
        QString url;
        N kind;
        bool mainFrame;
        bool allowed;
        QStringList calls;
    };
    const Case cases[] = {
        {"the document load", true, {}, N::typed, true, true, {}},
        {"the document as other", true, {}, N::other, true, true, {}},
        {"the document in a frame", true, {}, N::typed, false, false, {}},
        {"the document reloaded", true, {}, N::reload, true, false, {}},
        {"a clicked link", false, "https://a.com/", N::linkClicked, true, false, {"link https://a.com/ []"}},
        {"a clicked link in a frame", false, "https://a.com/", N::linkClicked, false, false, {}},
        {"a meta refresh", false, "https://a.com/", N::other, true, false, {}},
        {"a redirect", false, "https://a.com/", N::redirect, true, false, {}},
        {"a form", false, "https://a.com/", N::formSubmitted, true, false, {}},
        {"another document", false, "corvella-mail://message/other", N::typed, true, false, {}},
        {"history", false, "https://a.com/", N::backForward, true, false, {}},
    };
    for (const Case& c : cases) {
        View v;
        const QUrl url = c.own ? v.controller.documentUrl() : QUrl(c.url);
        EXPECT_EQ(v.controller.allowNavigation(url, int(c.kind), c.mainFrame), c.allowed) << c.name;
        turn();
        EXPECT_EQ(v.calls, c.calls) << c.name;
    }
}

// A failed load is matched by address, so only the document now shown can turn it into a failure.
TEST(MailWebController, OnlyTheOwnDocumentsFailedLoadCounts) {
    View v;
    v.controller.loadFailed(QUrl("https://a.com/")); // a refused navigation is reported as failed too
    turn();
    EXPECT_EQ(v.calls, QStringList());
    v.controller.loadFailed(v.controller.documentUrl());
    turn();
    EXPECT_EQ(v.calls, QStringList({"failure"}));
}

// A width that is missing, infinite or not a number falls back to 680, a negative one becomes 0,
// and any other is used as it is, fractions included.
TEST(MailWebController, TheViewAsksForItsWidth) {
    EXPECT_EQ(MailWebController::fittingWidth(QVariant()), 680);
    EXPECT_EQ(MailWebController::fittingWidth(std::numeric_limits<double>::infinity()), 680);
    EXPECT_EQ(MailWebController::fittingWidth(std::nan("")), 680);
    EXPECT_EQ(MailWebController::fittingWidth(-20), 0);
    EXPECT_EQ(MailWebController::fittingWidth(0), 0);
    EXPECT_EQ(MailWebController::fittingWidth(512.5), 512.5);
}

// The engine draws only the part of the page near the screen: the visible part and 400 points each
// side, moved when the visible part comes within 100 points of its edge.
TEST(MailWebController, TheDrawnBandFollowsTheVisiblePart) {
    using Band = MailWebController::Band;
    // The band when there is nothing to draw: one point high rather than empty.
    const Band idle{0, 1};
    struct Case {
        const char* name;
        // Where the visible part starts and ends, in the page's own coordinates, and the page's
        // height. The first two may lie outside the page, as when it is still below the window.
        double top, bottom, content;
        // The result depends on the band already in place, which is kept while it still serves, so
        // that scrolling does not move it at each step.
        Band current, expected;
    };
    // For 2000 to 2900, the margins give 1600 to 3300, a height of 1700. At the end of the page,
    // 3100 to 4800 is cut at 4000, leaving 900. Fractions round outwards: 600.5 to 2300.25 becomes
    // 600 to 2301, a height of 1701. With the band 0 to 1300, a visible part ending at 1250 is 50
    // from its edge, so the band moves. A band of 1700 around a visible part of 400 is too tall
    // and shrinks to 800.
    const Case cases[] = {
        {"the top of a long page", 0, 900, 4000, {0, 120}, {0, 1300}},
        {"scrolled a little: kept", 50, 950, 4000, {0, 1300}, {0, 1300}},
        {"within 100 of the edge: kept", 200, 1100, 4000, {0, 1300}, {0, 1300}},
        {"nearer the edge: moved", 350, 1250, 4000, {0, 1300}, {0, 1650}},
        {"the middle", 2000, 2900, 4000, {0, 1650}, {1600, 1700}},
        {"the end of the page on screen", 3500, 4400, 4000, {1600, 1700}, {3100, 900}},
        {"fractions widen to whole points", 1000.5, 1900.25, 4000, idle, {600, 1701}},
        {"a short page, whole", 0, 900, 300, idle, {0, 300}},
        {"just below the window, within the margin", -1200, -300, 4000, idle, {0, 100}},
        {"far below the window", -2000, -1100, 4000, {0, 1300}, idle},
        {"far above the window", 5000, 5900, 4000, {3100, 900}, idle},
        {"the page shrank under the band", 0, 900, 800, {0, 1300}, {0, 800}},
        {"the window shrank", 0, 400, 4000, {0, 1700}, {0, 800}},
        {"nothing visible", 300, 300, 4000, {0, 1300}, idle},
        {"not a number", std::nan(""), 900, 4000, {0, 1300}, idle},
        {"an empty page", 0, 900, 0, {0, 1300}, idle},
    };
    for (const Case& c : cases) {
        const Band band = MailWebController::bandFor(c.top, c.bottom, c.content, c.current);
        EXPECT_EQ(band.top, c.expected.top) << c.name;
        EXPECT_EQ(band.height, c.expected.height) << c.name;
    }
}

// The band is worked out again whenever the place or the height changes, and bandChanged is sent
// only when the result differs.
TEST(MailWebController, TheBandMovesWithThePlaceAndTheHeight) {
    View v;
    int moves = 0;
    QObject::connect(&v.controller, &MailWebController::bandChanged, [&] { ++moves; });
    v.post(height(4000));
    turn();
    // Not placed yet: the top of the page, as at the top of a screen.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(v.controller.bandTop(), 0);
    // What a visible part from 0 to 1000 gives with the margin of 400 below it; the margin above
    // is cut at the top of the page.
    EXPECT_EQ(v.controller.bandHeight(), 1400);
    v.controller.place(0, 900);
    v.controller.place(60, 960);
    EXPECT_EQ(moves, 1) << "a band that covers the visible part and is not too tall is kept";
    v.controller.place(2000, 2900);
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(v.controller.bandTop(), 1600);
    EXPECT_EQ(v.controller.bandHeight(), 1700);
    // Set directly and not through a message, so it takes effect without a turn. The band keeps
    // its top at 1600, and the page's new end at 1800 leaves 200 of it.
    v.controller.setHeight(1800); // the content shrank under the band
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(v.controller.bandTop(), 1600);
    EXPECT_EQ(v.controller.bandHeight(), 200);
    // Far outside the window even with the margin, so the band falls back to its one point.
    v.controller.place(-5000, -4100);
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(v.controller.bandHeight(), 1);
}

// Only the exact address that add() returned finds a document. The same key under another host or
// with a query, an unknown key and an empty key all find nothing, and an address outside the store
// never allows images.
TEST(MailDocuments, OnlyAKeyOfTheMailHostIsADocument) {
    const QUrl url = MailDocuments::shared().add({"<p>x</p>", false});
    EXPECT_EQ(url.scheme(), "corvella-mail");
    EXPECT_EQ(url.host(), "message");
    EXPECT_TRUE(MailDocuments::shared().find(url).has_value());
    QUrl other = url;
    other.setHost("elsewhere");
    EXPECT_FALSE(MailDocuments::shared().find(other).has_value());
    QUrl query = url;
    query.setQuery("a=1");
    EXPECT_FALSE(MailDocuments::shared().find(query).has_value());
    EXPECT_FALSE(MailDocuments::shared().find(QUrl("corvella-mail://message/unknown")).has_value());
    EXPECT_FALSE(MailDocuments::shared().find(QUrl("corvella-mail://message/")).has_value());
    EXPECT_FALSE(MailDocuments::shared().allowsImages(QUrl("https://a.com/")));
    // The store is shared by the whole process, so a document stays until it is removed.
    MailDocuments::shared().remove(url);
    EXPECT_FALSE(MailDocuments::shared().find(url).has_value());
}

} // namespace

// The engine's flags: the mail views' own are added to the environment's, a flag the environment
// names keeps its value, and the zygotes go only where the sandbox is already off.
TEST(MailWebEngineFlags, AddsTheMailFlagsAndKeepsTheGivenOnes) {
    // The expected value also fixes the order: the given flags first, with spaces tidied, then
    // those of the mail views that are still lacking. Flags are matched by their full name up to
    // the equals sign, so a given --js-flags with another value holds back the mail views' own,
    // while --process-per-site-x does not count as --process-per-site.
    struct Case {
        const char* name;
        QByteArray given;
        bool sandboxed;
        QByteArray expected;
    };
    const Case cases[] = {
        {"sandboxed, nothing given", "", true, "--process-per-site --js-flags=--lite-mode"},
        {"without the sandbox", "", false, "--process-per-site --js-flags=--lite-mode --no-zygote"},
        {"given flags come first", "  --disable-gpu ", true,
         "--disable-gpu --process-per-site --js-flags=--lite-mode"},
        {"a given V8 flag stays the only one", "--js-flags=--max-lazy", false,
         "--js-flags=--max-lazy --process-per-site --no-zygote"},
        {"nothing twice", "--process-per-site --js-flags=--lite-mode --no-zygote", false,
         "--process-per-site --js-flags=--lite-mode --no-zygote"},
        {"runs of spaces", "--disable-gpu   --no-zygote", false,
         "--disable-gpu --no-zygote --process-per-site --js-flags=--lite-mode"},
        {"a longer flag is another flag", "--process-per-site-x", true,
         "--process-per-site-x --process-per-site --js-flags=--lite-mode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mailWebEngineFlags(c.given, c.sandboxed).toStdString(), c.expected.toStdString()) << c.name;
}

// Pages let go in a burst (leaving a conversation with several designed messages, or scrolling past
// them) hand their memory back once, the quiet time after the last; pages let go far apart, once each.
TEST(PageRelease, OneReleaseAQuietTimeAfterTheLastPageOfABurst) {
    webApplication();
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    ManualTimers timers{&clock};
    int releases = 0;
    PageRelease release(&timers, [&] { ++releases; });
    EXPECT_FALSE(release.pending());

    release.pageLetGo();
    // Stops 500 ms short of the quiet time, so each further page finds the timer still running and
    // starts it afresh. By the end, well over one quiet time has passed since the first page, yet
    // nothing was released.
    clock.advanceMs(PageRelease::quietMs - 500);
    release.pageLetGo();
    clock.advanceMs(PageRelease::quietMs - 500);
    release.pageLetGo();
    // Now one millisecond short, counted from the last page.
    clock.advanceMs(PageRelease::quietMs - 1);
    EXPECT_EQ(releases, 0);
    EXPECT_TRUE(release.pending());
    clock.advanceMs(1);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(release.pending());
    // The timer must not repeat: a long wait with no new page brings no second release.
    clock.advanceMs(10 * PageRelease::quietMs);
    EXPECT_EQ(releases, 1);

    release.pageLetGo();
    clock.advanceMs(PageRelease::quietMs);
    EXPECT_EQ(releases, 2);
    // Nothing is left ticking once the last release is done.
    EXPECT_EQ(timers.running(), 0);
}

// What a thread of the web engine frees leaves the process, as a page's blocks do once it is let
// go: a thread that freed a 30 MiB block (which, left to glibc, raises its thresholds) and then
// 40 blocks of 1 MiB keeps none of them resident after the trim. Left to glibc, its arena kept the
// 40 MiB at its free top, where the trim does not reach.
TEST(PageRelease, WhatAThreadFreesLeavesTheProcess) {
    // Where the suite runs under the address sanitizer (its runtime is loaded whether or not this
    // file was compiled for it), its allocator stands in for the C library's.
    if (::dlsym(RTLD_DEFAULT, "__asan_init"))
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap";
    // Called before the first measurement and before the thread starts, so that it is in force for
    // all the blocks below.
    keepFreedHeapReturnable();
    const auto resident = [] {
        long pages = 0, residentPages = 0;
        // The first two numbers in statm are the total and the resident size, both in pages, hence
        // the multiplication by the page size.
        std::ifstream("/proc/self/statm") >> pages >> residentPages;
        return residentPages * ::sysconf(_SC_PAGESIZE);
    };
    // Written through, so that the compiler keeps each block.
    const auto touch = [](void* block, std::size_t size) {
        // Writing is what makes the pages resident; memory that is allocated but never touched
        // would not show in the measurement.
        std::memset(block, 1, size);
        asm volatile("" : : "r"(block) : "memory");
    };
    const long before = resident();
    std::thread([&] {
        for (int round = 0; round < 3; ++round) {
            void* big = std::malloc(30u << 20);
            touch(big, 30u << 20);
            std::free(big);
        }
        std::vector<void*> blocks;
        // All 40 blocks are held at the same time before any is freed, so the thread's heap really
        // grows to 40 MiB instead of using one block again and again.
        for (int i = 0; i < 40; ++i) {
            blocks.push_back(std::malloc(1u << 20));
            touch(blocks.back(), 1u << 20);
        }
        for (void* block : blocks)
            std::free(block);
    }).join();
    ::malloc_trim(0);
    // The 8 MiB leave room for the thread's own costs and other noise, yet stay far below the 40
    // MiB that would remain if the blocks were kept.
    EXPECT_LT(resident() - before, 8l << 20) << "MiB kept: " << (resident() - before) / (1 << 20);
}

// The designed mail's answers are kept up to their budget of text, the least recently used going
// first; the last answer stays whatever its size, and an answer given again replaces its old size.
TEST(RichCache, KeepsAnswersUpToItsBudgetLeastRecentlyUsedFirst) {
    // Makes an answer of a given size: 40 KiB is 40 * 512 = 20480 characters of two bytes each.
    const auto page = [](int kib) {
        MailRich rich;
        rich.html = QString(kib * 512, QLatin1Char('x')); // two bytes a character
        return rich;
    };
    struct Step {
        char action; // 'i' insert, 'f' find
        const char* id;
        int kib;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<const char*> kept, gone;
        // The sizes expected in the cache after all the steps, which shows that dropped and
        // replaced answers are subtracted.
        qint64 bytes;
    };
    // With a budget of 100 KiB, a third answer of 40 makes 120, so the oldest goes and 80 remain.
    // Exactly 100 (60 and 40) still fits. Finding "a" counts as a use, so "b" is then the one to
    // go. An answer of 300 pushes out the others but is kept itself.
    const std::vector<Case> cases = {
        {"under the budget all stay", {{'i', "a", 40}, {'i', "b", 40}}, {"a", "b"}, {}, 80 * 1024},
        {"past it the oldest goes",
         {{'i', "a", 40}, {'i', "b", 40}, {'i', "c", 40}},
         {"b", "c"},
         {"a"},
         80 * 1024},
        {"a use keeps the older one",
         {{'i', "a", 40}, {'i', "b", 40}, {'f', "a", 0}, {'i', "c", 40}},
         {"a", "c"},
         {"b"},
         80 * 1024},
        {"one larger than the budget stays alone",
         {{'i', "a", 40}, {'i', "big", 300}},
         {"big"},
         {"a"},
         300 * 1024},
        {"an answer given again counts once",
         {{'i', "a", 40}, {'i', "a", 60}, {'i', "b", 40}},
         {"a", "b"},
         {},
         100 * 1024},
    };
    for (const Case& c : cases) {
        RichCache cache(100 * 1024);
        // The order of the steps matters, since both inserting and finding an answer make it the
        // most recently used.
        for (const Step& step : c.steps) {
            if (step.action == 'i')
                cache.insert("acc1", step.id, page(step.kib));
            else
                EXPECT_TRUE(cache.find("acc1", step.id)) << c.name;
        }
        for (const char* id : c.kept)
            EXPECT_TRUE(cache.find("acc1", id)) << c.name << ": " << id;
        for (const char* id : c.gone)
            EXPECT_FALSE(cache.find("acc1", id)) << c.name << ": " << id;
        EXPECT_EQ(cache.bytes(), c.bytes) << c.name;
    }
    // The same message id in another account is another answer.
    RichCache cache;
    cache.insert("acc1", "m1", page(1));
    EXPECT_FALSE(cache.find("acc2", "m1"));
}

// What the release hands back of the web engine's library: its private mappings that are never
// written, found by the file's name, and nothing of any other mapping.
TEST(PageRelease, TakesBackOnlyTheLibrarysMappingsThatAreNeverWritten) {
    struct Case {
        const char* name;
        const char* line;
        bool taken;
    };
    const Case cases[] = {
        {"its code", "7f0000000000-7f0000400000 r-xp 00010000 08:01 42 /usr/lib/libQt6WebEngineCore.so.6.4.2",
         true},
        {"its read-only data",
         "7f0000400000-7f0000500000 r--p 00410000 08:01 42 /usr/lib/libQt6WebEngineCore.so.6.4.2", true},
        {"its writable data",
         "7f0000500000-7f0000510000 rw-p 00510000 08:01 42 /usr/lib/libQt6WebEngineCore.so.6.4.2", false},
        {"a shared mapping of it",
         "7f0000510000-7f0000520000 r--s 00000000 08:01 42 /usr/lib/libQt6WebEngineCore.so.6.4.2", false},
        {"another library", "7f0000600000-7f0000700000 r-xp 00000000 08:01 43 /usr/lib/libQt6Core.so.6.4.2",
         false},
        {"a folder of that name",
         "7f0000700000-7f0000800000 r-xp 00000000 08:01 44 /opt/libQt6WebEngineCore.so/libz.so.1", false},
        {"anonymous memory", "7f0000800000-7f0000900000 r--p 00000000 00:00 0 ", false},
        {"the heap", "55d000000000-55d000100000 rw-p 00000000 00:00 0 [heap]", false},
        {"a path with a space",
         "7f0000900000-7f0000a00000 r-xp 00000000 08:01 45 /opt/Meu Qt/libQt6WebEngineCore.so.6", true},
        {"a line cut short", "7f0000a00000-7f0000b00000 r-xp", false},
    };
    // The lines are also joined into one text, to check that the reader finds the same ranges, in
    // the same order, among lines it has to skip.
    QByteArray maps;
    std::vector<AddressRange> expected;
    for (const Case& c : cases) {
        maps += c.line;
        maps += '\n';
        const std::vector<AddressRange> one =
            readOnlyMappings(QByteArrayView(c.line), "libQt6WebEngineCore.so");
        EXPECT_EQ(one.size(), c.taken ? 1u : 0u) << c.name;
        // The size is tested again because EXPECT_EQ does not stop the test, and front() of an
        // empty vector is undefined.
        if (c.taken && one.size() == 1)
            expected.push_back(one.front());
    }
    EXPECT_EQ(readOnlyMappings(maps, "libQt6WebEngineCore.so"), expected) << "the lines of a whole file";
    // Fatal for the same reason: the next line reads the first element.
    ASSERT_EQ(expected.size(), 3u);
    // Checks that the addresses are read as hexadecimal, start and end.
    EXPECT_EQ(expected.front(), (AddressRange{0x7f0000000000, 0x7f0000400000}));
}

// A page let go while the release runs (it may take a while) starts a quiet time of its own.
TEST(PageRelease, APageLetGoDuringTheReleaseGetsItsOwn) {
    webApplication();
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    ManualTimers timers{&clock};
    int releases = 0;
    // The callback needs the object that is being constructed with it, so it goes through a
    // pointer that is filled in just afterwards. The callback only runs when the clock moves, by
    // which time the pointer is set.
    PageRelease* self = nullptr;
    PageRelease release(&timers, [&] {
        // Only the first release lets another page go; otherwise each release would ask for the
        // next without end.
        if (++releases == 1)
            self->pageLetGo();
    });
    self = &release;
    release.pageLetGo();
    clock.advanceMs(PageRelease::quietMs);
    EXPECT_EQ(releases, 1);
    // The request made inside the callback must survive the end of that release; clearing the
    // pending state after the callback instead of before it would lose the page.
    EXPECT_TRUE(release.pending());
    clock.advanceMs(PageRelease::quietMs);
    EXPECT_EQ(releases, 2);
    EXPECT_FALSE(release.pending());
}
