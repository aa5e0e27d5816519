// What each inbox view shows, without a window: row chips and texts, sections and headings, the
// sync line, the bars, the empty states and folder status, the sidebar's and rail's rows, and the
// list's own selection.
#include "inbox/InboxSyncState.h"
#include "inbox/ListBars.h"
#include "inbox/ListHeadings.h"
#include "inbox/ListSelection.h"
#include "inbox/RowMenu.h"
#include "inbox/RowTexts.h"
#include "inbox/SidebarRows.h"
#include "tests/support/TestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Wednesday 5 March 2025 at 10:00, local time. The tests take their relative days from it, so an
// invoice for 2025-03-10 is five days ahead and a message at 23:00 on the 4th is yesterday's.
// Moving it shifts the expected headings, chips and bill groups together.
const QDateTime now = local(2025, 3, 5, 10);

// Without a body the message reads "Olá", so a test that doesn't care about the text still has a
// non-empty excerpt. Fields not set here, such as alert, invite and send state, stay at their
// defaults for the test to fill in.
ConversationMessage msg(const QString& id, bool own, QDateTime date, QString body = QStringLiteral("Olá")) {
    ConversationMessage m;
    m.id = id;
    m.accountId = QStringLiteral("acc1");
    m.authorSelf = own;
    m.date = std::move(date);
    m.body = MailText(body);
    return m;
}

// One conversation of account acc1 holding a single received message, dated two hours before `now`
// unless told otherwise. Because there is exactly one message, the tests reach the newest through
// `messages.back()`. For thread "a" the ids are "acc1:a" for the conversation and "am" for its
// message.
Conversation conv(const QString& thread, QDateTime last = local(2025, 3, 5, 8)) {
    Conversation c;
    c.accountId = QStringLiteral("acc1");
    c.threadId = thread;
    c.id = QStringLiteral("acc1:") + thread;
    c.title = QStringLiteral("Ana");
    c.subject = QStringLiteral("Assunto");
    c.messages.push_back(msg(thread + "m", false, std::move(last)));
    return c;
}

// An alert of the bill kind; the due date is an ISO day such as "2025-03-10". Whether it counts as
// late, due this week or further off follows from that day against the `now` each test passes in.
MailAlert invoice(const char* date) {
    MailAlert a;
    a.kind = MailAlert::Kind::invoiceDue;
    a.date = QString::fromLatin1(date);
    a.amount = QStringLiteral("R$ 10,00");
    return a;
}

// Drops symbol, tone and tooltip, so comparing the result checks how many chips there are, their
// order and their wording, and nothing else. Where the other fields matter, the tests compare
// whole RowChip values.
QStringList texts(const std::vector<RowChip>& chips) {
    QStringList out;
    for (const auto& c : chips)
        out << c.text;
    return out;
}

// The name goes through UTF-8 because account names may carry accents; id and state are plain
// ASCII. The state defaults to "connected", and the sync-line tests pass "reconnect" for an
// account that is signed out or not yet fetched.
MailAccount acct(const char* id, const char* name, const char* state = "connected") {
    MailAccount a;
    a.id = QString::fromLatin1(id);
    a.name = QString::fromUtf8(name);
    a.connectionState = QString::fromLatin1(state);
    return a;
}

SyncStatus status(const char* id, SyncStatus::State s) {
    SyncStatus st;
    st.accountId = QString::fromLatin1(id);
    st.state = s;
    return st;
}

} // namespace

// Two functions work as a pair here: showsChipStrip says whether the row opens a strip at all,
// rowChips what stands in it. They can differ, as the bare invitation below shows, so an empty
// chip list is no proof that the strip is closed. Each block starts from a fresh conversation, or
// from a copy where it builds on the block before.
TEST(RowTexts, StripAndSlots) {
    // Nothing to show: no strip at all.
    EXPECT_FALSE(showsChipStrip(conv("a"), now));
    EXPECT_TRUE(rowChips(conv("a"), now, false).empty());

    // A paid bill without the alert on its newest message opens no strip, so no "Paga".
    Conversation paidOnly = conv("p");
    paidOnly.billPaidAt = now;
    EXPECT_TRUE(rowChips(paidOnly, now, false).empty());
    // With the alert: "Paga" in place of the alert and its earlier alerts.
    Conversation paid = paidOnly;
    paid.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-10"));
    paid.earlierAlerts.push_back({now, invoice("2025-02-10")});
    EXPECT_EQ(texts(rowChips(paid, now, false)), QStringList{"Paga"});

    // The alert with its earlier ones.
    Conversation bill = paid;
    // Taking the payment back makes the bill open again. The copy already carries one earlier
    // alert from `paid`, so the two added here make three, which gives the "+3" chip and the
    // plural tooltip.
    bill.billPaidAt.reset();
    bill.earlierAlerts.push_back({now, invoice("2025-01-10")});
    bill.earlierAlerts.push_back({now, invoice("2024-12-10")});
    const auto chips = rowChips(bill, now, true);
    // Stops here unless both chips exist, since the lines below index into the vector.
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].symbol, QStringLiteral("doc.text"));
    EXPECT_TRUE(chips[0].text.contains(QStringLiteral("R$ 10,00")));
    EXPECT_EQ(chips[1].text, QStringLiteral("+3"));
    EXPECT_EQ(chips[1].tooltip, QStringLiteral("Mais 3 avisos anteriores deste remetente"));
    // Cut down to the first earlier alert, to check that the tooltip turns to the singular: "1
    // aviso anterior" instead of "3 avisos anteriores".
    bill.earlierAlerts.resize(1);
    EXPECT_EQ(rowChips(bill, now, false)[1].tooltip, QStringLiteral("Mais 1 aviso anterior deste remetente"));

    // Lookalike beats the failed sender check; its domain is the tooltip.
    Conversation phishing = conv("l");
    Lookalike look;
    look.domain = QStringLiteral("c1iente.com");
    phishing.lookalike = SharedOptional<Lookalike>(look);
    phishing.messages.back().senderAuth = QStringLiteral("failed");
    const auto ph = rowChips(phishing, now, false);
    EXPECT_EQ(ph.front().text, QStringLiteral("Possível phishing"));
    EXPECT_EQ(ph.front().tooltip, QStringLiteral("c1iente.com"));
    EXPECT_EQ(ph.front().tone, ChipTone::danger);

    // An invitation without a when-line opens an empty strip; a cancelled one reads "Cancelado".
    Conversation invite = conv("i");
    // A default invite has no start to tell of, yet its presence alone opens the strip. The
    // cancelled one below does get a chip, from its method "CANCEL" and not from a date.
    invite.messages.back().invite = SharedOptional<MailInvite>(MailInvite{});
    EXPECT_TRUE(showsChipStrip(invite, now));
    EXPECT_TRUE(rowChips(invite, now, false).empty());
    MailInvite cancel;
    cancel.method = QStringLiteral("CANCEL");
    invite.messages.back().invite = SharedOptional<MailInvite>(cancel);
    EXPECT_EQ(texts(rowChips(invite, now, false)), QStringList{"Cancelado"});

    // Snooze wins over woke; a follow-up in the future opens nothing.
    Conversation snoozed = conv("s");
    // Tomorrow at 08:00 seen from `now`, hence "Até amanhã, 08:00". With `wokeAt` set as well, the
    // single chip expected shows that the two are never listed side by side here.
    snoozed.snoozedUntil = local(2025, 3, 6, 8);
    snoozed.wokeAt = now;
    EXPECT_EQ(texts(rowChips(snoozed, now, false)), QStringList{QStringLiteral("Até amanhã, 08:00")});
    Conversation later = conv("f");
    later.followupDue = now.addDays(1);
    EXPECT_FALSE(showsChipStrip(later, now));
    // The boundary is inclusive: a follow-up due at this very moment already shows "Sem resposta",
    // while the one a day ahead above did not open the strip.
    later.followupDue = now;
    EXPECT_EQ(texts(rowChips(later, now, false)), QStringList{"Sem resposta"});

    // A failed sender check without a lookalike; a sign-in code; back from a snooze.
    Conversation unchecked = conv("u");
    unchecked.messages.back().senderAuth = QStringLiteral("failed");
    // Compares the whole chip, in the order text, symbol, tone, tooltip. The empty tooltip is part
    // of the expectation: without a lookalike there is no domain to show.
    EXPECT_EQ(rowChips(unchecked, now, false),
              (std::vector<RowChip>{{QStringLiteral("Remetente não confirmado"),
                                     QStringLiteral("exclamationmark.shield"),
                                     ChipTone::warning,
                                     {}}}));
    Conversation code = conv("c");
    code.messages.back().signIn = SignIn{QStringLiteral("482913"), false};
    // The code itself is the chip's text, so it can be read from the list; what it is stands in
    // the tooltip.
    EXPECT_EQ(rowChips(code, now, false),
              (std::vector<RowChip>{{QStringLiteral("482913"), QStringLiteral("lock.fill"), ChipTone::accent,
                                     QStringLiteral("Código de acesso")}}));
    Conversation woke = conv("w");
    // Woken an hour ago, with no snooze set. In the snoozed case above the same field gave no chip
    // of its own.
    woke.wokeAt = now.addSecs(-3600);
    EXPECT_EQ(rowChips(woke, now, false), (std::vector<RowChip>{{QStringLiteral("Voltou do adiamento"),
                                                                 QStringLiteral("clock.arrow.circlepath"),
                                                                 ChipTone::accent,
                                                                 {}}}));

    // A deadline asked of the user, on the user's turn: two days past, tomorrow, three days on.
    struct Deadline {
        const char* date;
        const char* text; // the whole text, or its start after "Pedido p/ "
        ChipTone tone;
    };
    // From 5 March, the 3rd has passed, the 6th is tomorrow and keeps the warning tone, and the
    // 8th is three days on and drops to the accent tone. For the last one just the beginning is
    // given, so the test does not depend on how a day further off is written out.
    const Deadline deadlines[] = {{"2025-03-03", "Prazo passou", ChipTone::warning},
                                  {"2025-03-06", "Pedido p/ amanhã às 18:00", ChipTone::warning},
                                  {"2025-03-08", "Pedido p/ ", ChipTone::accent}};
    for (const Deadline& d : deadlines) {
        Conversation asked = conv("k");
        asked.turn = Turn::mine;
        asked.messages.back().deadline = SharedOptional<MailDeadline>(
            MailDeadline{QString::fromLatin1(d.date), QStringLiteral("18:00"), QStringLiteral("até sábado")});
        const auto shown = rowChips(asked, now, false);
        // The message names the date, since the loop gives no other hint of which deadline failed.
        // It also guards the `shown[0]` reads that follow.
        ASSERT_EQ(shown.size(), 1u) << d.date;
        EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(d.text))) << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].symbol, QStringLiteral("calendar.badge.clock"));
        EXPECT_EQ(shown[0].tone, d.tone) << d.date;
        // The tooltip keeps the sender's own words, while the chip's text is built from the date
        // and time.
        EXPECT_EQ(shown[0].tooltip, QStringLiteral("até sábado"));
    }

    // Urgent while it is the user's turn; an alert on the newest message speaks for it instead.
    Conversation urgent = conv("g");
    urgent.turn = Turn::mine;
    // Both scores are high here, and together with the user's turn they give "Urgente". The test
    // says nothing about the threshold, so it should still hold if that moves a little.
    urgent.messages.back().ai = AiScores{0.9, 0.9};
    EXPECT_EQ(
        rowChips(urgent, now, false),
        (std::vector<RowChip>{
            {QStringLiteral("Urgente"), QStringLiteral("exclamationmark.circle"), ChipTone::warning, {}}}));
    // Due fifteen days ahead, so the bill is not pressing in itself, and still the alert's chip
    // takes the place of "Urgente". One chip is expected, not two.
    urgent.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-20"));
    const auto alerted = rowChips(urgent, now, false);
    ASSERT_EQ(alerted.size(), 1u);
    EXPECT_EQ(alerted[0].symbol, QStringLiteral("doc.text"));

    // Delivery, files and tags.
    Conversation sent = conv("d");
    // Of the three send states tried, failed and uncertain each get a wording of their own,
    // because the user may have to act on them. A queued message is still on its way and leaves
    // the strip closed.
    sent.messages.back().sendState = SendState::failed;
    EXPECT_EQ(texts(rowChips(sent, now, false)), QStringList{QStringLiteral("Não enviado")});
    sent.messages.back().sendState = SendState::uncertain;
    EXPECT_EQ(texts(rowChips(sent, now, false)), QStringList{QStringLiteral("Envio sem confirmação")});
    sent.messages.back().sendState = SendState::queued;
    EXPECT_FALSE(showsChipStrip(sent, now));
    Conversation files = conv("a");
    // The logo differs from the documents below in its fifth value, true here and false there. It
    // neither opens the strip nor counts later on: with four attachments held in the end, the chip
    // reads "3 anexos". A single counted file shows its name instead of a number.
    files.messages.back().attachments.push_back({"1", "logo.png", "image/png", 1, true, false});
    EXPECT_FALSE(showsChipStrip(files, now));
    files.messages.back().attachments.push_back({"2", "nota.pdf", "application/pdf", 1, false, false});
    EXPECT_EQ(texts(rowChips(files, now, false)), QStringList{"nota.pdf"});
    files.messages.back().attachments.push_back({"3", "b.pdf", "application/pdf", 1, false, false});
    files.messages.back().attachments.push_back({"4", "c.pdf", "application/pdf", 1, false, false});
    EXPECT_EQ(texts(rowChips(files, now, false)), QStringList{"3 anexos"});
    Conversation tagged = conv("t");
    tagged.tags = {QStringLiteral("Casa"), QStringLiteral("Clientes")};
    const auto tags = rowChips(tagged, now, false);
    EXPECT_EQ(texts(tags), (QStringList{"Casa", "Clientes"}));
    EXPECT_EQ(tags[0].tone, ChipTone::accent);
}

// The excerpt comes from the newest message, with its line break turned into a space so that it
// fits the row. A conversation without messages must not be read through `messages.back()`; it
// gets a placeholder sentence instead.
TEST(RowTexts, ExcerptAndCount) {
    Conversation c = conv("a");
    c.messages.back().body = MailText(QStringLiteral("linha um\nlinha dois"));
    EXPECT_EQ(rowExcerpt(c), QStringLiteral("linha um linha dois"));
    EXPECT_FALSE(excerptIsOwn(c));
    c.messages.back().authorSelf = true;
    EXPECT_TRUE(excerptIsOwn(c));
    EXPECT_EQ(rowExcerpt(Conversation{}), QStringLiteral("Nenhuma mensagem carregada neste computador."));
    // Zero and one both give an empty text, so a row with a single unread message carries no
    // number; counting starts at 2. From 100 on the text stays at "99+", which keeps its width
    // bounded.
    const std::pair<qint64, const char*> counts[] = {{0, ""},    {1, ""},      {2, "2"},
                                                     {99, "99"}, {100, "99+"}, {250, "99+"}};
    for (const auto& [n, text] : counts)
        EXPECT_EQ(unreadCountText(n), QString::fromLatin1(text)) << n;
}

TEST(ListHeadings, SectionsByDayBillAndWaiting) {
    // The 4th at 23:00 is just eleven hours before `now` and must still read "Ontem", so the days
    // are calendar days and not spans of 24 hours. 27 February lies six days back and closes "Esta
    // semana"; the 26th lies seven back and falls under "Antes". The last one has no messages,
    // hence no date.
    std::vector<Conversation> all = {
        conv("today", local(2025, 3, 5, 9)),      conv("future", local(2025, 3, 9, 9)),
        conv("yesterday", local(2025, 3, 4, 23)), conv("six", local(2025, 2, 27, 9)),
        conv("seven", local(2025, 2, 26, 9)),     Conversation{}};
    // These point into `all`, which therefore must not grow or be reassigned while the sections
    // are in use. The same holds for `bills` below and the conversations it points to.
    std::vector<const Conversation*> visible;
    for (const auto& c : all)
        visible.push_back(&c);
    const auto days = sectionsOf(InboxFilter::of(InboxView::inbox), visible, now);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].title, QStringLiteral("Hoje"));
    // Today's row and the one dated 9 March: a date in the future gets no heading of its own but
    // joins "Hoje".
    EXPECT_EQ(days[0].rows.size(), 2u);
    EXPECT_EQ(days[1].title, QStringLiteral("Ontem"));
    EXPECT_EQ(days[2].title, QStringLiteral("Esta semana"));
    EXPECT_EQ(days[3].title, QStringLiteral("Antes"));
    EXPECT_EQ(days[3].rows.size(), 2u); // seven days back and no messages at all

    // Without rows there is no section either, so a heading never stands over nothing. With rows,
    // the view of conversations waiting on others opens with a fixed heading instead of a day.
    EXPECT_TRUE(sectionsOf(InboxFilter::of(InboxView::theirTurn), {}, now).empty());
    EXPECT_EQ(sectionsOf(InboxFilter::of(InboxView::theirTurn), visible, now).front().title,
              QStringLiteral("Aguardando retorno"));

    Conversation late = conv("late");
    late.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-01"));
    Conversation soonB = conv("soonB");
    soonB.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-08"));
    Conversation soonA = conv("soonA");
    soonA.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-07"));
    // Copies taken after the alerts were set, so they keep the bills' due dates. They need ids of
    // their own, or the order checks below could not tell them from the originals.
    Conversation paid1 = soonA, paid2 = soonB;
    paid1.id = "p1";
    paid2.id = "p2";
    paid1.billPaidAt = paid2.billPaidAt = now; // same moment: visible order kept
    // Two unpaid bills due the same day keep their visible order too.
    Conversation sameY = soonB, sameX = soonB;
    sameY.id = "y";
    sameX.id = "x";
    // Deliberately mixed: paid, open and late bills alternate, and the bill due first (soonA, the
    // 7th) stands near the end. Within the week it must move to the front, followed by y, soonB
    // and x, all due on the 8th, in the order they have here. That takes a stable sort.
    std::vector<const Conversation*> bills = {&paid1, &sameY, &soonB, &late, &paid2, &soonA, &sameX};
    const auto groups = sectionsOf(InboxFilter::of(InboxView::bills), bills, now);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, QStringLiteral("Atrasadas ou recusadas"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Vencem em até 7 dias"));
    QStringList week;
    for (const Conversation* c : groups[1].rows)
        week << c->id;
    EXPECT_EQ(week, (QStringList{soonA.id, "y", soonB.id, "x"}));
    EXPECT_EQ(groups[2].title, QStringLiteral("Pagas"));
    EXPECT_EQ(groups[2].rows[0]->id, QStringLiteral("p1"));

    // With a bill group chosen, the open conversation of another group keeps its own section.
    const std::vector<Conversation> billList = {late, soonA, paid1};
    // Goes through InboxState this time, since it is visibleConversations that keeps the open
    // conversation in the list. The chosen week leaves soonA alone, one section; selecting the
    // late bill brings it back and sectionsOf files it under its own heading, above the week's.
    InboxState chosen;
    chosen.setFilter(InboxFilter::of(InboxView::bills));
    chosen.setBillGroup(BillGroup::week);
    EXPECT_EQ(sectionsOf(chosen.filter(), chosen.visibleConversations(billList, now), now).size(), 1u);
    chosen.setSelectedId(late.id);
    const auto kept = sectionsOf(chosen.filter(), chosen.visibleConversations(billList, now), now);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, QStringLiteral("Atrasadas ou recusadas"));
    EXPECT_EQ(kept[0].rows[0]->id, late.id);
    EXPECT_EQ(kept[1].title, QStringLiteral("Vencem em até 7 dias"));
}

// The sections find the local midnights once; every date lands where `dayGroupOf` puts it, on both
// sides of each boundary, in the future, and without a date.
TEST(ListHeadings, DayGroupsMatchDayGroupOf) {
    // The first two are given in UTC and the third in the system's zone, so the day has to be
    // worked out in local time and not read off the value. The third stands exactly on a midnight,
    // with yesterday in the year before.
    const QDateTime nows[] = {QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC),
                              QDateTime(QDate(2025, 3, 5), QTime(2, 30), Qt::UTC), // still the 4th locally
                              QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone())};
    // This `now` hides the file's constant of the same name inside the loop.
    for (const QDateTime& now : nows) {
        const DayGroups groups(now);
        // From twelve days back to two days ahead, past every boundary on both sides. A step of 7
        // minutes does not divide the 1440 of a day, so the samples fall at other times of day on
        // each date instead of meeting each midnight at the same distance.
        for (qint64 minutes = -12 * 24 * 60; minutes <= 2 * 24 * 60; minutes += 7) {
            const QDateTime date = now.addSecs(minutes * 60);
            EXPECT_EQ(groups.of(date), dayGroupOf(date, now)) << date.toString(Qt::ISODate).toStdString();
            // The same instant written in UTC. For the third `now` this is a different
            // representation with another calendar day near midnight, and it still has to land in
            // the same group as dayGroupOf gives.
            const QDateTime utc = date.toUTC();
            EXPECT_EQ(groups.of(utc), dayGroupOf(utc, now));
        }
        // An invalid date has no day to compare, so the two functions are held to the same answer,
        // whichever that is.
        EXPECT_EQ(groups.of(QDateTime()), dayGroupOf(QDateTime(), now));
        EXPECT_EQ(groups.of(distantPast()), DayGroup::earlier);
    }
}

// The small texts and decisions around the list, each taken from the filter, the snapshot and the
// state without a view. An account missing from the snapshot gives an empty title, not its id,
// while tags and custom folders bring their names along in the filter.
TEST(ListHeadings, TitlesSubtitlesFolderTodayAndDrag) {
    Snapshot snapshot;
    snapshot.accounts = {acct("acc1", "Trabalho")};
    EXPECT_EQ(listTitle(InboxFilter::account("acc1"), snapshot), QStringLiteral("Trabalho"));
    EXPECT_EQ(listTitle(InboxFilter::account("gone"), snapshot), QString());
    EXPECT_EQ(listTitle(InboxFilter::tag("Casa"), snapshot), QStringLiteral("Casa"));
    EXPECT_EQ(listTitle(InboxFilter::inFolder(ConversationFolder::custom("a", "t", "Projetos")), snapshot),
              QStringLiteral("Projetos"));
    EXPECT_EQ(listTitle(InboxFilter::inFolder({}), snapshot), QString());

    std::vector<Conversation> all = {conv("a"), conv("b")};
    all[0].unread = 1;
    InboxState s;
    // Without a snapshot the accounts count as zero, but the unread figure still comes from the
    // conversations passed in. Next, one account and 1 + 2 unread messages give "1 conta · 3
    // novas", so singular and plural are chosen for each half separately.
    EXPECT_EQ(listSubtitle(s, all, std::nullopt, now), QStringLiteral("0 contas · 1 nova"));
    all[1].unread = 2;
    EXPECT_EQ(listSubtitle(s, all, snapshot, now), QStringLiteral("1 conta · 3 novas"));
    s.setFilter(InboxFilter::of(InboxView::bills));
    EXPECT_EQ(listSubtitle(s, {}, snapshot, now), QStringLiteral("Tudo pago"));
    Conversation bill = conv("c");
    bill.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-07"));
    EXPECT_EQ(listSubtitle(s, {bill}, snapshot, now), QStringLiteral("1 em aberto"));
    // The same bill twice counts as two: the subtitle counts the entries it is given and does not
    // look for equal ids.
    EXPECT_EQ(listSubtitle(s, {bill, bill}, snapshot, now), QStringLiteral("2 em aberto"));
    bill.billPaidAt = now;
    EXPECT_EQ(listSubtitle(s, {bill}, snapshot, now), QStringLiteral("Tudo pago"));
    // Once a group is chosen, its name replaces the count of open bills.
    s.setBillGroup(BillGroup::paid);
    EXPECT_EQ(listSubtitle(s, {bill}, snapshot, now), QStringLiteral("Pagas"));

    EXPECT_EQ(currentFolder(InboxFilter::of(InboxView::trash))->kind, ConversationFolder::Kind::trash);
    EXPECT_FALSE(currentFolder(InboxFilter::of(InboxView::inbox)));

    InboxState t;
    EXPECT_TRUE(todayCardConsidered(t, {}, now));
    // The second argument is a day, and it holds the card back for that day alone: the 5th hides
    // it on the 5th, while the 4th no longer has any effect.
    EXPECT_FALSE(todayCardConsidered(t, QStringLiteral("2025-03-05"), now));
    EXPECT_TRUE(todayCardConsidered(t, QStringLiteral("2025-03-04"), now));

    // The card's items where it is considered: a task due today, with no conversation at all.
    MailTask task;
    task.id = QStringLiteral("k1");
    task.title = QStringLiteral("Pagar o condomínio");
    task.dueDate = QStringLiteral("2025-03-05");
    // The system's zone, the one `now` is given in, so that "due on the 5th" means today in both.
    // With another zone the task's day could begin or end at a different hour.
    task.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    EXPECT_EQ(todayItems(t, {}, {}, {task}, now).size(), 1u);
    EXPECT_TRUE(todayItems(t, QStringLiteral("2025-03-05"), {}, {task}, now).empty());

    // A single space is already a search here; the text is not trimmed before the card gives way
    // to the results.
    t.setSearch(QStringLiteral(" "));
    EXPECT_FALSE(todayCardConsidered(t, {}, now));
    EXPECT_TRUE(todayItems(t, {}, {}, {task}, now).empty());

    InboxState d;
    d.selectMany({"a", "b", "c"});
    // Dragging a row of the selection takes all three along. Dragging one outside it, "z", moves
    // that row alone and leaves the others out of the count.
    EXPECT_EQ(dragCount(d, "b"), 3);
    EXPECT_EQ(dragCount(d, "z"), 1);
    d.select("a");
    EXPECT_EQ(dragCount(d, "a"), 1);
}

TEST(InboxSyncStateRules, WaitingAccountsAndTexts) {
    const std::vector<MailAccount> two = {acct("a", "Pessoal"), acct("b", "Trabalho")};
    using St = SyncStatus::State;
    const auto inbox = InboxFilter::of(InboxView::inbox);
    // These views do not wait for the accounts' sync, so a syncing account brings up no line in
    // them. The same goes for a folder filter below.
    for (InboxView v : {InboxView::archive, InboxView::trash, InboxView::tasks, InboxView::agenda,
                        InboxView::subscriptions})
        EXPECT_FALSE(InboxSyncState::make(InboxFilter::of(v), two, {status("a", St::syncing)}, {}, {}));
    EXPECT_FALSE(InboxSyncState::make(InboxFilter::inFolder({}), two, {status("a", St::syncing)}, {}, {}));
    EXPECT_FALSE(InboxSyncState::make(inbox, {}, {}, {}, QString("reading")));

    // Both accounts are still connecting and neither is named in the fourth argument, so the wait
    // counts as the initial one and both names are joined with "e".
    auto both =
        InboxSyncState::make(inbox, two, {status("a", St::connecting), status("b", St::connecting)}, {}, {});
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->isInitial);
    EXPECT_EQ(both->text(), QStringLiteral("Conectando a Pessoal e Trabalho…"));
    // One account already fetching is enough to turn the wording from "Conectando" to "Buscando
    // mensagens". With "a" in the fourth argument the wait is no longer the initial one either.
    auto mixed =
        InboxSyncState::make(inbox, two, {status("a", St::connecting), status("b", St::syncing)}, {"a"}, {});
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->connecting);
    EXPECT_FALSE(mixed->isInitial);
    EXPECT_TRUE(mixed->text().startsWith(QStringLiteral("Buscando mensagens em ")));
    // Both accounts are syncing, but the filter shows one of them, and the line names that account
    // alone.
    auto one = InboxSyncState::make(InboxFilter::account("b"), two,
                                    {status("a", St::syncing), status("b", St::syncing)}, {}, {});
    EXPECT_EQ(one->accounts, QStringList{"Trabalho"});
    // A signed-out account will not deliver anything by waiting. Neither the stopped status nor
    // the lack of one puts up a line; otherwise it would stay there until the user signs in.
    const std::vector<MailAccount> signedOut = {acct("a", "Pessoal", "reconnect")};
    EXPECT_FALSE(InboxSyncState::make(inbox, signedOut, {status("a", St::reconnect)}, {}, {}));
    EXPECT_FALSE(InboxSyncState::make(inbox, signedOut, {}, {}, {}));
    EXPECT_FALSE(InboxSyncState::make(inbox, two, {}, {}, QString("idle")));
    // No account reports a status here, so the wait rests on the phase alone. "reading" means
    // messages are being fetched, which is why `connecting` is false; "idle" above gives no line.
    auto reading = InboxSyncState::make(inbox, two, {}, {}, QString("reading"));
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->connecting);
}

// The engine stores a new or re-signed account at "reconnect" until its first fetch is stored:
// while it signs in to or reads that account, the list waits for it and says so.
TEST(InboxSyncStateRules, AccountStillBeingConnected) {
    using St = SyncStatus::State;
    const auto inbox = InboxFilter::of(InboxView::inbox);
    // `connection` is the state stored with the account, `state` what its sync reports (none: no
    // status at all). `phase` is the engine's current step and `selected` the id of the account it
    // concerns.
    struct Case {
        const char* name;
        const char* connection;
        std::optional<St> state;
        std::optional<QString> phase;
        std::optional<QString> selected;
        std::optional<QString> text; // none: the list waits for nothing
    };
    const QString reading = QStringLiteral("Buscando mensagens em Pessoal…");
    const QString connecting = QStringLiteral("Conectando a Pessoal…");
    // For an account stored at "reconnect", two things make the list wait: a status of connecting,
    // or the phase "reading" on that same account. The phase outweighs a stale reconnect status,
    // as in the second case. A status of syncing or live does not suffice, and reading account "b"
    // says nothing about "a".
    const Case cases[] = {
        {"first fetch of a new account", "reconnect", {}, "reading", "a", reading},
        {"re-signed, stale stop", "reconnect", St::reconnect, "reading", "a", reading},
        {"watcher logs in", "reconnect", St::connecting, {}, {}, connecting},
        {"fetching, but a send was refused", "reconnect", St::syncing, {}, {}, {}},
        {"connected, watcher logs in", "connected", St::connecting, {}, {}, connecting},
        {"another account is read", "reconnect", {}, "reading", "b", {}},
        {"expired, nothing running", "reconnect", {}, {}, {}, {}},
        {"login refused", "reconnect", St::reconnect, {}, {}, {}},
        {"expired though live", "reconnect", St::live, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SyncStatus> sync;
        if (c.state)
            sync.push_back(status("a", *c.state));
        const auto got =
            InboxSyncState::make(inbox, {acct("a", "Pessoal", c.connection)}, sync, {}, c.phase, c.selected);
        // Has to stop the test on a mismatch: the text is dereferenced below, and that needs both
        // sides to hold one.
        ASSERT_EQ(got.has_value(), c.text.has_value());
        if (!got)
            continue;
        EXPECT_TRUE(got->isInitial);
        EXPECT_EQ(got->text(), *c.text);
    }
}

// Counts of the inbox, heading and segments after a large new-mail sync: the snapshot holds each
// account's newest conversations and counts the rest of its inbox, which every inbox count takes
// in; the views that count only what they hold (a tag, the starred) do not.
TEST(InboxCounts, EveryInboxCountTakesInTheOlderInbox) {
    Snapshot snapshot;
    snapshot.accounts = {acct("acc1", "Trabalho"), acct("acc2", "Casa")};
    Coverage first;
    first.accountId = QStringLiteral("acc1");
    // In order, as the expected figures below use them: conversations, unread messages, then the
    // unread ones split into primary, updates and promotions. The split adds up to the second
    // figure: 9000 + 800 + 50 = 9850.
    first.olderInbox = {9'900, 9'850, 9'000, 800, 50};
    Coverage second;
    second.accountId = QStringLiteral("acc2");
    second.olderInbox = {20, 5, 5, 0, 0};
    snapshot.coverage = {first, second};

    // All three belong to acc1, as `conv` sets it, so whatever is counted for acc2 comes from its
    // coverage alone.
    std::vector<Conversation> all = {conv("a"), conv("b"), conv("c")};
    all[0].unread = 1; // in the inbox
    all[1].unread = 5; // archived here: counts nowhere
    all[1].hidden = ConversationHidden::archive;
    all[2].unread = 2; // starred, in the updates
    all[2].starred = true;
    all[2].category = MailCategory::updates;

    const auto rows = sidebarViewRows(all, 2, InboxFilter::of(InboxView::inbox), now, olderInbox(snapshot));
    // Counts conversations: the two held in the inbox, though they have 3 unread messages between
    // them, plus 9900 + 20 older ones. The summary counts messages instead: 1 + 2 held, plus 9850
    // + 5 older, gives 9858.
    EXPECT_EQ(rows[1].count, 2 + 9'920);
    EXPECT_EQ(rows[1].summary, QStringLiteral("2 contas · 9858 novas"));
    EXPECT_EQ(inboxUnread(all, QStringLiteral("acc1"), now, snapshot), 3 + 9'850);
    EXPECT_EQ(inboxUnread(all, QStringLiteral("acc2"), now, snapshot), 5);
    EXPECT_EQ(inboxUnread(all, {}, now, snapshot), 3 + 9'855);
    EXPECT_EQ(inboxUnread(all, {}, now), 3); // no snapshot: what is held alone

    struct Case {
        InboxFilter filter;
        QString subtitle;
        QStringList segments;
    };
    // For the inbox, "Principal" is 1 held + 9000 + 5 older = 9006, and "Atualizações" 2 + 800 =
    // 802. Under acc1 the other account's 5 drop out. The starred view has nothing but its own 2,
    // and the tag has none, so its subtitle loses the part about new messages. The number of
    // accounts stays at two under any of these filters.
    const Case cases[] = {
        {InboxFilter::of(InboxView::inbox),
         "2 contas · 9858 novas",
         {"Todas 9858", "Principal 9006", "Atualizações 802", "Promoções 50"}},
        {InboxFilter::account("acc1"),
         "2 contas · 9853 novas",
         {"Todas 9853", "Principal 9001", "Atualizações 802", "Promoções 50"}},
        {InboxFilter::account("acc2"),
         "2 contas · 5 novas",
         {"Todas 5", "Principal 5", "Atualizações", "Promoções"}},
        {InboxFilter::of(InboxView::starred),
         "2 contas · 2 novas",
         {"Todas 2", "Principal", "Atualizações 2", "Promoções"}},
        {InboxFilter::tag("Casa"), "2 contas", {"Todas", "Principal", "Atualizações", "Promoções"}},
    };
    for (const Case& c : cases) {
        InboxState s;
        s.setFilter(c.filter);
        // segmentTitles does not filter by itself: it counts what it is handed, so the
        // conversations and the older figures must both be narrowed to the same filter first.
        std::vector<const Conversation*> inFilter;
        for (const auto& conversation : all)
            if (matchesFilter(conversation, c.filter, now))
                inFilter.push_back(&conversation);
        EXPECT_EQ(listSubtitle(s, all, snapshot, now), c.subtitle) << c.subtitle.toStdString();
        EXPECT_EQ(segmentTitles(inFilter, olderInboxOf(snapshot, c.filter)), c.segments)
            << c.subtitle.toStdString();
    }
}

TEST(ListBars, SegmentsChipsAndToggles) {
    EXPECT_EQ(segmentTitles({}), (QStringList{"Todas", "Principal", "Atualizações", "Promoções"}));
    Conversation updates = conv("u"), primary = conv("p");
    updates.unread = 3;
    updates.category = MailCategory::updates;
    primary.unread = 1;
    // Unread messages, not conversations: 3 in updates and 1 in primary make "Todas 4". A segment
    // with none shows its bare name, without a zero.
    EXPECT_EQ(segmentTitles({&updates, &primary}),
              (QStringList{"Todas 4", "Principal 1", "Atualizações 3", "Promoções"}));
    EXPECT_EQ(visibleTabChips(ListTab::all, {&primary}).size(), 2u);
    // The alerts chip appears when it is the chosen tab, even though no row has an alert;
    // otherwise the user could not switch it off again. Two lines on, an alert in the list brings
    // it up too, in the last place.
    EXPECT_EQ(visibleTabChips(ListTab::alerts, {&primary}).size(), 3u);
    primary.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-07"));
    EXPECT_EQ(visibleTabChips(ListTab::all, {&primary}).back(), ListTab::alerts);
    // Pressing the chip that is already on turns it off, back to all; pressing another one
    // switches straight to it.
    EXPECT_EQ(toggledTab(ListTab::unread, ListTab::unread), ListTab::all);
    EXPECT_EQ(toggledTab(ListTab::unread, ListTab::files), ListTab::files);
}

TEST(ListBars, SegmentsGiveTheirNameAndCountApart) {
    Conversation promotions = conv("o");
    // Large enough to show that a segment's count is written out in full, unlike the row's unread
    // count, which stops at "99+". A count of zero comes as an empty text beside the name.
    promotions.unread = 99999;
    promotions.category = MailCategory::promotions;
    const std::vector<SegmentTitle> parts = segmentParts({&promotions});
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], (SegmentTitle{"Todas", "99999"}));
    EXPECT_EQ(parts[1], (SegmentTitle{"Principal", ""}));
    EXPECT_EQ(parts[3], (SegmentTitle{"Promoções", "99999"}));
}

// A row of pieces within its column: natural widths while they fit, else the narrow ones keep theirs
// and the wide ones share the rest equally; never wider than the room in all.
TEST(ListBars, RowPiecesShareTheColumnOnceTheyOverflowIt) {
    struct Case {
        const char* what;
        QList<qreal> natural;
        qreal room;
        QList<qreal> widths;
    };
    // Take {40, 200, 300, 90} in 336. An equal share is 84, so 40 keeps its width; the other three
    // then get 296 / 3 = 98.7 each, and now 90 fits as well. That leaves 206 for two, 103 each.
    // One pass is not enough, since each piece that fits raises the share for the rest. In the
    // case with 276 the share is 69, and even the 70 is above it.
    const Case cases[] = {
        {"all fit", {80, 90, 100}, 300, {80, 90, 100}},
        {"exactly the room", {100, 100}, 200, {100, 100}},
        {"the wide ones share", {60, 150, 170}, 300, {60, 120, 120}},
        {"the narrow one freed room for two", {40, 200, 300, 90}, 336, {40, 103, 103, 90}},
        {"all wider than a share", {120, 130, 140}, 300, {100, 100, 100}},
        {"a piece just past the share shares too", {70, 80, 200, 200}, 276, {69, 69, 69, 69}},
        {"no room", {50, 60}, 0, {0, 0}},
        {"no pieces", {}, 100, {}},
    };
    for (const Case& c : cases) {
        const QList<qreal> got = sharedWidths(c.natural, c.room);
        ASSERT_EQ(got.size(), c.widths.size()) << c.what;
        qreal total = 0;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.widths[i], 0.01) << c.what << " piece " << i;
            total += got[i];
        }
        // Checked apart from the single widths, as this is what keeps the row inside its column.
        // The small tolerance allows for rounding in the divisions.
        EXPECT_LE(total, std::max<qreal>(c.room, 0) + 0.01) << c.what;
    }
}

TEST(ListBars, EmptyStatesInOrder) {
    using K = EmptyState::Kind;
    InboxState s;
    // The second argument says whether the list is empty. It comes first: with rows to show there
    // is no empty state, not even while a folder is being read, as the last argument says here.
    EXPECT_EQ(emptyState(s, false, std::nullopt, true).kind, K::none);
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).detail,
              QStringLiteral("Caixa em dia. Novas mensagens aparecem aqui."));
    s.setTab(ListTab::unread);
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).detail,
              QStringLiteral("Nenhuma conversa neste filtro."));
    s.setTab(ListTab::all);
    // The today card showing above no row: the list is not empty, so no empty state.
    MailTask task;
    task.id = QStringLiteral("k1");
    task.dueDate = QStringLiteral("2025-03-05");
    task.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // False here, since the task is due today. The caller has to count the card's items before
    // asking for the empty state; going by the rows alone would put the empty text under a visible
    // card.
    const bool nothing = todayItems(s, {}, {}, {task}, now).empty();
    EXPECT_EQ(emptyState(s, nothing, std::nullopt, false).kind, K::none);
    InboxSyncState first{true, true, {"Pessoal", "Trabalho"}};
    EXPECT_EQ(emptyState(s, true, first, false).title, QStringLiteral("Carregando suas mensagens"));
    s.setSearch("xyz");
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).title, QStringLiteral("Nenhum resultado para “xyz”"));
    s.setFilter(InboxFilter::of(InboxView::trash)); // same area: the search stays
    // Three reasons meet here: the search kept from before, an initial sync and a folder being
    // read. The folder wins, because until the server has answered nothing can be said about its
    // contents.
    const auto reading = emptyState(s, true, first, true);
    EXPECT_EQ(reading.kind, K::folderLoading);
    EXPECT_EQ(reading.detail, QStringLiteral("Lendo a Lixeira no servidor…"));
    // Cleared so that the search no longer has a say in the cases below, which are about the
    // folder, bill and tag texts.
    s.setSearch({});
    s.setFilter(InboxFilter::inFolder(ConversationFolder::custom("a", "t", "Clientes")));
    EXPECT_EQ(emptyState(s, true, std::nullopt, true).detail,
              QStringLiteral("Lendo “Clientes” no servidor…"));
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).detail, QStringLiteral("Pasta vazia no servidor."));
    s.setFilter(InboxFilter::of(InboxView::bills));
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).detail, inboxViewEmptyText(InboxView::bills));
    // An empty group does not mean that there are no bills, so the view's general text gives way
    // to one about the group.
    s.setBillGroup(BillGroup::paid);
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).detail,
              QStringLiteral("Nenhuma cobrança neste grupo."));
    s.setFilter(InboxFilter::tag("Casa"));
    EXPECT_EQ(emptyState(s, true, std::nullopt, false).detail,
              QStringLiteral("Nenhuma conversa neste filtro."));
}

// Being read comes before everything: "Pessoal" has no connection in the first call, and the text
// is still "Atualizando…", with reload disabled meanwhile. After that the unreachable accounts are
// named, and the plain description is left for when there are none. A custom folder belongs to one
// account, so its text doesn't speak of "cada conta".
TEST(ListBars, FolderStatus) {
    const ConversationFolder archive{ConversationFolder::Kind::archive, {}, {}, {}};
    const auto reading = folderStatus(archive, true, {"Pessoal"});
    EXPECT_EQ(reading.text, QStringLiteral("Atualizando…"));
    EXPECT_FALSE(reading.reloadEnabled);
    EXPECT_EQ(folderStatus(archive, false, {"Pessoal", "Trabalho"}).text,
              QStringLiteral("Sem conexão com Pessoal e Trabalho."));
    EXPECT_EQ(folderStatus(archive, false, {}).text,
              QStringLiteral("Mais recentes de cada conta, direto do servidor."));
    EXPECT_EQ(folderStatus(ConversationFolder::custom("a", "t", "P"), false, {}).text,
              QStringLiteral("Mais recentes da pasta, direto do servidor."));
}

TEST(SidebarRowsRules, ViewsCountsFoldersTagsAndRail) {
    // The second conversation is archived with 5 unread messages; if it slipped into the inbox,
    // the count and the summary below would both be off.
    std::vector<Conversation> all = {conv("a"), conv("b")};
    all[0].unread = 1;
    all[1].hidden = ConversationHidden::archive;
    all[1].unread = 5;
    const auto rows = sidebarViewRows(all, 2, InboxFilter::of(InboxView::inbox), now);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].view, InboxView::assistant);
    EXPECT_EQ(rows[1].summary, QStringLiteral("2 contas · 1 nova"));
    EXPECT_EQ(rows[1].count, 1);
    EXPECT_TRUE(rows[1].selected);
    for (const auto& r : rows) {
        // Dropping rows makes sense where it stands for an action on them: back to the inbox,
        // star, archive, trash. The comparison runs over all nine rows, so a view that starts or
        // stops taking drops has to be changed here too.
        EXPECT_EQ(r.takesDrops, r.view == InboxView::inbox || r.view == InboxView::starred ||
                                    r.view == InboxView::archive || r.view == InboxView::trash);
        if (!inboxViewShowsCount(r.view)) {
            EXPECT_EQ(r.count, 0);
        }
    }
    EXPECT_EQ(sidebarViewRows({}, 1, InboxFilter::of(InboxView::inbox), now)[1].summary,
              QStringLiteral("1 conta"));

    // Until the user has chosen, up to 8 folders are shown open and 9 or more closed. A stored
    // choice overrides that, as with the 20.
    EXPECT_TRUE(folderSectionExpanded(std::nullopt, 8));
    EXPECT_FALSE(folderSectionExpanded(std::nullopt, 9));
    EXPECT_TRUE(folderSectionExpanded(true, 20));
    EXPECT_EQ(folderSectionTitle("Pessoal", false), QStringLiteral("Pastas"));
    EXPECT_EQ(folderSectionTitle("Pessoal", true), QStringLiteral("Pastas · Pessoal"));

    const std::vector<TagInfo> tags = {{"1", "Casa"}};
    // No value means that the current filter can stay. If its tag is gone from the list, the
    // filter to change to is the inbox, so the user is not left in a view that can no longer be
    // filled. Other filters don't depend on the tags, even when there are none.
    EXPECT_FALSE(filterAfterTags(InboxFilter::tag("Casa"), tags));
    EXPECT_TRUE(filterAfterTags(InboxFilter::tag("Casinha"), tags)->isView(InboxView::inbox));
    EXPECT_FALSE(filterAfterTags(InboxFilter::of(InboxView::starred), {}));

    // Unlike the row's unread count, a badge does show a lone 1. Zero and negative numbers both
    // leave it empty.
    const std::pair<qint64, const char*> badges[] = {{0, ""}, {-1, ""}, {1, "1"}, {99, "99"}, {100, "99+"}};
    for (const auto& [n, text] : badges)
        EXPECT_EQ(railBadgeText(n), QString::fromLatin1(text)) << n;
    EXPECT_EQ(railAccessibilityValue(0), QString());
    // The spoken value keeps the exact number where the badge would read "99+", as there is no
    // width to save.
    EXPECT_EQ(railAccessibilityValue(120), QStringLiteral("120 pendentes"));
    EXPECT_EQ(railNavigationTitle(true), QStringLiteral("Recolher navegação"));
    EXPECT_EQ(railNavigationTitle(false), QStringLiteral("Mostrar navegação"));

    Conversation bill = conv("bill");
    bill.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-07"));
    Conversation paid = bill;
    paid.billPaidAt = now;
    Conversation trashed = bill;
    trashed.hidden = ConversationHidden::trash;
    Conversation usage = conv("usage");
    usage.messages.back().alert = SharedOptional<MailAlert>(MailAlert{});
    Conversation ownAlert = bill;
    ownAlert.messages.back().authorSelf = true;
    // Of the five, the trashed one, the alert that is no bill and the user's own message drop out.
    // That leaves two bills for the view, and the badge counts just the unpaid one.
    EXPECT_EQ(railBillsCount({bill, paid, trashed, usage, ownAlert}, now), 1);
    EXPECT_EQ(billConversations({bill, paid, trashed, usage, ownAlert}, now).size(), 2u);
    // Rows outside the groups give no group instead of a wrong one. -1 works both ways: it is also
    // the row returned when no group is chosen.
    EXPECT_EQ(billGroupOfRow(-1), std::nullopt);
    EXPECT_EQ(billGroupOfRow(7), std::nullopt);
    EXPECT_EQ(billGroupOfRow(4), BillGroup::paid);
    EXPECT_EQ(rowOfBillGroup(std::nullopt), -1);
}

// The steps build on each other, each taking the selection the one before returned; `order` is the
// rows as shown. In clickedRow the first flag toggles the row and the second extends to it.
TEST(ListSelectionRules, ClicksAndKeys) {
    const QStringList order = {"a", "b", "c", "d"};
    ListSelection s = clickedRow({}, order, "b", false, false);
    EXPECT_EQ(s.selected, QSet<QString>{"b"});
    // Extends from "b", the row last clicked plainly, and takes in "c" between them. The following
    // toggle removes "c" alone, so a selection may have gaps.
    s = clickedRow(s, order, "d", false, true);
    EXPECT_EQ(s.selected, (QSet<QString>{"b", "c", "d"}));
    s = clickedRow(s, order, "c", true, false);
    EXPECT_EQ(s.selected, (QSet<QString>{"b", "d"}));
    s = clickedRow(s, order, "a", false, false);
    s = steppedRow(s, order, 1, false);
    EXPECT_EQ(s.selected, QSet<QString>{"b"});
    s = steppedRow(s, order, 1, true);
    EXPECT_EQ(s.selected, (QSet<QString>{"b", "c"}));
    // Five up from near the top stops at the first row and does not wrap round. With nothing
    // selected, stepping up begins at the last row, "d".
    s = steppedRow(s, order, -5, false);
    EXPECT_EQ(s.selected, QSet<QString>{"a"});
    EXPECT_EQ(steppedRow({}, order, -1, false).selected, QSet<QString>{"d"});
}

namespace {

// Writes a divider as a dash, so that its place is checked along with the titles. Children are not
// followed; submenus are compared separately.
QStringList menuTitles(const std::vector<MenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << (e.kind == MenuEntry::Kind::divider ? QStringLiteral("—") : e.title);
    return out;
}

// `conv` leaves the sender's address empty. This adds it both as a participant and on the message,
// so that counterpartAddress has something to find; the menu test makes sure of that before it
// compares any entries.
Conversation withSender(const QString& thread) {
    Conversation c = conv(thread);
    c.participants.push_back(
        {QStringLiteral("Ana"), QStringLiteral("ana@y.com"), ParticipantRole::from, false});
    c.messages.back().authorAddress = QStringLiteral("ana@y.com");
    return c;
}

} // namespace

TEST(RowMenuRules, TheThreeExamples) {
    const std::vector<FolderOption> folders = {{"folder:Projetos", "Projetos"}};
    const Conversation inbox = withSender("a");
    ASSERT_TRUE(inbox.counterpartAddress());
    const auto entries = rowMenuEntries(inbox, folders, now);
    EXPECT_EQ(menuTitles(entries),
              (QStringList{"Arquivar", "Mover para a Lixeira", "Denunciar spam", "Bloquear remetente",
                           "Adicionar a Contas a pagar…", "Mover para", "Adiar", "Pôr estrela",
                           "Silenciar conversa", "—", "Marcar: Sua vez", "Marcar: Vez deles",
                           "Marcar: Nada pendente"}));
    // Index 5 is "Mover para" in the list above. The inbox itself is missing from the targets,
    // since the conversation is already there; the user's folders follow the fixed ones.
    EXPECT_EQ(menuTitles(entries[5].children), (QStringList{"Arquivo", "Lixeira", "Projetos"}));
    EXPECT_EQ(entries[5].children[2].target, MoveTarget::folder("folder:Projetos", "Projetos"));

    Conversation trash = withSender("t");
    // In the trash the entries for starring, snoozing, muting and the turn fall away, and the
    // targets offer the inbox in place of the trash. The folder is set here, while the archived
    // case below uses `hidden`.
    trash.folder = ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}};
    const auto trashEntries = rowMenuEntries(trash, folders, now);
    EXPECT_EQ(menuTitles(trashEntries),
              (QStringList{"Voltar para a Caixa", "Denunciar spam", "Bloquear remetente",
                           "Adicionar a Contas a pagar…", "Mover para"}));
    EXPECT_EQ(menuTitles(trashEntries.back().children), (QStringList{"Caixa", "Arquivo", "Projetos"}));

    Conversation archived = withSender("r");
    archived.hidden = ConversationHidden::archive;
    const auto archivedEntries = rowMenuEntries(archived, folders, now);
    EXPECT_EQ(archivedEntries.front().title, QStringLiteral("Voltar para a Caixa"));
    EXPECT_TRUE(menuTitles(archivedEntries).contains(QStringLiteral("Pôr estrela")));

    Conversation own = conv("o");
    own.messages.back().authorSelf = true;
    EXPECT_FALSE(
        menuTitles(rowMenuEntries(own, {}, now)).contains(QStringLiteral("Adicionar a Contas a pagar…")));

    Conversation snoozed = withSender("s");
    snoozed.snoozedUntil = now.addDays(1);
    // A copy, not a reference: the vector of entries is a temporary and is gone at the end of this
    // line. Index 6 is "Adiar", the same place as in the full list above.
    const auto later = rowMenuEntries(snoozed, {}, now)[6];
    EXPECT_EQ(later.title, QStringLiteral("Adiar"));
    EXPECT_EQ(later.children[0].title, QStringLiteral("Voltar para a Caixa agora"));
    EXPECT_EQ(later.children[1].kind, MenuEntry::Kind::divider);
    EXPECT_TRUE(later.children[2].title.contains(QStringLiteral(" · ")));

    Conversation theirs = withSender("w");
    theirs.turn = Turn::theirs;
    const auto turnEntries = rowMenuEntries(theirs, {}, now);
    EXPECT_EQ(turnEntries.back().title, QStringLiteral("Voltar a vez ao automático"));
    // With a turn set, an entry to undo it is added at the very end, which puts "Marcar: Vez
    // deles" third from last. It is disabled because it is already in force.
    const auto& theirsButton = turnEntries[turnEntries.size() - 3];
    EXPECT_EQ(theirsButton.title, QStringLiteral("Marcar: Vez deles"));
    EXPECT_FALSE(theirsButton.enabled);

    Conversation billed = withSender("b");
    billed.messages.back().alert = SharedOptional<MailAlert>(invoice("2025-03-07"));
    billed.billPaidAt = now;
    EXPECT_TRUE(menuTitles(rowMenuEntries(billed, {}, now)).contains(QStringLiteral("Marcar como não paga")));

    // The views get the menu as nested maps, and each entry carries its path: indices from the
    // top, joined by a slash. "5/2" is the third child of the sixth entry, "Projetos", and entryAt
    // finds it again. A path fits the list it was made from; if the entries change, the same
    // numbers may lead elsewhere.
    const auto path =
        menuToVariant(entries)[5].toMap().value("children").toList()[2].toMap().value("path").toString();
    EXPECT_EQ(path, QStringLiteral("5/2"));
    EXPECT_EQ(entryAt(entries, path)->title, QStringLiteral("Projetos"));
    // Indices past the end yield a null pointer, so a caller has to check before using the entry.
    EXPECT_EQ(entryAt(entries, "9/9"), nullptr);

    // A single conversation is shown by its subject, not by its title "Ana"; from several on, the
    // text is the number and the symbol changes with it.
    EXPECT_EQ(dragPreview(inbox, 1).text, QStringLiteral("Assunto"));
    EXPECT_EQ(dragPreview(inbox, 1).symbol, QStringLiteral("envelope"));
    EXPECT_EQ(dragPreview(inbox, 4).text, QStringLiteral("4 conversas"));
    EXPECT_EQ(dragPreview(inbox, 4).symbol, QStringLiteral("tray.2"));
}
