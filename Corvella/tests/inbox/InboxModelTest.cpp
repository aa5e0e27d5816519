// The inbox's model half without a window: the vocabulary and membership rules, the state's change
// rules, the visible list and the actions against a recording double of the model.
#include "model/mail/BillGroup.h"
#include "model/mail/InboxFilter.h"
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "model/text/TextFold.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Membership, snoozing and the list take the current time as an argument, so one fixed instant
// keeps the results independent of the real clock. The messages from conv() are dated the day
// before it.
const QDateTime now = utc(2025, 3, 5, 13);

// The own flag picks the author: true writes as "Eu", false as "Ana". The account is acc1
// whichever conversation the message is put into, and the body may be left out when a test needs
// just a date.
ConversationMessage msg(QString id, bool own, QDateTime date, QString body = {}) {
    ConversationMessage m;
    m.id = std::move(id);
    m.accountId = QStringLiteral("acc1");
    m.authorSelf = own;
    m.authorAddress = own ? QStringLiteral("eu@x.com") : QStringLiteral("ana@y.com");
    m.authorName = own ? QStringLiteral("Eu") : QStringLiteral("Ana");
    m.date = std::move(date);
    m.body = MailText(body);
    return m;
}

// The plain starting point for the tests: no folder, not hidden, not snoozed, with a single
// received message. Tests change the one property they are about. Because there is a message from
// the start, callers may use messages.back() without a check.
Conversation conv(const QString& thread, QString subject = QStringLiteral("Assunto"),
                  QString account = "acc1") {
    Conversation c;
    c.accountId = account;
    c.threadId = thread;
    // Selections and expected lists use this joined form: conv("1") is "acc1:1". The account may
    // hold a colon itself, as in conv("9", "S", "acc:2"), which gives "acc:2:9".
    c.id = account + u':' + thread;
    c.title = QStringLiteral("Ana Silva");
    c.subject = std::move(subject);
    c.participants.push_back(
        {QStringLiteral("Ana Silva"), QStringLiteral("ana@y.com"), ParticipantRole::from, false});
    c.messages.push_back(msg(thread + "m1", false, utc(2025, 3, 4, 10), QStringLiteral("Olá")));
    return c;
}

// The date stays text, so a test can pass a missing date or an impossible one such as "2025-02-30"
// and see how the grouping treats it.
MailAlert alert(MailAlert::Kind kind, std::optional<QString> date) {
    MailAlert a;
    a.kind = kind;
    a.date = std::move(date);
    return a;
}

// The alert sits on the last message, not on the conversation, so this relies on conv() having put
// a message there.
Conversation bill(const QString& thread, MailAlert a) {
    Conversation c = conv(thread);
    c.messages.back().alert = SharedOptional<MailAlert>(std::move(a));
    return c;
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QStringList ids(const std::vector<const Conversation*>& list) {
    QStringList out;
    for (const Conversation* c : list)
        out << c->id;
    return out;
}

// The model as the actions see it: its conversations and a line for every operation handed over.
class RecordingModel : public InboxOperations {
public:
    // Public, so tests can change conversations between two actions. Appending may move the
    // elements, which leaves earlier pointers and references into the list dangling.
    std::vector<Conversation> list;
    // The leading :: is needed because inside the class the plain name means the member function
    // now(), which hides the constant.
    QDateTime clock = ::now;
    QStringList calls;
    // Thread loads add this conversation before they finish.
    std::optional<Conversation> loaded;

    const std::vector<Conversation>& conversations() const override { return list; }
    QDateTime now() const override { return clock; }
    // Records the request and leaves the list as it was. A moved conversation is still listed
    // afterwards, so a new selection seen by a test comes from the state's own rule and not from a
    // shorter list.
    void move(const Conversation& c, const MoveTarget& t) override {
        calls << QStringLiteral("move %1 %2").arg(c.id).arg(int(t.kind));
    }
    // One line for the whole batch, such as "moveMany acc1:1,acc1:2" and the target's number. This
    // lets a test tell one batch call from several single moves, and it shows the order in which
    // the conversations were handed over.
    void moveConversations(const std::vector<Conversation>& l, const MoveTarget& t) override {
        QStringList i;
        for (const auto& c : l)
            i << c.id;
        calls << QStringLiteral("moveMany %1 %2").arg(i.join(',')).arg(int(t.kind));
    }
    // The time is left out of the line, so the tests see which conversations were snoozed but not
    // until when.
    void snooze(const Conversation& c, const QDateTime&) override { calls << "snooze " + c.id; }
    void toggleStar(const Conversation& c) override { calls << "toggleStar " + c.id; }
    void conversationOpened(const Conversation& c) override { calls << "opened " + c.id; }
    // The flag is logged as 0 or 1. The conversation is added before done() runs, so the callback
    // already finds it in the list. With nothing in loaded, done() still runs, which plays a load
    // that ends without the conversation.
    void loadThread(const QString& a, const QString& t, bool asFound, std::function<void()> done) override {
        calls << QStringLiteral("load %1 %2 %3").arg(a, t).arg(asFound);
        if (loaded)
            list.push_back(*loaded);
        done();
    }
    // Answers at once, inside the call, so a test can check the result on its next line. The
    // wanted state is logged as 1 for starred and 0 for not starred.
    void star(const Conversation& c, bool on, std::function<void()> done) override {
        calls << QStringLiteral("star %1 %2").arg(c.id).arg(on);
        done();
    }
};

// Gives the number that the recorded lines contain, so expectations name the target and do not
// depend on how the enum is numbered.
int kind(MoveTarget::Kind k) {
    return int(k);
}

} // namespace

// ---- vocabulary ----

TEST(InboxVocabulary, RawValuesAreExact) {
    EXPECT_EQ(inboxViewFromName(u"theirTurn"), InboxView::theirTurn);
    // Names must match to the letter: another case, a space at either end or an empty text gives
    // no view, rather than falling back to a default.
    for (const char* bad : {"Inbox", " inbox", "inbox ", ""})
        EXPECT_EQ(inboxViewFromName(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(listTabFromName(u"alerts"), ListTab::alerts);
    EXPECT_EQ(listTabFromName(u"All"), std::nullopt);
    EXPECT_EQ(workspaceAreaFromName(u"bills"), WorkspaceArea::bills);
    EXPECT_EQ(workspaceAreaFromName(u" mail"), std::nullopt);
    EXPECT_EQ(mailCategoryFromRaw(u"Updates"), std::nullopt);
    // Writes the name of each view and reads it back. The cast works because the views are
    // numbered from zero without gaps up to inboxViewCount, and a view added without its name
    // would fail here.
    for (int i = 0; i < inboxViewCount; ++i)
        EXPECT_EQ(inboxViewFromName(inboxViewName(InboxView(i))), InboxView(i));
}

TEST(InboxVocabulary, TitlesSymbolsAndCounts) {
    EXPECT_EQ(inboxViewTitle(InboxView::bills), QStringLiteral("Contas a pagar"));
    EXPECT_EQ(inboxViewSymbol(InboxView::yourTurn), QStringLiteral("arrowshape.turn.up.left"));
    EXPECT_EQ(inboxViewEmptyText(InboxView::archive),
              QStringLiteral("Nada no Arquivo. A conversa volta à Caixa quando chegar mensagem nova."));
    int counted = 0;
    // The bool adds 0 or 1, so the total is the number of views that show a count. A new view that
    // shows one changes the total and has to be entered here on purpose.
    for (int i = 0; i < inboxViewCount; ++i)
        counted += inboxViewShowsCount(InboxView(i));
    EXPECT_EQ(counted, 3);
    EXPECT_TRUE(inboxViewShowsCount(InboxView::theirTurn));
}

TEST(InboxVocabulary, AreasOfFilters) {
    EXPECT_EQ(areaOf(InboxFilter::of(InboxView::tasks)), WorkspaceArea::tasks);
    EXPECT_EQ(areaOf(InboxFilter::of(InboxView::agenda)), WorkspaceArea::agenda);
    EXPECT_EQ(areaOf(InboxFilter::of(InboxView::bills)), WorkspaceArea::bills);
    // The assistant has no area of its own and counts as mail, like tags and folders. This matters
    // to InboxState, which clears the search, tab and category when the area changes.
    EXPECT_EQ(areaOf(InboxFilter::of(InboxView::assistant)), WorkspaceArea::mail);
    EXPECT_EQ(areaOf(InboxFilter::tag("x")), WorkspaceArea::mail);
    EXPECT_EQ(areaOf(InboxFilter::inFolder({})), WorkspaceArea::mail);
    EXPECT_EQ(ownView(WorkspaceArea::mail), InboxView::inbox);
}

TEST(InboxVocabulary, FilterEqualityAndHash) {
    // The three filters share a path and differ in one part each: b in the display name, c in the
    // account. Both parts count in the comparison, so a folder under a new name is a different
    // filter.
    const auto a = InboxFilter::inFolder(ConversationFolder::custom("acc1", "INBOX/Projetos", "Projetos"));
    const auto b = InboxFilter::inFolder(ConversationFolder::custom("acc1", "INBOX/Projetos", "Outros"));
    const auto c = InboxFilter::inFolder(ConversationFolder::custom("acc2", "INBOX/Projetos", "Projetos"));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a == InboxFilter::inFolder(ConversationFolder::custom("acc1", "INBOX/Projetos", "Projetos")));
    // Equal filters must give equal hashes, or a hashed container would not find a filter that was
    // built a second time.
    EXPECT_EQ(qHash(a),
              qHash(InboxFilter::inFolder(ConversationFolder::custom("acc1", "INBOX/Projetos", "Projetos"))));
    // The same text under another kind of filter is a different filter, so a tag named like an
    // account is not mistaken for it.
    EXPECT_FALSE(InboxFilter::tag("acc1") == InboxFilter::account("acc1"));
}

TEST(InboxVocabulary, ViewMembership) {
    Conversation inbox = conv("t1");
    Conversation custom = conv("t2");
    // Being in a custom folder outweighs the star and the tag set below: this conversation is in
    // neither the inbox, the starred view nor the tag's list, and is reached through its folder's
    // filter.
    custom.folder = ConversationFolder::custom("acc1", "P", "P");
    custom.starred = true;
    custom.tags = {QStringLiteral("Casa")};
    // Hidden by a move to the archive. It leaves the inbox and the starred view at once although
    // it has a star, and already counts as archived.
    Conversation pendingMove = conv("t3");
    pendingMove.hidden = ConversationHidden::archive;
    pendingMove.starred = true;
    Conversation snoozedStar = conv("t4");
    snoozedStar.snoozedUntil = utc(2025, 3, 1); // already passed: still snoozed
    snoozedStar.starred = true;
    // A conversation with the found folder belongs to neither the inbox nor the archive. The
    // filter for that same folder does list it, as checked further down.
    Conversation found = conv("t5");
    found.folder = ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}};
    // Archiving a bill does not take it off the bills view, since it may still have to be paid.
    // The trashed one below does leave that view, and so does one replaced by another alert.
    Conversation archivedBill = bill("t6", alert(MailAlert::Kind::invoiceDue, "2025-03-10"));
    archivedBill.hidden = ConversationHidden::archive;
    Conversation trashedBill = bill("t7", alert(MailAlert::Kind::invoiceDue, "2025-03-10"));
    trashedBill.hidden = ConversationHidden::trash;
    Conversation replaced = bill("t8", alert(MailAlert::Kind::invoiceDue, "2025-03-10"));
    replaced.replacedByAlert = true;
    Conversation dueNow = conv("t9");
    // Exactly now, to fix the edge: a follow-up counts as due from that very moment, so the
    // conversation is in yourTurn and no longer in theirTurn.
    dueNow.followupDue = now;
    // Without messages there is nobody whose turn it could be, so both turn views leave it out. It
    // also checks that the turn rule copes with an empty message list.
    Conversation empty;
    empty.id = "acc1:e";
    empty.accountId = "acc1";

    struct Row {
        const Conversation* c;
        InboxView view;
        bool in;
    };
    // The last four rows use an ordinary inbox conversation to show that tasks, agenda,
    // subscriptions and the assistant do not list it.
    const Row rows[] = {
        {&inbox, InboxView::inbox, true},          {&custom, InboxView::inbox, false},
        {&custom, InboxView::starred, false},      {&pendingMove, InboxView::inbox, false},
        {&pendingMove, InboxView::starred, false}, {&pendingMove, InboxView::archive, true},
        {&snoozedStar, InboxView::starred, true},  {&snoozedStar, InboxView::inbox, false},
        {&snoozedStar, InboxView::snoozed, true},  {&found, InboxView::inbox, false},
        {&found, InboxView::archive, false},       {&archivedBill, InboxView::bills, true},
        {&trashedBill, InboxView::bills, false},   {&trashedBill, InboxView::trash, true},
        {&replaced, InboxView::bills, false},      {&dueNow, InboxView::yourTurn, true},
        {&dueNow, InboxView::theirTurn, false},    {&empty, InboxView::yourTurn, false},
        {&empty, InboxView::theirTurn, false},     {&inbox, InboxView::tasks, false},
        {&inbox, InboxView::agenda, false},        {&inbox, InboxView::subscriptions, false},
        {&inbox, InboxView::assistant, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(matchesView(*r.c, r.view, now), r.in) << r.c->id.toStdString() << " " << int(r.view);

    EXPECT_FALSE(matchesFilter(custom, InboxFilter::tag("Casa"), now));
    Conversation tagged = conv("t10");
    tagged.tags = {QStringLiteral("Casa")};
    EXPECT_TRUE(matchesFilter(tagged, InboxFilter::tag("Casa"), now));
    // Tags are compared exactly, unlike search text, which ignores case and accents.
    EXPECT_FALSE(matchesFilter(tagged, InboxFilter::tag("casa"), now));
    EXPECT_TRUE(matchesFilter(inbox, InboxFilter::account("acc1"), now));
    // An account's list follows the inbox in what it leaves out: neither the snoozed conversation
    // nor the one being archived appears, although both belong to acc1.
    EXPECT_FALSE(matchesFilter(snoozedStar, InboxFilter::account("acc1"), now));
    EXPECT_FALSE(matchesFilter(pendingMove, InboxFilter::account("acc1"), now));
    EXPECT_TRUE(matchesFilter(found, InboxFilter::inFolder(*found.folder), now));
    EXPECT_TRUE(
        matchesFilter(custom, InboxFilter::inFolder(ConversationFolder::custom("acc1", "P", "P")), now));
    // The path is the same and the name differs, so nothing matches, in line with the equality of
    // folder filters.
    EXPECT_FALSE(
        matchesFilter(custom, InboxFilter::inFolder(ConversationFolder::custom("acc1", "P", "Q")), now));
}

TEST(InboxVocabulary, TabsAndSearchText) {
    Conversation c = conv("t1", QStringLiteral("Relatório"));
    MailAttachment image{"1", "logo-inline.png", "image/png", 10, true, false};
    c.messages.back().attachments.push_back(image);
    EXPECT_FALSE(matchesTab(c, ListTab::files)); // inline images are not files
    // The tab and the search differ on purpose: a picture that does not count as a file can still
    // be found by its name.
    EXPECT_TRUE(searchText(c).contains(QStringLiteral("logo-inline")));
    c.messages.back().attachments.push_back({"2", "Planilha.xlsx", "x", 10, false, false});
    EXPECT_TRUE(matchesTab(c, ListTab::files));
    EXPECT_FALSE(matchesTab(c, ListTab::unread));
    c.unread = 1;
    EXPECT_TRUE(matchesTab(c, ListTab::unread));
    EXPECT_FALSE(matchesTab(c, ListTab::alerts));
    c.messages.back().alert = SharedOptional<MailAlert>(alert(MailAlert::Kind::usage, {}));
    EXPECT_TRUE(matchesTab(c, ListTab::alerts));
    // No messages at all, so the alerts tab must not take a last message for granted, while the
    // tab for everything still accepts the conversation.
    Conversation none;
    EXPECT_FALSE(matchesTab(none, ListTab::alerts));
    EXPECT_TRUE(matchesTab(none, ListTab::all));

    EXPECT_EQ(foldForSearch(QStringLiteral("Ação")), foldForSearch(QStringLiteral("ACAO")));
    EXPECT_EQ(foldForSearch(QStringLiteral("Ação")), QStringLiteral("acao"));
    // Spaces, tabs and no-break spaces are cut from the ends before folding. The next check shows
    // that line breaks are kept, so the trimming is narrower than a general whitespace trim.
    EXPECT_EQ(searchQuery(QStringLiteral(" \t\u00a0Fatura \t")), QStringLiteral("fatura"));
    EXPECT_EQ(searchQuery(QStringLiteral("\nx\n")), QStringLiteral("\nx\n"));
    // Shows the order of the parts: title, subject, participant's name, address and message text,
    // one per line and already folded. The line breaks keep a query such as "silva s" from
    // matching across two parts.
    EXPECT_EQ(searchText(conv("t2", "S")), QStringLiteral("ana silva\ns\nana silva\nana@y.com\nola"));
}

// The search folds every conversation's text through a per-character path for Latin letters; it
// must answer what ICU answers for the whole text, also where marks, ligatures and other scripts
// meet those letters.
TEST(InboxVocabulary, FastFoldMatchesTheWholeFold) {
    const char16_t* cases[] = {
        u"A\u00e7\u00e3o e ACAO",                 // precomposed letters
        u"Ac\u0327a\u0303o",                      // the same with combining marks after ASCII letters
        u"\u00e9\u0301\u0323x",                   // a precomposed letter followed by more marks
        u"Stra\u00dfe \u1e9e",                    // sharp s, small and capital, fold to "ss"
        u"\u0130stanbul \u0131",                  // dotted capital I and dotless i
        u"\ufb01le \u01c4 \u01c5",                // a ligature and the DZ digraphs
        u"\u039f\u0394\u039f\u03a3 \u1f08\u0345", // Greek with tonos and ypogegrammeni
        u"\u041f\u0440\u0438\u0432\u0435\u0442 \u4f60\u597d", // Cyrillic and Han
        u"\U0001d400\U0001f600a\u0300",                       // surrogate pairs next to a letter and a mark
        u"\u0218\u021b\u0250\u024f\u0251",                    // the table's edge
        u"",
    };
    for (const char16_t* text : cases) {
        const QString s = QString::fromUtf16(text);
        // foldTextWhole is the reference and foldText the quick path. Comparing the two, rather
        // than fixed strings, keeps the test valid whatever the folding rules say about a
        // character.
        EXPECT_EQ(foldText(s), foldTextWhole(s)) << s.toStdString();
    }
    // Every character up to the end of Latin Extended-B, alone and between marks and letters.
    for (char16_t c = 1; c < 0x300; ++c) {
        // The character comes twice: first after a plain letter and before a combining acute, then
        // after that mark and before a Greek capital. A quick path that treats the character apart
        // from its neighbours would differ from the whole fold in one of these places.
        const QString s =
            QStringLiteral("x") + QChar(c) + QChar(0x0301) + QChar(c) + QStringLiteral("\u0391");
        EXPECT_EQ(foldText(s), foldTextWhole(s)) << int(c);
    }
}

TEST(InboxVocabulary, BillGroups) {
    // Half past eleven at night, to show that whole calendar days are counted and not hours.
    // Midnight of the 13th is just seven days and half an hour away on the clock, yet the bill
    // counts as eight days ahead and falls in later.
    const QDateTime day = local(2025, 3, 5, 23, 30);
    struct Row {
        const char* name;
        Conversation c;
        BillGroup group;
    };
    // Has a failed payment and a payment date at once. The failed payment alone would make it
    // late, but the payment date is decisive.
    Conversation paid = bill("p", alert(MailAlert::Kind::paymentFailed, {}));
    paid.billPaidAt = day;
    // A failed payment is late even with a date in April, so its date is not consulted. An
    // impossible date such as 30 February counts as no date at all. The week runs from today to
    // the seventh day, both included: 5 to 12 March.
    const Row rows[] = {
        {"paid wins", paid, BillGroup::paid},
        {"no alert", conv("n"), BillGroup::undated},
        {"failed payment", bill("f", alert(MailAlert::Kind::paymentFailed, "2025-04-01")), BillGroup::late},
        {"no date", bill("u", alert(MailAlert::Kind::invoiceDue, {})), BillGroup::undated},
        {"bad date", bill("b", alert(MailAlert::Kind::invoiceDue, "2025-02-30")), BillGroup::undated},
        {"yesterday", bill("y", alert(MailAlert::Kind::invoiceDue, "2025-03-04")), BillGroup::late},
        {"today", bill("d", alert(MailAlert::Kind::invoiceDue, "2025-03-05")), BillGroup::week},
        {"in 7 days", bill("s", alert(MailAlert::Kind::invoiceDue, "2025-03-12")), BillGroup::week},
        {"in 8 days", bill("e", alert(MailAlert::Kind::invoiceDue, "2025-03-13")), BillGroup::later},
    };
    for (const Row& r : rows)
        EXPECT_EQ(billGroupOf(r.c, day), r.group) << r.name;
}

// ---- state ----

TEST(InboxStateRules, SameFilterChangesNothingButGroups) {
    InboxState s;
    s.setSearch("x");
    s.setTab(ListTab::unread);
    s.setCategory(MailCategory::updates);
    s.select("acc1:t1");
    // Attached after the setup, so it counts just the signals from the repeated filter. The
    // expected zero also shows that a new state starts on the inbox.
    QSignalSpy filterSpy(&s, &InboxState::filterChanged);
    s.setFilter(InboxFilter::of(InboxView::inbox));
    EXPECT_EQ(filterSpy.count(), 0);
    EXPECT_EQ(s.selectedId(), QString("acc1:t1"));
    EXPECT_EQ(s.search(), "x");
    EXPECT_EQ(s.tab(), ListTab::unread);

    s.setFilter(InboxFilter::of(InboxView::tasks));
    s.setTaskGroup(TaskGroup::today);
    s.setTaskId(QString("task1"));
    // Choosing the tasks view again is how the user gets back to its full list: the filter is the
    // same, but the group and the open task are dropped.
    s.setFilter(InboxFilter::of(InboxView::tasks));
    EXPECT_EQ(s.taskGroup(), std::nullopt);
    EXPECT_EQ(s.taskId(), std::nullopt);

    s.setFilter(InboxFilter::of(InboxView::bills));
    s.setBillGroup(BillGroup::week);
    s.selectMany({"a:1", "a:2"});
    // For bills the repeated filter also empties the selection, because the group goes from week
    // to none and the chosen rows belonged to the old group's list.
    s.setFilter(InboxFilter::of(InboxView::bills));
    EXPECT_EQ(s.billGroup(), std::nullopt);
    EXPECT_TRUE(s.selection().isEmpty());
}

TEST(InboxStateRules, AreaChangeClearsSearchTabAndCategory) {
    struct Row {
        InboxFilter to;
        bool cleared;
    };
    // The flag says whether the step crosses into another area. Accounts, tags, folders and the
    // archive are still mail, so search, tab and category survive; tasks, agenda and bills clear
    // them. The selection is cleared in both cases.
    const Row rows[] = {
        {InboxFilter::account("acc1"), false},     {InboxFilter::tag("Casa"), false},
        {InboxFilter::inFolder({}), false},        {InboxFilter::of(InboxView::archive), false},
        {InboxFilter::of(InboxView::tasks), true}, {InboxFilter::of(InboxView::agenda), true},
        {InboxFilter::of(InboxView::bills), true},
    };
    for (const Row& r : rows) {
        // A new state for each row, so nothing cleared or kept by one row can affect the next.
        InboxState s;
        s.setSearch("x");
        s.setTab(ListTab::files);
        s.setCategory(MailCategory::promotions);
        s.select("acc1:t1");
        s.setFilter(r.to);
        EXPECT_TRUE(s.selection().isEmpty());
        EXPECT_EQ(s.selectedId(), std::nullopt);
        EXPECT_EQ(s.search().isEmpty(), r.cleared);
        EXPECT_EQ(s.tab() == ListTab::all, r.cleared);
        EXPECT_EQ(!s.category(), r.cleared);
        // And back to the mail area.
        s.setSearch("y");
        s.setFilter(InboxFilter::of(InboxView::inbox));
        EXPECT_EQ(s.search().isEmpty(), r.cleared);
    }
}

TEST(InboxStateRules, Areas) {
    InboxState s;
    // Choosing mail while already in mail is not ignored: from a tag, account, folder or the
    // starred view it leads to the inbox. Once the inbox is shown, another call changes nothing
    // and sends no signal.
    for (const InboxFilter& f : {InboxFilter::tag("x"), InboxFilter::account("a"), InboxFilter::inFolder({}),
                                 InboxFilter::of(InboxView::starred)}) {
        s.setFilter(f);
        s.setArea(WorkspaceArea::mail);
        EXPECT_TRUE(s.filter().isView(InboxView::inbox));
    }
    QSignalSpy spy(&s, &InboxState::filterChanged);
    s.setArea(WorkspaceArea::mail);
    EXPECT_EQ(spy.count(), 0);
    s.setArea(WorkspaceArea::tasks);
    s.setTaskGroup(TaskGroup::done);
    // Unlike setFilter() with the same filter, which drops the group, setArea() with the current
    // area leaves the group alone. Code that switches areas must not be replaced by setFilter()
    // without minding this.
    s.setArea(WorkspaceArea::tasks);
    EXPECT_EQ(s.taskGroup(), TaskGroup::done);
    s.setArea(WorkspaceArea::bills);
    s.setBillGroup(BillGroup::late);
    s.setArea(WorkspaceArea::bills);
    EXPECT_EQ(s.billGroup(), BillGroup::late);
    s.setAreaName("agenda");
    EXPECT_TRUE(s.filter().isView(InboxView::agenda));
}

TEST(InboxStateRules, SelectedIdAndSelectionMeet) {
    InboxState s;
    // With several conversations selected there is no single open one, so selectedId() and kept()
    // are both empty. They return when the selection shrinks to one, whichever setter was used.
    s.selectMany({"a:1", "a:2"});
    EXPECT_EQ(s.selectedId(), std::nullopt);
    EXPECT_EQ(s.kept(), std::nullopt);
    s.setSelectedId(QString("a:3"));
    EXPECT_EQ(s.selection(), QSet<QString>{"a:3"});
    EXPECT_EQ(s.kept(), QString("a:3"));
    s.selectMany({"a:1", "a:2"});
    EXPECT_EQ(s.selectedId(), std::nullopt);
    EXPECT_EQ(s.kept(), std::nullopt);
    s.select("a:1");
    EXPECT_EQ(s.selectedId(), QString("a:1"));
    s.setSelectedId(std::nullopt);
    EXPECT_TRUE(s.selection().isEmpty());
    s.selectMany({"a:1", "a:2"});
    s.setSelection({});
    EXPECT_EQ(s.selectedId(), std::nullopt);

    std::vector<Conversation> list = {conv("1"), conv("2")};
    s.select("acc1:1");
    // One selected conversation is not a batch, so there is no value here and
    // selectedConversation() answers instead. The actions need this difference to choose between a
    // single call and a batch call.
    EXPECT_FALSE(s.selectedConversations(list).has_value());
    ASSERT_NE(s.selectedConversation(list), nullptr);
    // The ids come from a set without an order, and one is not in the list. The result follows the
    // list's order and leaves the missing id out. It holds pointers into the list, which must stay
    // unchanged while they are used.
    s.selectMany({"acc1:2", "acc1:1", "acc1:gone"});
    const auto many = s.selectedConversations(list);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(ids(*many), QStringList({"acc1:1", "acc1:2"}));
}

TEST(InboxStateRules, BillGroupChangeClearsSelection) {
    InboxState s;
    s.setFilter(InboxFilter::of(InboxView::bills));
    s.setBillGroup(BillGroup::late);
    s.select("a:1");
    // Setting the group it already has must not close the open bill; a real change, from late to
    // week, does, since the bill may not be in the new list.
    s.setBillGroup(BillGroup::late);
    EXPECT_EQ(s.selectedId(), QString("a:1"));
    s.setBillGroup(BillGroup::week);
    EXPECT_EQ(s.selectedId(), std::nullopt);
    EXPECT_TRUE(s.selection().isEmpty());
}

TEST(InboxStateRules, WaitingOrderIsStored) {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.ini");
    {
        // The inner block ends this object before the file is opened again, so the last check
        // reads what was stored and not what was still in memory.
        UserDefaults d(file);
        EXPECT_TRUE(InboxState(&d).waitingOldestFirst()); // missing
        // A text that is not a flag is treated like a missing value: the order falls back to
        // oldest first.
        d.setValue("waiting.oldestFirst", QStringLiteral("sim"));
        EXPECT_TRUE(InboxState(&d).waitingOldestFirst()); // not a flag
        InboxState s(&d);
        QSignalSpy spy(&s, &InboxState::waitingOldestFirstChanged);
        s.setWaitingOldestFirst(false);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(d.flag("waiting.oldestFirst", true), false);
        // Removes the key behind the state's back, so the next call can show that an unchanged
        // value is stored again while the signal count stays at one.
        d.remove("waiting.oldestFirst");
        s.setWaitingOldestFirst(false); // unchanged: written again all the same
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(d.contains("waiting.oldestFirst"));
    }
    UserDefaults again(file);
    EXPECT_FALSE(InboxState(&again).waitingOldestFirst());
}

// ---- the visible list ----

TEST(VisibleList, FilterTabCategoryAndKept) {
    std::vector<Conversation> all = {conv("1"), conv("2"), conv("3")};
    all[0].unread = 1;
    all[2].category = MailCategory::updates;
    InboxState s;
    EXPECT_TRUE(s.visibleConversations({}, now).empty());
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:1", "acc1:2", "acc1:3"}));
    s.setTab(ListTab::unread);
    // This conversation is already read and would fail the unread tab, but the open one stays
    // listed so that it does not vanish while it is being read. Selecting another one lets it go.
    s.select("acc1:2"); // opened: kept, though read
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:1", "acc1:2"}));
    s.select("acc1:1");
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:1"}));
    // Nothing is selected from here on, so the category is tested without a kept conversation in
    // the list.
    s.setSelection({});
    s.setTab(ListTab::all);
    s.setCategory(MailCategory::updates);
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:3"}));
    // The category set for the inbox still applies here, because both views are mail. Without it
    // all three conversations, whose last message was received, could be listed.
    s.setFilter(InboxFilter::of(InboxView::yourTurn));
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:3"}));
}

TEST(VisibleList, Search) {
    std::vector<Conversation> all = {conv("1", QStringLiteral("Ação de março")),
                                     conv("2", "Fatura de março")};
    // The search text holds the name twice, as title and as participant, so both are replaced.
    // Otherwise "SILVA" would find this conversation too.
    all[1].participants[0] = {QStringLiteral("João"), QStringLiteral("joao@banco.com"), ParticipantRole::from,
                              false};
    all[1].title = QStringLiteral("João");
    all[1].messages.back().attachments.push_back(
        {"1", "boleto-2025.pdf", "application/pdf", 1, false, false});
    InboxState s;
    struct Row {
        const char* query;
        QStringList expected;
    };
    // A query of blanks counts as no search. Anything else must occur as one unbroken piece:
    // "março fatura" has the words in the wrong order and "fatura  de" has one space too many, so
    // neither matches, while "leto-20" is found in the middle of an attachment's name.
    const Row rows[] = {
        {" \t ", {"acc1:1", "acc1:2"}}, {"acao", {"acc1:1"}},   {"SILVA", {"acc1:1"}},
        {"fatura de", {"acc1:2"}},      {"março fatura", {}},   {"fatura  de", {}},
        {"leto-20", {"acc1:2"}},        {"@banco", {"acc1:2"}},
    };
    // One store serves the whole loop, so texts kept during an earlier query must still give the
    // right answer for a later one.
    SearchTexts kept; // the answers are the same with the texts kept between keystrokes
    for (const Row& r : rows) {
        s.setSearch(QString::fromUtf8(r.query));
        EXPECT_EQ(ids(s.visibleConversations(all, now)), r.expected) << r.query;
        EXPECT_EQ(ids(s.visibleConversations(all, now, &kept)), r.expected) << r.query;
    }
    // The kept conversation hides when the search no longer finds it.
    s.setSearch({});
    s.setFilter(InboxFilter::of(InboxView::archive));
    // Selected after the filter is set, since changing the filter clears the selection. The
    // conversation is not archived and is listed just because it is open. The search for "fatura"
    // then hides it, and the other one matches but is not archived, so the list is empty.
    s.select("acc1:1");
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:1"}));
    s.setSearch("fatura");
    EXPECT_TRUE(s.visibleConversations(all, now).empty());
}

TEST(VisibleList, BillGroupsMoveWithNowAndIgnoreTabs) {
    std::vector<Conversation> all = {bill("1", alert(MailAlert::Kind::invoiceDue, "2025-03-10")), conv("2")};
    InboxState s;
    s.setFilter(InboxFilter::of(InboxView::bills));
    s.setBillGroup(BillGroup::week);
    // Set after the filter, because entering the bills area would clear them. The bill is neither
    // unread nor a promotion, so it would disappear if the tab or the category counted here.
    s.setTab(ListTab::unread);
    s.setCategory(MailCategory::promotions);
    EXPECT_EQ(ids(s.visibleConversations(all, local(2025, 3, 5, 12))), QStringList({"acc1:1"}));
    // The same bill, due on the 10th, is five days ahead on the 5th and one day late on the 11th.
    // The group is worked out from the time passed in and not stored, so it changes without any
    // new mail.
    EXPECT_TRUE(s.visibleConversations(all, local(2025, 3, 11, 12)).empty());
    s.setBillGroup(BillGroup::late);
    EXPECT_EQ(ids(s.visibleConversations(all, local(2025, 3, 11, 12))), QStringList({"acc1:1"}));
}

TEST(VisibleList, WaitingOrder) {
    // The turn is set directly, so a conversation can wait even without a message of the user's
    // own. The sent message is appended last although its date lies before the received one of the
    // 4th, and the newest-first order goes by this last place.
    auto waiting = [](const QString& t, std::optional<QDateTime> sent) {
        Conversation c = conv(t);
        c.turn = Turn::theirs;
        if (sent)
            c.messages.push_back(msg(t + "m2", true, *sent));
        return c;
    };
    // "b" and "a" sent at the same time; "z" waits with no message of its own.
    std::vector<Conversation> all = {waiting("z", {}), waiting("b", utc(2025, 3, 2)),
                                     waiting("c", utc(2025, 3, 1)), waiting("a", utc(2025, 3, 2))};
    InboxState s;
    s.setFilter(InboxFilter::of(InboxView::theirTurn));
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:c", "acc1:a", "acc1:b", "acc1:z"}));
    s.setWaitingOldestFirst(false); // by the last message: z's is the one it received on the 4th
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:z", "acc1:a", "acc1:b", "acc1:c"}));
    s.setFilter(InboxFilter::of(InboxView::inbox));
    EXPECT_EQ(ids(s.visibleConversations(all, now)), QStringList({"acc1:z", "acc1:b", "acc1:c", "acc1:a"}));
}

// ---- actions ----

TEST(InboxActions, NeighbourRule) {
    std::vector<Conversation> all = {conv("1"), conv("2"), conv("3")};
    // The next conversation below takes over, the one above if there is none below, and nothing if
    // the list held a single one. The result is compared as a pointer, so it must be the very
    // element of the list and not a copy.
    std::vector<const Conversation*> l = {&all[0], &all[1], &all[2]};
    EXPECT_EQ(neighbourOf(l, 0), &all[1]);
    EXPECT_EQ(neighbourOf(l, 1), &all[2]);
    EXPECT_EQ(neighbourOf(l, 2), &all[1]);
    EXPECT_EQ(neighbourOf({&all[0]}, 0), nullptr);
}

TEST(InboxActions, Stepping) {
    RecordingModel m;
    m.list = {conv("1"), conv("2"), conv("3")};
    InboxState s;
    // With nothing selected the first step lands on the first conversation. Steps are held at both
    // ends rather than wrapping around, so two steps down from the first of three give the third,
    // and one more stays there.
    s.moveSelection(1, m);
    EXPECT_EQ(s.selectedId(), QString("acc1:1"));
    s.moveSelection(-1, m);
    EXPECT_EQ(s.selectedId(), QString("acc1:1"));
    s.moveSelection(2, m);
    EXPECT_EQ(s.selectedId(), QString("acc1:3"));
    s.moveSelection(1, m);
    EXPECT_EQ(s.selectedId(), QString("acc1:3"));
    // The search leaves no conversation to step to, and the selection stays as it is instead of
    // being cleared.
    s.setSearch("nada disso");
    s.moveSelection(1, m);
    EXPECT_EQ(s.selectedId(), QString("acc1:3"));
}

TEST(InboxActions, MoveHandsOnTheSelection) {
    struct Row {
        const char* name;
        int count;
        const char* open;
        const char* moved;
        std::optional<QString> after;
    };
    // The selection moves on just when the open conversation is the one moved. In the last row the
    // third is moved while the first is open, and the first stays open.
    const Row rows[] = {
        {"alone", 1, "acc1:1", "acc1:1", std::nullopt},
        {"last opens above", 3, "acc1:3", "acc1:3", QString("acc1:2")},
        {"middle opens below", 3, "acc1:2", "acc1:2", QString("acc1:3")},
        {"another stays", 3, "acc1:1", "acc1:3", QString("acc1:1")},
    };
    for (const Row& r : rows) {
        RecordingModel m;
        for (int i = 1; i <= r.count; ++i)
            m.list.push_back(conv(QString::number(i)));
        InboxState s;
        s.select(r.open);
        // A copy, so the argument does not depend on the model's list. The search result is used
        // without a check, so each row must name a conversation between 1 and its count.
        const Conversation moved =
            *std::find_if(m.list.begin(), m.list.end(), [&](auto& c) { return c.id == r.moved; });
        s.move(moved, moveTo(MoveTarget::Kind::archive), m);
        EXPECT_EQ(s.selectedId(), r.after) << r.name;
        EXPECT_EQ(
            m.calls,
            QStringList({QStringLiteral("move %1 %2").arg(r.moved).arg(kind(MoveTarget::Kind::archive))}))
            << r.name;
    }
    // Hidden by the search: nothing takes its place.
    RecordingModel m;
    m.list = {conv("1"), conv("2")};
    InboxState s;
    s.select("acc1:1");
    // The search hides the open conversation too, so it has no place in the visible list from
    // which a neighbour could be found.
    s.setSearch("zzz");
    s.move(m.list[0], moveTo(MoveTarget::Kind::trash), m);
    EXPECT_EQ(s.selectedId(), std::nullopt);
}

TEST(InboxActions, Snooze) {
    RecordingModel m;
    m.list = {conv("1"), conv("2")};
    m.list[0].snoozedUntil = utc(2025, 3, 9);
    m.list[1].snoozedUntil = utc(2025, 3, 9);
    InboxState s;
    s.setFilter(InboxFilter::of(InboxView::snoozed));
    s.select("acc1:1");
    // A new time does not take the conversation out of the snoozed view, so there is no reason to
    // open its neighbour. In the inbox below, snoozing does take it out, and the next one opens.
    s.snooze(m.list[0], utc(2025, 3, 10), m);
    EXPECT_EQ(s.selectedId(), QString("acc1:1")); // already snoozed: stays open
    s.setFilter(InboxFilter::of(InboxView::inbox));
    m.list = {conv("1"), conv("2"), conv("3")};
    // Having any folder set, even a default one, marks the conversation as coming from a folder's
    // listing.
    m.list[2].folder = ConversationFolder{};
    s.select("acc1:1");
    s.snooze(m.list[0], utc(2025, 3, 10), m);
    EXPECT_EQ(s.selectedId(), QString("acc1:2"));
    m.calls.clear();
    s.snooze(m.list[2], utc(2025, 3, 10), m); // a folder listing's: nothing
    EXPECT_TRUE(m.calls.isEmpty());
    s.selectMany({"acc1:1", "acc1:2", "acc1:3"});
    // The one from the folder listing is skipped without stopping the others, and the selection is
    // emptied although not all of it was snoozed.
    s.snoozeSelection(utc(2025, 3, 10), m);
    EXPECT_EQ(m.calls, QStringList({"snooze acc1:1", "snooze acc1:2"}));
    EXPECT_TRUE(s.selection().isEmpty());
}

TEST(InboxActions, ArchiveAndTrash) {
    RecordingModel m;
    m.list = {conv("1"), conv("2"), conv("3")};
    m.list[1].hidden = ConversationHidden::archive;
    InboxState s;
    s.selectMany({"acc1:1", "acc1:2"});
    // One archived conversation among the selected is enough to turn the action round: both go to
    // the inbox, including the one that was never archived. The next batch has none, so it goes to
    // the archive.
    s.archiveSelection(m);
    EXPECT_EQ(m.calls.last(), QStringLiteral("moveMany acc1:1,acc1:2 %1").arg(kind(MoveTarget::Kind::inbox)));
    EXPECT_TRUE(s.selection().isEmpty());
    s.selectMany({"acc1:1", "acc1:3"});
    s.archiveSelection(m);
    EXPECT_EQ(m.calls.last(),
              QStringLiteral("moveMany acc1:1,acc1:3 %1").arg(kind(MoveTarget::Kind::archive)));
    s.select("acc1:2"); // hidden by a pending archive: back to the inbox
    s.archiveSelection(m);
    EXPECT_EQ(m.calls.last(), QStringLiteral("move acc1:2 %1").arg(kind(MoveTarget::Kind::inbox)));

    struct Row {
        const char* name;
        std::optional<ConversationFolder::Kind> folder;
        std::optional<ConversationHidden> hidden;
        int archive; // -1: nothing
        int trash;
    };
    using FK = ConversationFolder::Kind;
    const int inb = kind(MoveTarget::Kind::inbox), arc = kind(MoveTarget::Kind::archive),
              tra = kind(MoveTarget::Kind::trash);
    // A found conversation can be neither archived nor trashed from here. Archiving something
    // already in the archive or the trash brings it back to the inbox, and trashing what is
    // already in the trash does nothing. Folder and hidden state lead to the same answer for the
    // trash.
    const Row rows[] = {
        {"inbox", {}, {}, arc, tra},
        {"found", FK::found, {}, -1, -1},
        {"archive listing", FK::archive, {}, inb, tra},
        {"trash listing", FK::trash, {}, inb, -1},
        {"hidden as trash", {}, ConversationHidden::trash, inb, -1},
    };
    for (const Row& r : rows) {
        for (int which = 0; which < 2; ++which) {
            // Archive and trash each get their own model and state, because the first action may
            // change the selection that the second one needs.
            RecordingModel one;
            one.list = {conv("1")};
            if (r.folder)
                one.list[0].folder = ConversationFolder{*r.folder, {}, {}, {}};
            one.list[0].hidden = r.hidden;
            InboxState st;
            st.select("acc1:1");
            which == 0 ? st.archiveSelection(one) : st.trashSelection(one);
            const int want = which == 0 ? r.archive : r.trash;
            EXPECT_EQ(one.calls,
                      want < 0 ? QStringList() : QStringList({QStringLiteral("move acc1:1 %1").arg(want)}))
                << r.name << " " << which;
        }
    }
    s.selectMany({"acc1:1", "acc1:2"});
    s.trashSelection(m);
    EXPECT_EQ(m.calls.last(), QStringLiteral("moveMany acc1:1,acc1:2 %1").arg(tra));
}

TEST(InboxActions, StarAndRead) {
    RecordingModel m;
    m.list = {conv("1"), conv("2"), conv("3"), conv("4")};
    m.list[1].starred = true;
    m.list[3].folder = ConversationFolder{};
    InboxState s;
    s.selectMany({"acc1:1", "acc1:2", "acc1:3", "acc1:4"});
    s.starSelection(m);
    // With a mixed selection the goal is that all are starred: the second already is and the
    // fourth comes from a folder listing, so two calls remain. Once all are starred, the same
    // action takes the stars off. The selection stays for a further action.
    EXPECT_EQ(m.calls, QStringList({"star acc1:1 1", "star acc1:3 1"}));
    EXPECT_EQ(s.selection().size(), 4);
    m.calls.clear();
    for (auto& c : m.list)
        c.starred = true;
    s.starSelection(m);
    EXPECT_EQ(m.calls, QStringList({"star acc1:1 0", "star acc1:2 0", "star acc1:3 0"}));
    m.calls.clear();
    s.markSelectionRead(m);
    // Reading has no exception for folder listings: the fourth conversation, which the star action
    // skipped, is included here.
    EXPECT_EQ(m.calls, QStringList({"opened acc1:1", "opened acc1:2", "opened acc1:3", "opened acc1:4"}));
    m.calls.clear();
    s.select("acc1:4"); // a folder listing's: not starred
    s.starSelection(m);
    EXPECT_TRUE(m.calls.isEmpty());
    s.select("acc1:2");
    s.starSelection(m);
    // A single selection goes through toggleStar(), a batch through star() with an explicit state,
    // since toggling a mixed batch would just swap the stars.
    EXPECT_EQ(m.calls, QStringList({"toggleStar acc1:2"}));
}

// The conversation of a new mail just sent comes with the snapshot after the send's answer: it waits,
// opens when it is loaded, and gives way when another conversation is chosen first.
TEST(InboxActions, TheSentMailsConversationOpensOnceLoaded) {
    RecordingModel m;
    m.list = {conv("1")};
    InboxState s;
    // The id is not in the list yet, so it is remembered in waitingOpen() and the selection stays
    // empty.
    s.open("acc1:new:x", m);
    EXPECT_EQ(s.selectedId(), std::nullopt);
    EXPECT_EQ(s.waitingOpen(), QString("acc1:new:x"));
    EXPECT_TRUE(m.calls.isEmpty()); // never looked for on the server
    m.list.push_back(conv("new:x"));
    // Opening the remembered id again, now that the list holds it, selects it and ends the
    // waiting. If the id stayed, a later snapshot could pull the user back to this conversation.
    s.open(*s.waitingOpen(), m);
    EXPECT_EQ(s.selectedId(), QString("acc1:new:x"));
    EXPECT_EQ(s.waitingOpen(), std::nullopt);

    s.open("acc1:new:y", m);
    s.select("acc1:1");
    EXPECT_EQ(s.waitingOpen(), std::nullopt);
}

TEST(InboxActions, OpenAndReveal) {
    RecordingModel m;
    m.list = {conv("1")};
    Conversation archived = conv("2");
    archived.hidden = ConversationHidden::archive;
    m.list.push_back(archived);
    InboxState s;
    // The tasks view cannot show the conversation, so opening it leads to the inbox. When the
    // current view already holds it, as the archive does below, the view stays.
    s.setFilter(InboxFilter::of(InboxView::tasks));
    s.open("acc1:1", m);
    EXPECT_TRUE(s.filter().isView(InboxView::inbox));
    EXPECT_EQ(s.selectedId(), QString("acc1:1"));
    s.setFilter(InboxFilter::of(InboxView::archive));
    s.open("acc1:2", m);
    EXPECT_TRUE(s.filter().isView(InboxView::archive));
    EXPECT_EQ(s.selectedId(), QString("acc1:2"));
    s.open("acc1:1", m);
    EXPECT_TRUE(s.filter().isView(InboxView::inbox));

    m.calls.clear();
    s.open("acc1:new:x", m);
    // Without a colon the id cannot be split into account and thread, so there is nothing to ask
    // the server for.
    s.open("nocolon", m);
    EXPECT_TRUE(m.calls.isEmpty());

    // Not held: loaded, then opened; the view changes only when it does not hold the conversation.
    s.setFilter(InboxFilter::of(InboxView::archive));
    // The account contains a colon, so the id "acc:2:9" has to be split at the last one. The
    // recorded call shows account "acc:2" and thread "9"; a split at the first would ask for
    // account "acc".
    Conversation fetched = conv("9", "S", "acc:2");
    fetched.hidden = ConversationHidden::archive;
    m.loaded = fetched;
    s.open("acc:2:9", m);
    EXPECT_EQ(m.calls, QStringList({"load acc:2 9 0"}));
    EXPECT_TRUE(s.filter().isView(InboxView::archive));
    EXPECT_EQ(s.selectedId(), QString("acc:2:9"));
    // From here a load finishes without bringing anything, which tests reveal() with a
    // conversation that stays unknown. The id is selected all the same, built from account and
    // thread.
    m.loaded.reset();
    s.setFilter(InboxFilter::of(InboxView::starred));
    s.reveal("acc1", "77", QString("msg1"), true, m);
    EXPECT_TRUE(s.filter().isView(InboxView::starred)); // still not held: the view stays
    EXPECT_EQ(s.selectedId(), QString("acc1:77"));
    EXPECT_EQ(s.focusMessage(), QString("msg1"));
    s.setFilter(InboxFilter::of(InboxView::agenda));
    // The agenda cannot show mail, so the view changes to the inbox even though the conversation
    // is not held. Passing no message also clears the focus left by the previous call.
    s.reveal("acc1", "77", std::nullopt, false, m);
    EXPECT_TRUE(s.filter().isView(InboxView::inbox));
    EXPECT_EQ(s.focusMessage(), std::nullopt);
}

TEST(InboxActions, BatchMoveTexts) {
    EXPECT_EQ(batchMoveText(3, moveTo(MoveTarget::Kind::archive)), QStringLiteral("3 conversas arquivadas."));
    EXPECT_EQ(batchMoveText(2, moveTo(MoveTarget::Kind::inbox)),
              QStringLiteral("2 conversas de volta à Caixa."));
    // The text shows the folder's display name, not its path on the server.
    EXPECT_EQ(batchMoveText(2, MoveTarget::folder("INBOX/P", "Projetos")),
              QStringLiteral("2 conversas movidas para Projetos."));
}
