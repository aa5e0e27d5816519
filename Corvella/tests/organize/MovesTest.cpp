// Where a conversation is and where it can go: the current place, the move popover's rows and
// filter, and what a drop on the sidebar names and takes.

#include "model/mail/InboxOperations.h"
#include "model/mail/MoveTargets.h"

#include <QtTest>

using namespace corvella::app;

namespace {

using K = MoveTarget::Kind;

// Builds the id as "account:thread", for example "acc1:t1", the form that drag payloads carry and
// matching compares. With the defaults, neither folder nor hidden is set, which means the
// conversation is in the inbox.
Conversation conversation(const QString& id, std::optional<ConversationFolder> folder = {},
                          std::optional<ConversationHidden> hidden = {}, const QString& account = "acc1") {
    Conversation c;
    c.id = account + ":" + id;
    c.accountId = account;
    c.threadId = id;
    c.folder = std::move(folder);
    c.hidden = hidden;
    return c;
}

// Only the kind is filled in, which is enough for archive, trash and found. A custom folder also
// needs its account, target and title, so the tests build it with ConversationFolder::custom.
ConversationFolder folderOf(ConversationFolder::Kind kind) {
    return {kind, {}, {}, {}};
}

// Comparing titles instead of targets makes a failed comparison print the rows as the user would
// read them.
QStringList titles(const std::vector<MoveTarget>& targets) {
    QStringList out;
    for (const auto& t : targets)
        out << moveTargetTitle(t);
    return out;
}

// Pairs of target and title, in the order the rows must keep. The third has the plain target
// "archive" under another title, so it is the same place as the fixed "Arquivo" row; "Ação Social"
// is there for the accent tests.
const std::vector<FolderOption> folders{{"folder:Projetos", "Projetos"},
                                        {"folder:Ação", "Ação Social"},
                                        {"archive", "Arquivo antigo"},
                                        {"folder:Contas", "Contas"}};

} // namespace

// QtTest keeps table cells in QVariant, so each optional type used as a column must be declared as
// a metatype, at global scope and before the first addColumn or QFETCH that names it.
Q_DECLARE_METATYPE(std::optional<ConversationFolder>)
Q_DECLARE_METATYPE(std::optional<ConversationHidden>)
Q_DECLARE_METATYPE(std::optional<MoveTarget>)

class MovesTest : public QObject {
    Q_OBJECT

private slots:
    // The folder decides the place when there is one, then the reason for hiding; with neither,
    // the conversation is in the inbox. The order of the values in each row must follow the order
    // of the addColumn calls.
    void currentPlaces_data() {
        QTest::addColumn<std::optional<ConversationFolder>>("folder");
        QTest::addColumn<std::optional<ConversationHidden>>("hidden");
        QTest::addColumn<std::optional<MoveTarget>>("place");
        const auto custom = ConversationFolder::custom("acc1", "folder:Projetos", "Projetos");
        QTest::newRow("custom folder") << std::optional(custom) << std::optional<ConversationHidden>()
                                       << std::optional(MoveTarget::folder("folder:Projetos", "Projetos"));
        QTest::newRow("archive folder")
            << std::optional(folderOf(ConversationFolder::Kind::archive))
            << std::optional<ConversationHidden>() << std::optional(moveTo(K::archive));
        QTest::newRow("trash folder")
            << std::optional(folderOf(ConversationFolder::Kind::trash)) << std::optional<ConversationHidden>()
            << std::optional(moveTo(K::trash));
        // A found conversation has a folder but no known place, so the result is empty rather than
        // inbox. The popover then has nothing to leave out, as its own "found" row below checks.
        QTest::newRow("found") << std::optional(folderOf(ConversationFolder::Kind::found))
                               << std::optional<ConversationHidden>() << std::optional<MoveTarget>();
        QTest::newRow("hidden archive")
            << std::optional<ConversationFolder>() << std::optional(ConversationHidden::archive)
            << std::optional(moveTo(K::archive));
        QTest::newRow("hidden trash")
            << std::optional<ConversationFolder>() << std::optional(ConversationHidden::trash)
            << std::optional(moveTo(K::trash));
        // This reason does not say which folder the conversation went to, so the place comes out
        // as spam. Spam is not a row of the popover, so no destination is lost by it.
        QTest::newRow("hidden folder")
            << std::optional<ConversationFolder>() << std::optional(ConversationHidden::folder)
            << std::optional(moveTo(K::spam));
        QTest::newRow("hidden spam") << std::optional<ConversationFolder>()
                                     << std::optional(ConversationHidden::spam)
                                     << std::optional(moveTo(K::spam));
        QTest::newRow("inbox") << std::optional<ConversationFolder>() << std::optional<ConversationHidden>()
                               << std::optional(moveTo(K::inbox));
    }
    void currentPlaces() {
        QFETCH(std::optional<ConversationFolder>, folder);
        QFETCH(std::optional<ConversationHidden>, hidden);
        QFETCH(std::optional<MoveTarget>, place);
        QCOMPARE(currentMoveTarget(conversation("t1", folder, hidden)), place);
    }

    // The rows are Caixa, Arquivo and Lixeira in that order, then the account's folders in the
    // order given, less whatever stands for the current place.
    void popoverRows_data() {
        QTest::addColumn<std::optional<ConversationFolder>>("folder");
        QTest::addColumn<std::optional<ConversationHidden>>("hidden");
        QTest::addColumn<QStringList>("rows");
        const QStringList all{"Projetos", "Ação Social", "Arquivo antigo", "Contas"};
        QTest::newRow("inbox") << std::optional<ConversationFolder>() << std::optional<ConversationHidden>()
                               << QStringList{"Arquivo", "Lixeira"} + all;
        // Two rows go here, not one: the fixed "Arquivo" and the folder option whose target is
        // "archive". That leaves two fixed rows and three of the four folders.
        QTest::newRow("archive: its own option left out")
            << std::optional(folderOf(ConversationFolder::Kind::archive))
            << std::optional<ConversationHidden>()
            << QStringList{"Caixa", "Lixeira", "Projetos", "Ação Social", "Contas"};
        QTest::newRow("trash") << std::optional(folderOf(ConversationFolder::Kind::trash))
                               << std::optional<ConversationHidden>()
                               << QStringList{"Caixa", "Arquivo"} + all;
        // The folder left out is found by its target, "folder:Projetos", and the three fixed rows
        // all stay because none of them is the current place.
        QTest::newRow("custom folder")
            << std::optional(ConversationFolder::custom("acc1", "folder:Projetos", "Projetos"))
            << std::optional<ConversationHidden>()
            << QStringList{"Caixa", "Arquivo", "Lixeira", "Ação Social", "Arquivo antigo", "Contas"};
        QTest::newRow("found") << std::optional(folderOf(ConversationFolder::Kind::found))
                               << std::optional<ConversationHidden>()
                               << QStringList{"Caixa", "Arquivo", "Lixeira"} + all;
        QTest::newRow("spam") << std::optional<ConversationFolder>()
                              << std::optional(ConversationHidden::spam)
                              << QStringList{"Caixa", "Arquivo", "Lixeira"} + all;
        QTest::newRow("folder move not confirmed")
            << std::optional<ConversationFolder>() << std::optional(ConversationHidden::folder)
            << QStringList{"Caixa", "Arquivo", "Lixeira"} + all;
    }
    void popoverRows() {
        QFETCH(std::optional<ConversationFolder>, folder);
        QFETCH(std::optional<ConversationHidden>, hidden);
        QFETCH(QStringList, rows);
        // The empty filter keeps every row, so these cases test only what the current place
        // removes.
        QCOMPARE(titles(visibleMoveTargets(conversation("t1", folder, hidden), folders, {})), rows);
    }

    // The conversation filtered here is in the inbox, so "Caixa" is missing from every expected
    // list, whatever the filter.
    void filtering_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("spaces around") << " lixe\t" << QStringList{"Lixeira"};
        // Case is ignored, and fixed rows and folders are filtered alike: "ARQ" finds the fixed
        // "Arquivo" as well as the folder "Arquivo antigo".
        QTest::newRow("upper case") << "ARQ" << QStringList{"Arquivo", "Arquivo antigo"};
        // Accents are ignored on both sides: "acao" finds "Ação Social", and in the next row
        // "Cóntas" finds the unaccented "Contas".
        QTest::newRow("no accents typed") << "acao" << QStringList{"Ação Social"};
        QTest::newRow("accents typed") << "Cóntas" << QStringList{"Contas"};
        // Trimming takes spaces and tabs but not line feeds, so the query stays "\nlixe", which no
        // title contains. A general whitespace trim would break this row.
        QTest::newRow("a line break is part of the query") << "\nlixe" << QStringList{};
        QTest::newRow("spam is never a row") << "spam" << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        // Only spaces, so after trimming there is no query and all six rows show: two fixed ones
        // and four folders.
        QTest::newRow("empty") << "  " << QStringList{"Arquivo",     "Lixeira",        "Projetos",
                                                      "Ação Social", "Arquivo antigo", "Contas"};
    }
    void filtering() {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        QCOMPARE(titles(visibleMoveTargets(conversation("t1"), folders, filter)), rows);
    }

    // A move keeps everything of its conversation but the messages before the newest, its anchor.
    void aMoveKeepsAllButTheOlderMessages() {
        // Both the folder and the hidden reason are set, so that the comparison of location() at
        // the end has something to lose.
        Conversation c = conversation("t1", ConversationFolder::custom("acc1", "folder:Contas", "Contas"),
                                      ConversationHidden::folder);
        QCOMPARE(movingPart(c), c); // no messages: nothing to leave out
        const QDateTime at = QDateTime::fromString("2025-03-10T09:00:00Z", Qt::ISODate);
        // All three messages get the same date, so the one kept is decided by its position at the
        // end of the list, not by comparing dates.
        for (const char* id : {"m1", "m2", "m3"}) {
            ConversationMessage m;
            m.id = id;
            m.accountId = "acc1";
            m.date = at;
            c.messages.push_back(m);
        }
        // Each field from here on gets a value other than its default, since a lost field that
        // still held its default would compare equal. A field added to Conversation needs a line
        // here too, or its loss in movingPart would go unnoticed.
        c.title = "Fatura";
        c.subject = "Fatura de março";
        c.participants = {Participant{"Ana", "ana@example.com", ParticipantRole::from, false}};
        c.unread = 2;
        c.tags = {"Viagem"};
        c.starred = true;
        c.muted = true;
        c.category = MailCategory::updates;
        c.snoozedUntil = at;
        c.wokeAt = at;
        // This points at a message that the moving part leaves out, and it must be kept all the
        // same.
        c.followupMessageId = "m2";
        c.followupDue = at;
        c.turn = Turn::theirs;
        c.replacedByAlert = true;
        c.billPaidAt = at;
        Conversation expected = c;
        // Erases everything before the last element: of m1, m2 and m3 only m3 stays. The range is
        // valid only because the list is not empty.
        expected.messages.erase(expected.messages.begin(), expected.messages.end() - 1);
        const Conversation part = movingPart(c);
        QCOMPARE(part.messages.size(), size_t(1));
        QCOMPARE(part.messages.front().id, QStringLiteral("m3"));
        QVERIFY(part == expected);
        QCOMPARE(part.location(), c.location());
    }

    // Checks both sides of the limit: eight folders show no search field, nine do.
    void theSearchFieldShowsFromNineFolders() {
        QVERIFY(!showsFolderSearch(8));
        QVERIFY(showsFolderSearch(9));
        QVERIFY(!showsFolderSearch(0));
    }

    void targetsAndSymbols() {
        QCOMPARE(moveTargetSymbol(moveTo(K::inbox)), QStringLiteral("tray"));
        QCOMPARE(moveTargetSymbol(moveTo(K::archive)), QStringLiteral("archivebox"));
        QCOMPARE(moveTargetSymbol(moveTo(K::trash)), QStringLiteral("trash"));
        QCOMPARE(moveTargetSymbol(moveTo(K::spam)), QStringLiteral("xmark.bin"));
        QCOMPARE(moveTargetSymbol(MoveTarget::folder("folder:X", "X")), QStringLiteral("folder"));
        // Spam has a title and a symbol although the popover never lists it, because
        // currentMoveTarget can return it as the place a conversation is in.
        QCOMPARE(moveTargetTitle(moveTo(K::spam)), QStringLiteral("Spam"));
    }

    // ---- drops ----

    void payloads() {
        const QSet<QString> two{"acc1:a", "acc1:b"};
        // The dragged conversation is not among the selected ones, so it goes alone and the
        // selection is ignored.
        QCOMPARE(ConversationDrop::payload("acc1:c", two), QStringLiteral("corvella-conversations:acc1:c"));
        QCOMPARE(ConversationDrop::payload("acc1:a", {"acc1:a"}),
                 QStringLiteral("corvella-conversations:acc1:a"));
        // One of two selected names the whole selection, in the set's own order.
        QStringList inSetOrder;
        // The order of a QSet is unspecified and may change from run to run, so the expected text
        // is built by walking the same set instead of being written out.
        for (const auto& id : two)
            inSetOrder << id;
        QCOMPARE(ConversationDrop::payload("acc1:b", two),
                 QStringLiteral("corvella-conversations:") + inSetOrder.join('\n'));
    }

    // Each text must begin with the prefix to count. What follows is split at line feeds, empty
    // pieces are skipped, and the identifiers of all counting texts are joined in order.
    void droppedTexts_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("single line feeds")
            << QStringList{"corvella-conversations:a\nb"} << QStringList{"a", "b"};
        QTest::newRow("double line feed")
            << QStringList{"corvella-conversations:a\n\nb"} << QStringList{"a", "b"};
        QTest::newRow("trailing and leading")
            << QStringList{"corvella-conversations:\na\nb\n"} << QStringList{"a", "b"};
        QTest::newRow("plain text") << QStringList{"a\nb"} << QStringList{};
        // The text is not trimmed before the prefix is looked for, so one leading space is enough
        // to refuse it.
        QTest::newRow("prefix not at the start") << QStringList{" corvella-conversations:a"} << QStringList{};
        // A text without the prefix is passed over without spoiling the others, so "c" and "d"
        // still come through.
        QTest::newRow("two texts") << QStringList{"x", "corvella-conversations:c", "corvella-conversations:d"}
                                   << QStringList{"c", "d"};
    }
    void droppedTexts() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, ids);
        QCOMPARE(ConversationDrop::conversationIds(texts), ids);
    }

    void matchingKeepsTheModelsOrder() {
        const std::vector<Conversation> all{conversation("a"), conversation("b"),
                                            conversation("f", folderOf(ConversationFolder::Kind::found)),
                                            conversation("c")};
        // The payload asks for c, zz, a and f, and the model holds a, b, f and c. zz is unknown, f
        // is left out as a found conversation, and the rest come in the model's order: a, then c.
        const auto found =
            ConversationDrop::matched(all, {"corvella-conversations:acc1:c\nacc1:zz\nacc1:a\nacc1:f"});
        QCOMPARE(int(found.size()), 2);
        QCOMPARE(found[0].id, QStringLiteral("acc1:a"));
        QCOMPARE(found[1].id, QStringLiteral("acc1:c"));
        // The identifier exists in the model, but without the prefix the text names nothing.
        QVERIFY(ConversationDrop::matched(all, {"acc1:a"}).empty());
    }

    // A folder row keeps the conversations of its own account that are not in that folder yet. For
    // acc1, b falls out as acc2's and p because it is already in Projetos, which leaves a and the
    // archived one.
    void folderRows_data() {
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("account");
        QTest::newRow("first account") << QStringList{"acc1:a", "acc1:arch"} << "acc1";
        QTest::newRow("another account's row") << QStringList{"acc2:b"} << "acc2";
        QTest::newRow("no conversation there") << QStringList{} << "acc3";
    }
    void folderRows() {
        QFETCH(QStringList, kept);
        QFETCH(QString, account);
        const auto projects = ConversationFolder::custom("acc1", "folder:Projetos", "Projetos");
        const std::vector<Conversation> list{
            conversation("a"), conversation("b", {}, {}, "acc2"), conversation("p", projects),
            conversation("arch", folderOf(ConversationFolder::Kind::archive))};
        QStringList ids;
        // The target is the same in every row of the table, so only the account changes what is
        // kept.
        for (const auto& c :
             ConversationDrop::forFolder(list, account, MoveTarget::folder("folder:Projetos", "Projetos")))
            ids << c.id;
        QCOMPARE(ids, kept);
    }

    // Each action skips different conversations: starring skips those already starred or in a
    // folder, tagging skips only those in a folder, and bills skips the one that already has an
    // invoice alert but takes the archived one.
    void starBillAndTagSkips() {
        Conversation starred = conversation("s");
        starred.starred = true;
        Conversation alerted = conversation("al");
        ConversationMessage m;
        m.id = "m1";
        m.authorAddress = "banco@x.com";
        MailAlert alert;
        alert.kind = MailAlert::Kind::invoiceDue;
        // The alert sits on a message, not on the conversation, so toBills has to find it through
        // the messages.
        m.alert = alert;
        alerted.messages.push_back(m);
        const std::vector<Conversation> list{
            conversation("a"), starred, conversation("arch", folderOf(ConversationFolder::Kind::archive)),
            alerted};
        auto ids = [](const std::vector<Conversation>& l) {
            QStringList out;
            for (const auto& c : l)
                out << c.threadId;
            return out;
        };
        QCOMPARE(ids(ConversationDrop::toStar(list)), (QStringList{"a", "al"}));
        QCOMPARE(ids(ConversationDrop::toTag(list)), (QStringList{"a", "s", "al"}));
        QCOMPARE(ids(ConversationDrop::toBills(list)), (QStringList{"a", "s", "arch"}));
    }

    void viewRows() {
        const QList<InboxView> accepting{InboxView::inbox, InboxView::starred, InboxView::archive,
                                         InboxView::trash, InboxView::bills};
        // Walks the views by number, so it relies on them running from 0 without gaps. A view
        // added within the count is tested as well, and has to be listed above if it takes drops.
        for (int i = 0; i < inboxViewCount; ++i) {
            const auto view = InboxView(i);
            QCOMPARE(acceptsConversationDrop(view), accepting.contains(view));
        }
        QCOMPARE(ConversationDrop::viewMove(InboxView::trash), std::optional(moveTo(K::trash)));
        // Snoozed has no place to move to, so the result is empty and a drop there has no move to
        // make.
        QCOMPARE(ConversationDrop::viewMove(InboxView::snoozed), std::optional<MoveTarget>());
    }
};

// Same contract as the other test runners: 0 when all passed, otherwise not 0.
int runMovesTests(int argc, char** argv) {
    MovesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MovesTest.moc"
