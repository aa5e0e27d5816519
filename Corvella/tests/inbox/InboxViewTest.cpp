// The inbox's views under a virtual display, over the scripted engine: the main window with a seeded
// snapshot, its list, sidebar and rail; selection by mouse and keys, search keys, chips, the rail's
// areas and drops. Each state is also grabbed to a PNG under the build folder's screens/inbox-*.

#include "components/Appearance.h"
#include "components/OrganizeChoices.h"
#include "inbox/InboxList.h"
#include "inbox/InboxSidebar.h"
#include "shell/MailOperations.h"
#include "shell/MainWindow.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
#include "tests/model/OperationsTestSupport.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace inbox_view {

namespace {

// Each picture in this file goes through here, so a state named "dark" is written as "inbox-dark"
// and stays apart from the pictures of other views.
void save(QQuickWindow* window, const QString& name) {
    saveScreen(window, "inbox-" + name);
}

// Builds one message on top of the support's own message(), replacing the fields the list shows.
// The sender's address is made from the thread name, so two threads have two addresses and the
// block-sender check can work out which one to expect. Mail belongs to acc1 unless another account
// is given.
nlohmann::json mail(const std::string& id, const std::string& thread, const std::string& at,
                    const char* subject, const char* sender, bool unread,
                    const std::string& account = "acc1") {
    auto m = message(id, thread, unread);
    m["accountId"] = account;
    m["at"] = at;
    m["subject"] = subject;
    m["sender"] = sender;
    m["senderAddress"] = "contato." + thread + "@exemplo.com";
    return m;
}

// Two accounts; threads today, yesterday, this week and earlier; one row with every chip, one with
// 120 unread messages, a snoozed one, a tag, a paid bill and a failed send.
nlohmann::json seeded() {
    // The second account gets its own name and address, because titles and state lines are
    // compared with them: "Trabalho e Pessoal" needs both account names, and the connecting row of
    // acc2 shows this address.
    auto personal = account("acc2");
    personal["name"] = "Pessoal";
    personal["address"] = "eu@pessoal.com.br";
    std::vector<nlohmann::json> m;
    // The example message brings its own id, thread and extras, and appears in the tests as
    // "acc1:t1". The later hour on 5 March puts it ahead of m2 at 10:15, which is why the tests
    // can treat it as the first row. Its alert is one of the two bills the rail counts.
    auto full = wireExample("snapshot.json")["messages"][0];
    full["at"] = "2025-03-05T11:40:00Z";
    full["subject"] = "Orçamento da reforma — versão com ajustes de acabamento";
    m.push_back(full);
    m.push_back(mail("m2", "t2", "2025-03-05T10:15:00Z", "Reunião de quinta", "João Araújo", false, "acc2"));
    // The 120 messages share thread t3, so they make one row but add 120 to the unread count. The
    // last digit of i picks the hour: i = 37 gives 17:00. The hours stay between 10 and 19, so the
    // whole thread remains on 4 March, which the list heads as "Ontem". The badge test reads the
    // numbers in n0 to n119 again.
    for (int i = 0; i < 120; ++i)
        m.push_back(mail("n" + std::to_string(i), "t3", "2025-03-04T1" + std::to_string(i % 10) + ":00:00Z",
                         "Notificações do condomínio", "Condomínio Solar", true));
    auto sent = mail("m4", "t4", "2025-03-03T09:00:00Z", "Contrato de locação", "Eu", false);
    sent["authorSelf"] = true;
    sent["body"] = "Segue o contrato assinado.\nQualquer dúvida me avise.";
    m.push_back(sent);
    m.push_back(
        mail("m5", "t5", "2025-02-20T09:00:00Z", "Viagem a Lisboa", "Cecília Gonçalves", false, "acc2"));
    // This is the second bill next to the example's own alert. It is also unread, which makes the
    // unread total 120 + 2 = 122.
    auto bill = mail("m6", "t6", "2025-03-02T09:00:00Z", "Fatura de março", "Operadora Fibra", true);
    bill["alert"] = {
        {"level", "urgent"}, {"kind", "invoiceDue"}, {"date", "2025-03-06"}, {"amount", "R$ 89,90"}};
    m.push_back(bill);
    m.push_back(mail("m7", "t7", "2025-03-01T09:00:00Z", "Lembrete: revisão do carro", "Oficina", false));
    auto s = snapshotJson({account("acc1"), personal}, m);
    s["tags"] = {{{"id", "tg1"}, {"name", "Clientes"}}};
    s["conversationTags"] = {{{"tagId", "tg1"}, {"accountId", "acc1"}, {"threadId", "t2"}}};
    // The snooze ends on 6 March, after the day the tests see as today, so t7 is found in the
    // snoozed view, where the menu test looks for it.
    s["snoozes"] = {
        {{"accountId", "acc1"}, {"threadId", "t7"}, {"anchor", "m7"}, {"until", "2025-03-06T11:00:00Z"}}};
    return s;
}

// The path of a menu entry by its titles, a submenu's title first; "#n" is the submenu's n-th entry.
QString menuPath(const QVariantList& entries, const QStringList& titles) {
    // Walks down one menu level per title. The level is a copy, so replacing it with the children
    // of the found entry leaves the caller's list as it was.
    QVariantList level = entries;
    QString path;
    for (const QString& title : titles) {
        QVariantMap found;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const QVariantMap entry = level[i].toMap();
            // An entry matches by its title or by its position, and the first match wins.
            // {"Adiar", "#0"} finds the entry titled "Adiar" and then the first of its children,
            // which helps where the child's title depends on the current time.
            if (entry.value("title").toString() == title || title == "#" + QString::number(i)) {
                found = entry;
                break;
            }
        }
        // A title that is not there ends the walk with an empty path. The table-driven test checks
        // for that before it runs the entry, so a renamed entry is reported by name.
        if (found.isEmpty())
            return {};
        // The path is replaced at each level and not joined, because an entry carries its own
        // complete path. What comes back is the last entry's path, ready for runMenu().
        path = found.value("path").toString();
        level = found.value("children").toList();
    }
    return path;
}

} // namespace

// Holds one running application per test. A window test calls open(), then settle(), and only then
// reads or clicks, since the accessors below follow the window pointer without checking it. Two
// tests build just the harness and the view models, and leave the window null. QtTest runs
// cleanup() after each test function; a test that opens a second window has to call it itself
// first.
class InboxViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // The engine runs the QML over the harness's model and one of the two operation objects, so it
    // has to go before both of them.
    std::unique_ptr<QQmlEngine> engine;
    // The default receiver of the window's operations. Unlike its neighbours it belongs to the
    // test object, and neither open() nor cleanup() makes it anew.
    RecordingOperations ops;
    std::unique_ptr<ModelMailOperations> modelOps;
    // Owned by this class through a raw pointer: open() sets it, cleanup() deletes it and sets it
    // back to null.
    QQuickWindow* w = nullptr;

    // `onTheModel`: the window's keys reach the model's own operations instead of the recording.
    QQuickWindow* open(const nlohmann::json& snapshot, bool dark = false, bool onTheModel = false) {
        // The order matters. The scripted engine is emptied before a new harness is built on it,
        // the operations need the model, and the QML engine needs both. The replies are scripted
        // before startAndWait(), because start-up already sends commands. The result is null when
        // the window is not shown or not active in time, so callers wrap the call in QVERIFY.
        scripted::reset();
        h = std::make_unique<Harness>();
        modelOps = std::make_unique<ModelMailOperations>(*h->model, nullptr, nullptr);
        engine = viewsOver(*h, onTheModel ? static_cast<MailOperations*>(modelOps.get()) : &ops);
        // Written before the window is created, so the window starts in the wanted appearance and
        // no change of theme runs during the test.
        h->defaults->setValue("appearance", dark ? "dark" : "light");
        h->scriptStart(snapshot);
        // The trash and archive views ask the servers for their mail; these answer with none and no
        // failed account, so the folder status reads as it does once the servers answered.
        scripted::always("mail_folder",
                         scripted::answer("{\"role\": \"trash\", \"messages\": [], \"failed\": []}"));
        w = createMainWindow(engine.get());
        w->resize(1440, 900);
        w->show();
        h->startAndWait();
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
        // Key events and shortcuts go to the active window. Without this wait the first keyClick
        // of a test could be lost.
        w->requestActivate();
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        // Gives the first layout and the delegates time to be made before a test looks for items.
        QTest::qWait(100);
        return w;
    }

    // The window state holds the filter, search, tab and selection that the sidebar and the list
    // share. Tests read it to see what a click did, and write it to jump to a view.
    InboxState* inbox() { return w->property("windowState").value<MainWindowState*>()->inbox(); }
    // The list model behind the visible list, taken from the view's own property, so a test asks
    // the same object the window draws from. It needs the list item to exist, which settle()
    // checks before it calls this.
    InboxList* list() {
        return qobject_cast<InboxList*>(findItem(w, "conversationList")->property("rows").value<QObject*>());
    }
    InboxSidebar* sidebar() {
        return qobject_cast<InboxSidebar*>(findItem(w, "areaSidebar")->property("sidebar").value<QObject*>());
    }
    // The identifiers in the order of the model's rows, each as account and thread, such as
    // "acc2:t5". It reads the model, so rows scrolled out of sight are included.
    QStringList ids() {
        QStringList out;
        for (const auto& r : list()->rows())
            out << r.id;
        return out;
    }
    void settle() {
        // Queued changes are delivered first, then both models are rebuilt at once, so the test
        // does not depend on when they would do it themselves. The last wait lets the views create
        // and place their items. A test that changes the state and reads items without this may
        // see the old ones.
        QCoreApplication::processEvents();
        if (findItem(w, "conversationList"))
            list()->rebuild();
        if (findItem(w, "areaSidebar"))
            sidebar()->rebuild();
        QTest::qWait(50);
    }
    QQuickItem* rowItem(const QString& id) {
        // Searches the view's content item, whose children are the row delegates. A list view may
        // keep items it no longer shows, so hidden ones are skipped. The result is null for a row
        // that is not drawn at the moment, even when the model has it.
        auto* view = findItem(w, "conversationRows");
        for (QQuickItem* item : view->property("contentItem").value<QQuickItem*>()->childItems())
            if (item->isVisible() && item->property("conversationId").toString() == id)
                return item;
        return nullptr;
    }
    void typeText(const char* text) {
        // Sends one key per byte, so the text must be plain ASCII. A letter such as "ç" takes two
        // bytes in UTF-8 and would arrive as two wrong keys.
        for (const char* c = text; *c; ++c)
            QTest::keyClick(w, *c);
    }
    void clickRow(const QString& id, Qt::KeyboardModifiers mods = {}) {
        QQuickItem* item = rowItem(id);
        // A failed check leaves this helper and marks the test as failed, but the calling test
        // goes on to its next line.
        QVERIFY2(item, qPrintable(id));
        // QTest clicks in window coordinates, so the middle of the row is mapped to the scene
        // first.
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(w, Qt::LeftButton, mods, p.toPoint());
        QTest::qWait(30);
    }

private slots:
    void cleanup() {
        // Things go in the reverse order of their use: the window before the engine that made its
        // items, the engine before the operations and the model its bindings reach. Every pointer
        // is null afterwards, so the run that QtTest adds after a test that already called this
        // does nothing.
        delete w;
        w = nullptr;
        engine.reset();
        modelOps.reset();
        h.reset();
    }

    void inboxLightWithSectionsChipsAndASelectedUnreadRow() {
        QVERIFY(open(seeded()));
        settle();
        QCOMPARE(findItem(w, "listTitle")->property("text").toString(), QStringLiteral("Caixa"));
        // Only the start is compared: two accounts feed the inbox, and the rest of the line is
        // left open.
        QVERIFY(findItem(w, "listSubtitle")->property("text").toString().startsWith("2 contas · "));
        QStringList sections;
        // Collects each section title when it is first met, so the comparison also proves the
        // order. Mail of 5 March gives "Hoje", 4 March "Ontem", 3 March "Esta semana" and 20
        // February "Antes".
        for (const auto& r : list()->rows())
            if (!sections.contains(r.section))
                sections << r.section;
        QCOMPARE(sections, (QStringList{"Hoje", "Ontem", "Esta semana", "Antes"}));
        clickRow("acc1:t1");
        QCOMPARE(inbox()->selectedId(), QString("acc1:t1"));
        save(w, "light");
    }

    // A sender or subject that looks like markup is drawn as typed: every text of the row is plain,
    // so no tag is styled and no picture is fetched.
    void rowTextsAreDrawnAsTyped() {
        // Both strings mix tags with an address to load, and the subject adds an entity. If the
        // text were parsed, the tags would vanish and "&amp;" would become "&", so comparing the
        // shown text alone is not enough and the format is checked too.
        const char* sender = "<b>Ana</b> <img src=\"http://127.0.0.1:9/x.png\">";
        const char* subject = "<i>Oferta</i> &amp; <a href=\"http://127.0.0.1:9/\">link</a>";
        QVERIFY(open(snapshotJson({account("acc1")},
                                  {mail("m1", "t1", "2025-03-05T10:15:00Z", subject, sender, true)})));
        settle();
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = rowItem("acc1:t1")) != nullptr);
        QStringList shown;
        // The function calls itself through its own variable, which a lambda held in auto could
        // not do; hence std::function and the capture by reference.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->inherits("QQuickText") && item->isVisible()) {
                // Zero is Text.PlainText. Qt's default, AutoText, guesses from the content and
                // would style this sender. A failed check ends only the visit of this item, but
                // the test still counts as failed.
                QVERIFY2(item->property("textFormat").toInt() == 0, qPrintable(item->property("text").toString()));
                shown << item->property("text").toString();
            }
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(row);
        QVERIFY2(shown.contains(QString::fromUtf8(sender)), qPrintable(shown.join(" | ")));
        QVERIFY2(shown.contains(QString::fromUtf8(subject)), qPrintable(shown.join(" | ")));
        save(w, "markup-as-typed");
    }

    // The category segments and the tab chips keep inside the list column, before its divider, at
    // the default size and at the window's narrowest, light and dark: with "Promoções 20" as mail
    // brings it, then with counts of four and five digits in every segment. A segment too narrow for
    // its title cuts the name and keeps its count whole.
    void theFilterRowKeepsInsideTheListColumn() {
        // Light and dark each get a fresh window, since the appearance is set in open().
        for (bool dark : {false, true}) {
            auto s = seeded();
            // Moves the 120 condominium messages to the updates category, so that segment has a
            // three-digit count next to the two-digit one of the offers.
            for (auto& m : s["messages"])
                if (m["threadId"] == "t3")
                    m["category"] = "updates";
            // The 20 offers share thread t8, so the expected "Promoções 20" counts messages and
            // not rows. The minutes run from 00 to 09 and then repeat.
            for (int i = 0; i < 20; ++i) {
                auto offer =
                    mail("p" + std::to_string(i), "t8", "2025-03-05T08:0" + std::to_string(i % 10) + ":00Z",
                         "Ofertas da semana", "Loja Conceição", true);
                offer["category"] = "promotions";
                s["messages"].push_back(offer);
            }
            QVERIFY(open(s, dark));
            settle();
            QCOMPARE(list()->segments().value(3), QStringLiteral("Promoções 20"));
            const QString mode = dark ? "-dark" : "";
            // Measures the row as it stands now, and is run again after each new size or set of
            // titles. The text passed in only names the case in a failure message.
            const auto inside = [&](const QString& what) {
                settle();
                QQuickItem* detail = findItem(w, "detailColumn");
                QQuickItem* column = findItem(w, "conversationList");
                QVERIFY(detail && column);
                // Takes whichever comes first, the left edge of the detail column or the right
                // edge of the list. Both are scene coordinates, so items from different parents
                // can be compared.
                const qreal divider = std::min(detail->mapToScene(QPointF(0, 0)).x(),
                                               column->mapToScene(QPointF(column->width(), 0)).x());
                QStringList pieces = {"segment0", "segment1", "segment2", "segment3"};
                // The chips are taken from the model, so a chip added there is measured without a
                // change here, as long as its item is named after its tab, like "chip-files".
                for (const QVariant& chip : list()->chips())
                    pieces << "chip-" + chip.toMap().value("tab").toString();
                const auto rightOf = [](QQuickItem* item) {
                    return item->mapToScene(QPointF(item->width(), 0)).x();
                };
                for (const QString& name : pieces) {
                    QQuickItem* piece = findItem(w, name.toLatin1().constData());
                    QVERIFY2(piece, qPrintable(name));
                    // Each piece must end at least 11 units before the divider. With the divider
                    // at 400, a right edge of 389 passes and 390 fails.
                    QVERIFY2(rightOf(piece) <= divider - 11,
                             qPrintable(QStringLiteral("%1, %2: right edge %3, divider %4")
                                            .arg(what, name)
                                            .arg(rightOf(piece))
                                            .arg(divider)));
                }
                for (int i = 0; i < 4; ++i) {
                    QQuickItem* segment =
                        findItem(w, QStringLiteral("segment%1").arg(i).toLatin1().constData());
                    auto* count =
                        qobject_cast<QQuickItem*>(findIn(segment, QStringLiteral("segmentCount"), false));
                    QVERIFY(count);
                    // A hidden count passes, since a segment may have none. A visible one needs
                    // its full natural width, with half a unit left for rounding, and must end
                    // inside its segment; the second part catches a count that is wide enough but
                    // pushed out.
                    QVERIFY2(!count->isVisible() || (count->width() >= count->implicitWidth() - 0.5 &&
                                                     rightOf(count) <= rightOf(segment)),
                             qPrintable(QStringLiteral("%1, segment %2: the count is cut").arg(what).arg(i)));
                }
            };
            const QList<QSize> sizes = {QSize(1240, 760), QSize(MainWindowState::windowMinimumWidth,
                                                                MainWindowState::windowMinimumHeight)};
            for (const QSize& size : sizes) {
                w->resize(size);
                // A resize is a request to the window system, so the width is awaited before
                // anything is measured.
                QTRY_COMPARE(w->width(), size.width());
                inside(QStringLiteral("%1 wide").arg(size.width()));
                save(w, QStringLiteral("filter-row-%1%2").arg(size.width()).arg(mode));
            }
            // Titles that fit whole are not cut: "Atualizações" and "Promoções" without counts beside
            // two short ones.
            w->resize(1240, 760);
            QTRY_COMPARE(w->width(), 1240);
            // These items go straight into the view's property and not through the list model, so
            // the layout can be tried with titles and counts the seed does not produce. An empty
            // count stands for a segment without one.
            const QVariantList fitting = {
                QVariantMap{{"name", "Todas"}, {"count", "2"}},
                QVariantMap{{"name", "Principal"}, {"count", "2"}},
                QVariantMap{{"name", QStringLiteral("Atualizações")}, {"count", ""}},
                QVariantMap{{"name", QStringLiteral("Promoções")}, {"count", ""}}};
            QVERIFY(QQmlProperty::write(findItem(w, "conversationList"), "segmentItems", fitting));
            inside(QStringLiteral("1240 wide, titles that fit"));
            for (int i = 0; i < 4; ++i) {
                QQuickItem* segment = findItem(w, QStringLiteral("segment%1").arg(i).toLatin1().constData());
                auto* name = qobject_cast<QQuickItem*>(findIn(segment, QStringLiteral("segmentName"), false));
                QVERIFY(name);
                // A Text item reports "truncated" when it had to shorten its content, so this
                // finds a title cut by a poor split of the width even though every segment is
                // inside the column.
                QVERIFY2(!name->property("truncated").toBool(),
                         qPrintable(QStringLiteral("segment %1 is cut though it fits").arg(i)));
            }
            save(w, QStringLiteral("filter-row-whole%1").arg(mode));
            // The longest counts the bar meets, as the list model would give them.
            QVariantList longest;
            const char* names[] = {"Todas", "Principal", "Atualizações", "Promoções"};
            const char* counts[] = {"99999", "9999", "99999", "9999"};
            for (int i = 0; i < 4; ++i)
                longest << QVariantMap{{"name", QString::fromUtf8(names[i])}, {"count", counts[i]}};
            QVERIFY(QQmlProperty::write(findItem(w, "conversationList"), "segmentItems", longest));
            for (const QSize& size : sizes) {
                w->resize(size);
                QTRY_COMPARE(w->width(), size.width());
                inside(QStringLiteral("%1 wide, the longest counts").arg(size.width()));
                save(w, QStringLiteral("filter-row-longest-%1%2").arg(size.width()).arg(mode));
            }
            // The next round calls open(), which overwrites the window pointer. The old window and
            // its engine have to be gone by then.
            cleanup();
        }
    }

    void inboxDarkWithAMultiSelection() {
        QVERIFY(open(seeded(), true));
        settle();
        clickRow("acc1:t1");
        clickRow("acc1:t3", Qt::ControlModifier);
        QCOMPARE(inbox()->selection().size(), 2);
        // With two rows selected there is no single open conversation, so the state answers with
        // nothing and not with the last row clicked.
        QCOMPARE(inbox()->selectedId(), std::nullopt);
        settle();
        save(w, "dark");
    }

    void clicksAndArrowsWriteTheSelection() {
        QVERIFY(open(seeded()));
        settle();
        // The order is read once and used as the map for the whole test; the clicks change the
        // selection, not the rows.
        const QStringList order = ids();
        clickRow(order[0]);
        QCOMPARE(inbox()->selection(), QSet<QString>{order[0]});
        // Shift selects the range from the last plain click, so rows 0, 1 and 2 are in.
        clickRow(order[2], Qt::ShiftModifier);
        QCOMPARE(inbox()->selection(), (QSet<QString>{order[0], order[1], order[2]}));
        // Ctrl takes a selected row out and leaves a gap: 0 and 2 stay.
        clickRow(order[1], Qt::ControlModifier);
        QCOMPARE(inbox()->selection(), (QSet<QString>{order[0], order[2]}));
        // A plain click drops the rest of the selection and makes row 1 the starting point of the
        // arrow keys below.
        clickRow(order[1]);
        QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(inbox()->selectedId(), order[2]);
        QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(inbox()->selection(), (QSet<QString>{order[2], order[3]}));
        // The step starts at the end that Shift moved, row 3, and lands on row 2. Starting from
        // the fixed end, row 2, it would have landed on row 1.
        QTest::keyClick(w, Qt::Key_Up);
        QCOMPARE(inbox()->selectedId(), order[2]);
    }

    // A drag carries the selection as it stands when the row is pressed, though the row was bound
    // before the selection grew: one row alone, then the three selected since.
    void aDragCarriesTheSelectionOfItsPress() {
        QVERIFY(open(seeded()));
        settle();
        const QStringList order = ids();
        // The identifiers the row's drag would carry, read between the press and the release.
        auto carriedOnPress = [&](const QString& id) {
            QQuickItem* item = rowItem(id);
            // Problems come back as a set with a readable text, so the comparison in the test
            // prints what went wrong and not just an empty set.
            if (!item)
                return QSet<QString>{"no row"};
            const QPoint p = item->mapToScene(QPointF(40, item->height() / 2)).toPoint();
            // The button goes down and up on the same spot. No drag begins, and the data is read
            // while the row is still pressed.
            QTest::mousePress(w, Qt::LeftButton, {}, p);
            QQuickItem* proxy = nullptr;
            for (QQuickItem* child : item->childItems())
                if (child->objectName() == "dragProxy")
                    proxy = child;
            // Drag.mimeData is an attached property. Its name can be resolved only with the QML
            // context of the item, where the import that brings Drag is known.
            const QVariantMap data =
                proxy ? QQmlProperty(proxy, "Drag.mimeData", qmlContext(proxy)).read().toMap() : QVariantMap();
            const QString payload = data.value(InboxList::mimeType()).toString();
            QTest::mouseRelease(w, Qt::LeftButton, {}, p);
            QTest::qWait(30);
            const QString prefix = "corvella-conversations:";
            if (!payload.startsWith(prefix))
                return QSet<QString>{"payload: " + payload};
            // The prefix is removed by its length, because the identifiers contain colons too.
            // What remains is one identifier per line, so "acc1:t1" and "acc2:t2" arrive as two
            // entries.
            const QStringList carried = payload.mid(prefix.size()).split('\n');
            return QSet<QString>(carried.begin(), carried.end());
        };
        // Nothing is selected yet, so the row carries itself alone. The press and release also
        // select it, which is why two more Ctrl clicks are enough for three rows.
        QCOMPARE(carriedOnPress(order[1]), QSet<QString>{order[1]});
        clickRow(order[2], Qt::ControlModifier);
        clickRow(order[3], Qt::ControlModifier);
        QCOMPARE(inbox()->selection(), (QSet<QString>{order[1], order[2], order[3]}));
        // Pressing a row that is already part of a selection must not reduce it to that row, or
        // the drag would lose the other two.
        QCOMPARE(carriedOnPress(order[2]), (QSet<QString>{order[1], order[2], order[3]}));
    }

    // The keys on the real model: j and k step, e, s and Backspace send their commands, and the
    // neighbour is open before the engine answers; three rows archived at once offer one undo.
    void lettersReachTheEngineAndABatchHasOneUndo() {
        const auto snapshot = seeded();
        QVERIFY(open(snapshot, false, true));
        settle();
        const QStringList order = ids();
        // The reply to a move holds the same snapshot the test started with. The rows are
        // therefore all back after each answer, and the positions noted in the order stay valid to
        // the end.
        const auto moved = nlohmann::json{{"action", "a1"}, {"snapshot", snapshot}}.dump();
        // The arguments of one command as JSON text, oldest first. The log grows through the whole
        // test, so later checks compare with a count taken before the key.
        auto calls = [](const std::string& command) {
            QStringList out;
            for (const auto& c : scripted::calls())
                if (c.command == command)
                    out << QString::fromStdString(c.args);
            return out;
        };
        clickRow(order[0]);
        QTest::keyClick(w, Qt::Key_J);
        QCOMPARE(inbox()->selectedId(), order[1]);
        QTest::keyClick(w, Qt::Key_K);
        QCOMPARE(inbox()->selectedId(), order[0]);

        struct Key {
            Qt::Key key;
            const char* command;
            const char* argument;
        };
        const Key keys[] = {{Qt::Key_E, "mail_move", "\"target\":\"archive\""},
                            {Qt::Key_Backspace, "mail_move", "\"target\":\"trash\""}};
        for (const Key& k : keys) {
            const QString leaving = inbox()->selectedIdValue();
            const int at = int(ids().indexOf(leaving));
            // The reply is held back, so the test can look at the window between the command and
            // its answer. Without that the neighbour might have been opened by the answer itself.
            scripted::script(k.command, scripted::held(scripted::answer(moved)));
            const qsizetype before = calls(k.command).size();
            QTest::keyClick(w, k.key);
            // The command reaches the engine on another thread, so its arrival is awaited. The
            // selection below is then compared without waiting, since it has to be right already.
            QTRY_COMPARE(scripted::heldCount(k.command), 1);
            // The row below is open while the engine still holds the reply.
            QCOMPARE(inbox()->selectedIdValue(), ids().at(at + 1));
            const QStringList sent = calls(k.command);
            QCOMPARE(sent.size(), before + 1);
            // The part after the first colon of the identifier is the thread: "acc1:t3" gives
            // "t3". The command must name the row that was left, not the one that opened in its
            // place.
            QVERIFY2(sent.back().contains(k.argument) &&
                         sent.back().contains("\"threadId\":\"" + leaving.section(':', 1) + "\""),
                     qPrintable(sent.back()));
            QVERIFY(scripted::release(k.command));
            settle();
        }
        // s stars the open conversation (none of these is starred yet).
        scripted::always("mail_star", scripted::answer(snapshot.dump()));
        const QString starred = inbox()->selectedIdValue();
        QTest::keyClick(w, Qt::Key_S);
        QTRY_COMPARE(calls("mail_star").size(), 1);
        QVERIFY2(calls("mail_star").front().contains("\"on\":true") &&
                     calls("mail_star").front().contains("\"threadId\":\"" + starred.section(':', 1) + "\""),
                 qPrintable(calls("mail_star").front()));

        // Three rows, one after the other, and a single offer to take them all back.
        scripted::always("mail_move", scripted::answer(moved));
        h->model->setUndo(std::nullopt); // the single archive's offer
        const qsizetype before = calls("mail_move").size();
        clickRow(order[2]);
        clickRow(order[3], Qt::ControlModifier);
        clickRow(order[4], Qt::ControlModifier);
        QCOMPARE(inbox()->selection().size(), 3);
        QTest::keyClick(w, Qt::Key_E);
        // One command is sent per conversation, so three rows add three, while the undo offer is a
        // single one for the whole batch.
        QTRY_COMPARE(calls("mail_move").size(), before + 3);
        // The offer may still be absent while the replies arrive, so it is tested before it is
        // read. An absent one counts as an empty text and the wait goes on.
        QTRY_COMPARE(h->model->undo() ? h->model->undo()->text : QString(),
                     QStringLiteral("3 conversas arquivadas."));
        // After a batch no neighbour is opened, unlike after a single row.
        QVERIFY(inbox()->selection().isEmpty());
        settle();
        save(w, "batch-undo");
    }

    // An account's menu: with the provider's marks (the default) only "Entrar de novo…"; without
    // them the photo commands and a divider come first, "Usar foto automática" only with a chosen
    // photo. The account rows show the account's avatar.
    void accountMenuWithAndWithoutProviderAvatars() {
        QVERIFY(open(seeded()));
        settle();
        QVERIFY(findItem(w, "accountProviderAvatar"));
        auto* row = findItem(w, "account-acc1");
        QVERIFY(row);
        // A menu is a popup and not an item inside the row, so it is looked for among the row's
        // QObject children.
        auto* menu = row->findChild<QObject*>("accountMenu-acc1");
        QVERIFY(menu);
        // Lists what a user would read in the open menu, with a dash for each divider. Hidden
        // entries are left out, and in a closed menu no entry is visible, so the menu must be open
        // before this is called.
        auto shown = [&] {
            QStringList out;
            const int count = menu->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                QQuickItem* item = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
                if (item && item->isVisible())
                    out << (item->inherits("QQuickMenuSeparator") ? QStringLiteral("—")
                                                                  : item->property("text").toString());
            }
            return out;
        };
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(shown(), QStringList{"Entrar de novo…"});
        QMetaObject::invokeMethod(menu, "close");
        // The setting is changed while the window is open; the avatar and the menu have to follow
        // without a restart.
        h->defaults->setValue("accounts.avatars.provider", false);
        QTRY_VERIFY(findItem(w, "accountPhotoAvatar"));
        // Closing may take time to finish. The menu is opened again only once it is really gone,
        // since otherwise the request could meet a menu still on its way out.
        QTRY_VERIFY(!menu->property("visible").toBool());
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QTRY_COMPARE(shown(), (QStringList{"Escolher foto…", "—", "Entrar de novo…"}));
        save(w, "account-menu-photos");
        QMetaObject::invokeMethod(menu, "close");
    }

    // Start-up reads the folders of the accounts it finds; an account connected later has its
    // folders read once, when it appears, so its "Pastas" show without a restart.
    void anAccountThatAppearsHasItsFoldersRead() {
        scripted::reset();
        h = std::make_unique<Harness>();
        auto one = seeded();
        // Start-up knows one account only, although the messages of acc2 are already in the
        // snapshot.
        one["accounts"] = {account("acc1")};
        h->scriptStart(one);
        scripted::always("mail_folders",
                         scripted::answer(R"([{"target": "folder:Projetos", "title": "Projetos"}])"));
        h->startAndWait();
        // No window is needed, so the sidebar model is built directly. Both objects are locals and
        // go when the test returns, before cleanup() drops the model they point to.
        InboxState state;
        InboxSidebar side;
        side.setModelObject(h->model.get());
        side.setInboxObject(&state);
        auto asked = [](const char* account) {
            int n = 0;
            // Adds one for each folder request whose arguments contain the account's identifier;
            // the comparison yields 0 or 1.
            for (const auto& c : scripted::calls())
                n += c.command == "mail_folders" && c.args.find(account) != std::string::npos;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(asked("acc1"), 1, 30000); // start-up's read
        side.rebuild();
        QCOMPARE(asked("acc1"), 1);
        h->model->apply(snapshotOf(seeded())); // acc2 connected
        side.rebuild();
        // The read goes to the engine's threads, which record it when they take it.
        QTRY_COMPARE_WITH_TIMEOUT(asked("acc2"), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(side.folderSections().size(), 2, 30000);
        // Asked once: the model asks when the account appears, the sidebar only shows the answer.
        h->model->apply(snapshotOf(seeded()));
        side.rebuild();
        // Nothing signals that a request was not sent, so a short pause gives an unwanted one the
        // time to appear before the counts are compared.
        QTest::qWait(50);
        QCOMPARE(asked("acc2"), 1);
        QCOMPARE(asked("acc1"), 1);
    }

    void searchKeysAndChips() {
        QVERIFY(open(seeded()));
        settle();
        QQuickItem* field = findItem(w, "searchField");
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText("lisboa");
        QCOMPARE(inbox()->search(), QString("lisboa"));
        settle();
        QCOMPARE(ids(), QStringList{"acc2:t5"});
        // Escape does two things at once: it clears the search and takes the focus from the field,
        // so that letters work as commands again.
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(inbox()->search(), QString());
        QVERIFY(!field->hasActiveFocus());

        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        typeText("zzzz");
        settle();
        QCOMPARE(list()->empty().value("title").toString(), QStringLiteral("Nenhum resultado para “zzzz”"));
        save(w, "no-result");
        QTest::keyClick(w, Qt::Key_Escape);
        settle();

        // The chip is a switch: the first press chooses the tab, and the second returns to the
        // full list. The model is pressed directly here; the files chip below is clicked on
        // screen.
        list()->pressChip("unread");
        QCOMPARE(inbox()->tab(), ListTab::unread);
        list()->pressChip("unread");
        QCOMPARE(inbox()->tab(), ListTab::all);
        settle();
        auto* chip = findItem(w, "chip-files");
        QVERIFY(chip);
        const QPointF p = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2));
        QTest::mouseClick(w, Qt::LeftButton, {}, p.toPoint());
        QCOMPARE(inbox()->tab(), ListTab::files);
        settle();
        save(w, "files-tab");
    }

    void emptyStatesAndFolderStatus() {
        QVERIFY(open(seeded()));
        // The archive while it is read from the servers, then after both accounts failed.
        scripted::script("mail_folder", scripted::held(scripted::answer(
                                            R"({"role": "archive", "messages": [], "failed": []})")));
        // Choosing the archive is what sends the read, so the held reply is scripted first.
        inbox()->setFilter(InboxFilter::of(InboxView::archive));
        settle();
        QTRY_COMPARE(scripted::heldCount("mail_folder"), 1);
        settle();
        QCOMPARE(list()->empty().value("title").toString(), QStringLiteral("Carregando mensagens"));
        QCOMPARE(list()->empty().value("detail").toString(), QStringLiteral("Lendo o Arquivo no servidor…"));
        QCOMPARE(findItem(w, "folderStatusText")->property("text").toString(),
                 QStringLiteral("Atualizando…"));
        save(w, "archive-loading");
        QVERIFY(scripted::release("mail_folder"));
        QTRY_VERIFY(h->model->folderLoading().isEmpty());
        scripted::script(
            "mail_folder",
            scripted::answer(R"({"role": "archive", "messages": [], "failed": ["acc1", "acc2"]})"));
        list()->reloadFolder();
        // Both conditions are needed. Directly after the reload the loading set may still be
        // empty, and that alone would end the wait before the failures have arrived.
        QTRY_VERIFY(h->model->folderLoading().isEmpty() && !h->model->folderFailed().isEmpty());
        settle();
        QCOMPARE(findItem(w, "folderStatusText")->property("text").toString(),
                 QStringLiteral("Sem conexão com Trabalho e Pessoal."));
        save(w, "archive-two-failed");

        // The trash gets the standing answer from open(): no mail and no failed account. The empty
        // text and the ordinary status line therefore show, and the failures of the archive must
        // not carry over.
        inbox()->setFilter(InboxFilter::of(InboxView::trash));
        settle();
        QCOMPARE(list()->empty().value("title").toString(), QStringLiteral("Nada por aqui"));
        QCOMPARE(list()->empty().value("detail").toString(), QStringLiteral("Lixeira vazia."));
        QCOMPARE(findItem(w, "folderStatusText")->property("text").toString(),
                 QStringLiteral("Mais recentes de cada conta, direto do servidor."));
        QVERIFY(!findItem(w, "mailLoadingView")->isVisible());
        save(w, "trash-empty");
        inbox()->setFilter(InboxFilter::of(InboxView::theirTurn));
        settle();
        save(w, "their-turn");
        inbox()->setFilter(InboxFilter::of(InboxView::bills));
        settle();
        save(w, "bills");

        // With no messages and both accounts connecting, the list has to say that it is loading
        // and not that the inbox is empty.
        auto first = seeded();
        first["messages"] = nlohmann::json::array();
        first["sync"] = {{{"accountId", "acc1"}, {"state", "connecting"}},
                         {{"accountId", "acc2"}, {"state", "connecting"}}};
        cleanup();
        QVERIFY(open(first));
        settle();
        QCOMPARE(list()->empty().value("title").toString(), QStringLiteral("Carregando suas mensagens"));
        QCOMPARE(list()->empty().value("detail").toString(),
                 QStringLiteral("Conectando a Trabalho e Pessoal…"));
        // The list's loading placeholder carries both texts.
        auto* loading = findItem(w, "mailLoadingView");
        QVERIFY(loading && loading->isVisible());
        QCOMPARE(loading->property("title").toString(), QStringLiteral("Carregando suas mensagens"));
        QCOMPARE(loading->property("detail").toString(), QStringLiteral("Conectando a Trabalho e Pessoal…"));
        save(w, "first-fetch");
    }

    // A first account the engine still signs in to (stored at "reconnect" until its first fetch is
    // kept) and one it reads for the connect sheet: the list loads, no row asks for a sign-in.
    void accountsBeingConnectedLoadInsteadOfAskingToSignIn() {
        auto s = seeded();
        s["messages"] = nlohmann::json::array();
        s["accounts"][0]["connection_state"] = "reconnect";
        s["accounts"][1]["connection_state"] = "reconnect";
        // Only acc1 has a sync state. What marks acc2 as being read is the phase together with the
        // selected account, so the two ways of connecting are covered in one snapshot.
        s["sync"] = {{{"accountId", "acc1"}, {"state", "connecting"}}};
        s["phase"] = "reading";
        s["selectedAccountId"] = "acc2";
        QVERIFY(open(s));
        settle();
        QCOMPARE(list()->empty().value("title").toString(), QStringLiteral("Carregando suas mensagens"));
        QCOMPARE(list()->empty().value("detail").toString(),
                 QStringLiteral("Buscando mensagens em Trabalho e Pessoal…"));
        auto* loading = findItem(w, "mailLoadingView");
        QVERIFY(loading && loading->isVisible());
        auto stateLine = [&](const char* id) {
            auto* row = findItem(w, id);
            auto* line = row ? row->findChild<QQuickItem*>("accountRowState") : nullptr;
            // A missing row or line gives a text that no account shows, so a failure tells a
            // missing item from a wrong state.
            return line ? line->property("text").toString() : QStringLiteral("<absent>");
        };
        QTRY_COMPARE(stateLine("account-acc2"), QStringLiteral("eu@pessoal.com.br"));
        QVERIFY(stateLine("account-acc1") != QStringLiteral("Entrar de novo"));
        // The banner may not exist at all or may exist hidden; either way no sign-in is asked for.
        QVERIFY(!findItem(w, "listAttention") || !findItem(w, "listAttention")->isVisible());
        save(w, "accounts-connecting");
    }

    void railAreasSidebarsAndBadges() {
        QVERIFY(open(seeded()));
        settle();
        const QVariantList rail = sidebar()->rail();
        // The seed has 122 unread messages, which the badge shortens to "99+". The two bills are
        // the example's alert and the March invoice.
        QCOMPARE(rail[0].toMap().value("badge").toString(), QStringLiteral("99+"));
        QCOMPARE(rail[3].toMap().value("badge").toString(), QStringLiteral("2"));
        QCOMPARE(rail[3].toMap().value("accessibleValue").toString(), QStringLiteral("2 pendentes"));
        QCOMPARE(rail[2].toMap().value("badge").toString(), QString());
        auto click = [&](const char* name) {
            QQuickItem* b = findItem(w, name);
            QVERIFY2(b, name);
            const QPointF p = b->mapToScene(QPointF(b->width() / 2, b->height() / 2));
            QTest::mouseClick(w, Qt::LeftButton, {}, p.toPoint());
            QTest::qWait(30);
        };
        click("rail-tasks");
        QVERIFY(inbox()->filter().isView(InboxView::tasks));
        settle();
        save(w, "tasks-sidebar");
        click("rail-bills");
        QVERIFY(inbox()->filter().isView(InboxView::bills));
        settle();
        click("group1");
        QCOMPARE(inbox()->billGroup(), BillGroup::week);
        settle();
        save(w, "bills-sidebar");
        click("rail-mail");
        QVERIFY(inbox()->filter().isView(InboxView::inbox));
        settle();
        click("view-starred");
        QVERIFY(inbox()->filter().isView(InboxView::starred));
        click("view-starred"); // choosing the chosen row again changes nothing
        QVERIFY(inbox()->filter().isView(InboxView::starred));
        // The width is noted before the column closes, as the value to return to.
        const qreal open = findItem(w, "areaSidebar")->width();
        click("railNavigation");
        QTRY_VERIFY(!findItem(w, "areaSidebar")->isVisible());
        save(w, "rail-collapsed");
        // Shown again, the column slides back to the width it had.
        click("railNavigation");
        QVERIFY(findItem(w, "areaSidebar")->isVisible());
        // The column is visible at once but grows step by step, so its final width is awaited.
        QTRY_COMPARE(findItem(w, "areaSidebar")->width(), open);
    }

    // The rail's badges at 1 and at 99 (the seed itself shows "99+" and 2).
    void railBadgesOneAndNinetyNine() {
        auto s = seeded();
        s["messages"][0].erase("alert"); // one bill left
        // 97 of the condominium's unread messages stay: with the two other unread ones, 99.
        nlohmann::json kept = nlohmann::json::array();
        for (const auto& m : s["messages"]) {
            const std::string id = m["id"];
            // Drops n97 to n119, which leaves n0 to n96, 97 messages. The letter is tested before
            // the number is read, because std::stoi throws on text that does not start with a
            // number. With the two other unread messages the badge stands at 99, the highest value
            // expected without a plus.
            if (!(id.size() > 1 && id[0] == 'n' && std::stoi(id.substr(1)) >= 97))
                kept.push_back(m);
        }
        s["messages"] = kept;
        QVERIFY(open(s));
        settle();
        const QVariantList rail = sidebar()->rail();
        QCOMPARE(rail[0].toMap().value("badge").toString(), QStringLiteral("99"));
        QCOMPARE(rail[3].toMap().value("badge").toString(), QStringLiteral("1"));
        QCOMPARE(rail[3].toMap().value("accessibleValue").toString(), QStringLiteral("1 pendentes"));
        save(w, "rail-badges-1-99");
    }

    // A snapshot that only changes read marks updates the sidebar's view and account rows and the
    // rail's buttons where they stand, with the new counts; none of them is made again.
    void readMarksUpdateTheSidebarAndRailInPlace() {
        auto s = seeded();
        QVERIFY(open(s));
        settle();
        // A QPointer turns null when its item is destroyed, so a row that was made again shows up
        // as null and not as a dangling pointer.
        auto item = [&](const char* name) { return QPointer<QQuickItem>(findItem(w, name)); };
        const QPointer<QQuickItem> inboxRow = item("view-inbox"), account = item("account-acc2"),
                                   railMail = item("rail-mail");
        QVERIFY(inboxRow && account && railMail);
        const QString summaryBefore = inboxRow->property("summary").toString();
        // João Araújo's message in "Pessoal" arrives unread.
        for (auto& m : s["messages"])
            if (m["id"] == "m2")
                m["unread"] = true;
        h->model->apply(snapshotOf(s));
        settle();
        QVERIFY(inboxRow);
        QVERIFY(account);
        QVERIFY(railMail);
        // Being alive is not enough: the item found under the name now must be the very same
        // object, or a new row could stand beside the old one.
        QCOMPARE(item("view-inbox").data(), inboxRow.data());
        QCOMPARE(item("account-acc2").data(), account.data());
        QCOMPARE(item("rail-mail").data(), railMail.data());
        QVERIFY(inboxRow->property("summary").toString() != summaryBefore);
        // The other seeded message of acc2 is read, so its count goes from 0 to 1.
        QCOMPARE(account->property("modelData").toMap().value("unread").toInt(), 1);
        // The total goes from 122 to 123 and the text stays "99+", so the button is compared with
        // the model's present value and not expected to change.
        QCOMPARE(railMail->property("badge").toString(), sidebar()->rail()[0].toMap().value("badge").toString());
    }

    void sidebarFoldersTagsAndDrops() {
        QVERIFY(open(seeded()));
        settle();
        // The folders are given to the sidebar model directly, keyed by account. The engine is not
        // asked, and each title can differ from its target.
        sidebar()->setFolderLists(
            {{"acc1", QVariantList{QVariantMap{{"target", "INBOX/Projetos"}, {"title", "Projetos"}},
                                   QVariantMap{{"target", "INBOX/Notas"}, {"title", "Notas fiscais"}}}},
             {"acc2", QVariantList{QVariantMap{{"target", "Viagens"}, {"title", "Viagens"}}}}});
        settle();
        QCOMPARE(sidebar()->folderSections()[0].toMap().value("title").toString(),
                 QStringLiteral("Pastas · Trabalho"));
        save(w, "sidebar-two-accounts");

        // The rows and rail buttons that take drops carry the conversation drop; the others take none.
        auto dropOf = [&](const char* row) -> ConversationDropTarget* {
            QObject* drop = findIn(findItem(w, row), "conversationDrop");
            return drop && drop->property("enabled").toBool()
                       ? qobject_cast<ConversationDropTarget*>(drop->property("target").value<QObject*>())
                       : nullptr;
        };
        for (const char* row :
             {"view-inbox", "view-starred", "view-archive", "view-trash", "rail-mail", "rail-bills"})
            QVERIFY2(dropOf(row), row);
        // The row itself has to be found too, since a missing row would also give a null target
        // and pass as one that takes no drops.
        for (const char* row :
             {"view-yourTurn", "view-theirTurn", "view-snoozed", "rail-tasks", "rail-agenda"})
            QVERIFY2(findItem(w, row) && !dropOf(row), row);
        // A drop from another program carries no source and is refused, and so is plain text.
        ConversationDropTarget* trash = dropOf("view-trash");
        const QString payload = "corvella-conversations:acc1:t1";
        QVERIFY(!trash->accepts(false));
        QVERIFY(!trash->receive({"acc1:t1"}));
        inbox()->select("acc1:t1");
        settle();
        // The expected neighbour is read before the drop, while the dropped conversation is still
        // at the top.
        const QString next = ids().at(1);
        const size_t moves = callsOf("mail_move").size();
        QVERIFY(trash->receive({payload}));
        QCOMPARE(inbox()->selectedId(), next); // the row below opens in place of the one that left
        QTRY_COMPARE(callsOf("mail_move").size(), moves + 1);
        const QJsonObject moved = lastArgs("mail_move");
        QCOMPARE(moved.value("accountId").toString(), QStringLiteral("acc1"));
        QCOMPARE(moved.value("threadId").toString(), QStringLiteral("t1"));
        QCOMPARE(moved.value("target").toString(), QStringLiteral("trash"));
        // "Com estrela" stars what is dropped on it, the rail's bills button marks it as a bill.
        QVERIFY(dropOf("view-starred")->receive({"corvella-conversations:acc2:t2"}));
        QTRY_COMPARE(callsOf("mail_star").size(), size_t(1));
        QCOMPARE(lastArgs("mail_star").value("threadId").toString(), QStringLiteral("t2"));
        QCOMPARE(lastArgs("mail_star").value("on").toBool(), true);
        QVERIFY(dropOf("rail-bills")->receive({"corvella-conversations:acc2:t2"}));
        QTRY_COMPARE(callsOf("mail_bill_set").size(), size_t(1));
        // The drop names a conversation, but a bill belongs to a message: t2 is turned into its
        // message m2.
        QCOMPARE(lastArgs("mail_bill_set").value("messageId").toString(), QStringLiteral("m2"));

        // The chosen tag disappears: back to the inbox.
        inbox()->setFilter(InboxFilter::tag("Clientes"));
        settle();
        auto without = seeded();
        without["tags"] = nlohmann::json::array();
        // The conversation still refers to the tag, but the list of tags is empty, so the filter
        // points at nothing and falls back.
        h->model->apply(snapshotOf(without));
        settle();
        QVERIFY(inbox()->filter().isView(InboxView::inbox));
    }

    void rowMenusAndDragPreviews() {
        auto seededTrash = seeded();
        QVERIFY(open(seededTrash));
        settle();
        auto popupOf = [&](const QString& id, const char* name) {
            QQuickItem* item = rowItem(id);
            QVERIFY2(item, qPrintable(id));
            const QPointF p = item->mapToScene(QPointF(60, item->height() / 2));
            QTest::mouseClick(w, Qt::RightButton, {}, p.toPoint());
            // Depending on how the popup is attached, the menu is found among the visual items or
            // among the window's QObject children, so both are tried.
            QObject* menu = findIn(w->contentItem(), "rowMenu");
            if (!menu)
                menu = w->findChild<QObject*>("rowMenu");
            QVERIFY(menu);
            QTRY_VERIFY(menu->property("opened").toBool());
            save(w, name);
            QMetaObject::invokeMethod(menu, "close");
            // The next menu is opened only after this one has closed, with a pause on top; a right
            // click on a menu that is still closing could be swallowed by it.
            QTRY_VERIFY(!menu->property("visible").toBool());
            QTest::qWait(200);
        };
        popupOf("acc2:t2", "menu-inbox");
        // A failed check inside the lambda leaves only the lambda. Without this test the code
        // below would go on with a menu that never opened.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(list()->menu().front().title, QStringLiteral("Arquivar"));
        inbox()->setFilter(InboxFilter::of(InboxView::snoozed));
        settle();
        {
            // The menu opened the way the Menu key opens it, at the row.
            QQuickItem* item = rowItem("acc1:t7");
            QVERIFY(item);
            // The arguments are passed as QVariant, the type QML functions without declared
            // parameter types take. With other types the call would not find the function.
            QMetaObject::invokeMethod(findItem(w, "conversationList"), "openMenu", Q_ARG(QVariant, "acc1:t7"),
                                      Q_ARG(QVariant, QVariant::fromValue(item)), Q_ARG(QVariant, 60),
                                      Q_ARG(QVariant, 20));
            QObject* menu = w->findChild<QObject*>("rowMenu");
            QTRY_VERIFY(menu->property("opened").toBool());
            save(w, "menu-snoozed");
            QCOMPARE(list()->menu()[6].children.front().title, QStringLiteral("Voltar para a Caixa agora"));
            QMetaObject::invokeMethod(menu, "close");
        }

        // "Arquivar" from the menu of the open row opens the row below at once.
        inbox()->setFilter(InboxFilter::of(InboxView::inbox));
        settle();
        const QStringList order = ids();
        inbox()->select(order[0]);
        // menuFor() builds the entries for the row, and runMenu() then runs one by its path. "0"
        // is the first entry, which was seen above to be "Arquivar".
        list()->menuFor(order[0]);
        list()->runMenu("0");
        QCOMPARE(inbox()->selectedId(), order[1]);

        // The drag previews for one row and for a selection of four.
        settle();
        auto* preview = findItem(w, "dragPreview");
        QVERIFY(preview);
        const QVariantMap one = list()->dragPreviewFor(order[1]);
        QCOMPARE(one.value("symbol").toString(), QStringLiteral("envelope"));
        // The preview is asked for a row inside the selection, so it speaks for all four and not
        // just for the row under the pointer.
        inbox()->selectMany({order[0], order[1], order[2], order[3]});
        QCOMPARE(list()->dragPreviewFor(order[1]).value("text").toString(), QStringLiteral("4 conversas"));
        for (const auto& [name, map] :
             {std::pair{"drag-one", one}, std::pair{"drag-four", list()->dragPreviewFor(order[1])}}) {
            preview->setProperty("symbol", map.value("symbol"));
            preview->setProperty("text", map.value("text"));
            preview->setPosition(QPointF(20, 400));
            save(w, name);
        }
        // Moves the preview out of the window again, where it covers nothing.
        preview->setX(-10000);
    }

    // Every entry of the row menu reaches its operation on the real model: the command it sends with
    // the row's own conversation, or the bill editor it opens. "Bloquear remetente" closes the open
    // conversation before the block goes out.
    void rowMenuEntriesReachTheirOperations() {
        scripted::reset();
        h = std::make_unique<Harness>();
        auto plain = mail("mp", "tp", "2025-03-04T10:00:00Z", "Proposta", "Bruna Lima", false);
        auto bill = mail("mb", "tb", "2025-03-04T09:00:00Z", "Fatura de março", "Operadora Fibra", true);
        bill["alert"] = {{"level", "attention"}, {"kind", "invoiceDue"}, {"date", "2025-03-10"}};
        auto asleep = mail("ms", "ts", "2025-03-03T09:00:00Z", "Depois", "Carla Dias", false);
        auto own = mail("mf", "tf", "2025-03-02T09:00:00Z", "Orçamento enviado", "Eu", false);
        own["authorSelf"] = true;
        auto quiet = mail("mm", "tm", "2025-03-01T09:00:00Z", "Grupo da obra", "Davi Reis", false);
        // Each conversation has one special state below: a turn set by hand, a due bill, a snooze,
        // a sent mail waiting for its answer, a muted thread. Together they bring up menu entries
        // that an ordinary conversation would not offer.
        auto s = snapshotJson({account("acc1")}, {plain, bill, asleep, own, quiet});
        s["turns"] = {{{"accountId", "acc1"}, {"threadId", "tp"}, {"turn", "theirs"}, {"anchor", "mp"}}};
        s["snoozes"] = {
            {{"accountId", "acc1"}, {"threadId", "ts"}, {"anchor", "ms"}, {"until", "2025-03-06T11:00:00Z"}}};
        s["followups"] = {{{"accountId", "acc1"},
                           {"messageId", "mf"},
                           {"threadId", "tf"},
                           {"sentAt", "2025-03-02T09:00:00Z"},
                           {"dueAt", "2025-03-04T09:00:00Z"},
                           {"subject", "Orçamento enviado"}}};
        s["muted"] = {{{"tagId", ""}, {"accountId", "acc1"}, {"threadId", "tm"}}};
        h->scriptStart(s);
        scripted::always("mail_folders",
                         scripted::answer(R"([{"target": "folder:Projetos", "title": "Projetos"}])"));
        h->startAndWait();
        // "Mover para" needs the folders, which arrive after start-up. A menu built before that
        // would have no "Projetos" to find.
        QTRY_VERIFY_WITH_TIMEOUT(h->model->moveTargets().contains("acc1"), 30000);
        InboxState state;
        InboxList rows;
        rows.setModelObject(h->model.get());
        rows.setInboxObject(&state);

        // One row of the table: the conversation, the titles that lead to its entry, the command
        // expected from it, and one argument with the value it must have.
        struct Entry {
            const char* conversation;
            QStringList path;
            const char* command;
            const char* key;
            QJsonValue value;
        };
        const Entry entries[] = {
            {"acc1:tp", {"Arquivar"}, "mail_move", "target", "archive"},
            {"acc1:tp", {"Mover para a Lixeira"}, "mail_move", "target", "trash"},
            {"acc1:tp", {"Denunciar spam"}, "mail_move", "target", "spam"},
            {"acc1:tp", {"Bloquear remetente"}, "mail_block_sender", "address", "contato.tp@exemplo.com"},
            {"acc1:tp", {"Mover para", "Projetos"}, "mail_move", "target", "folder:Projetos"},
            {"acc1:tp", {"Adiar", "#0"}, "mail_snooze", "anchor", "mp"},
            {"acc1:tp", {"Pôr estrela"}, "mail_star", "on", true},
            {"acc1:tp", {"Silenciar conversa"}, "mail_mute", "on", true},
            {"acc1:tp", {"Marcar: Sua vez"}, "mail_set_turn", "turn", "mine"},
            {"acc1:tp", {"Voltar a vez ao automático"}, "mail_set_turn", "turn", QJsonValue::Null},
            {"acc1:tb", {"Marcar como paga"}, "mail_bill_paid", "paid", true},
            {"acc1:tb", {"Não é conta"}, "mail_bill_dismiss", "dismissed", true},
            {"acc1:ts", {"Adiar", "Voltar para a Caixa agora"}, "mail_snooze", "until", QJsonValue::Null},
            {"acc1:tf", {"Não lembrar mais desta resposta"}, "mail_followup_clear", "messageId", "mf"},
            {"acc1:tm", {"Reativar conversa"}, "mail_mute", "on", false},
        };
        for (const Entry& e : entries) {
            const QString what = QString::fromLatin1(e.conversation) + " " + e.path.join(" › ");
            // The open conversation is another one: only "Bloquear remetente" of the open row closes it.
            state.select("acc1:tm");
            // The menu is built anew for each entry, because the path is valid for the
            // conversation it was built for.
            const QString path = menuPath(rows.menuFor(e.conversation), e.path);
            QVERIFY2(!path.isEmpty(), qPrintable(what));
            const size_t before = callsOf(e.command).size();
            rows.runMenu(path);
            QTRY_VERIFY2(callsOf(e.command).size() == before + 1, qPrintable(what));
            const QJsonObject sent = lastArgs(e.command);
            // A missing key reads as undefined, which is not equal to null. The entries that
            // expect null therefore prove that the command sends the key with an explicit null.
            QVERIFY2(sent.value(e.key) == e.value, qPrintable(what + ": " + QJsonDocument(sent).toJson()));
            // The thread is compared only where the command sends one.
            if (QString(e.command) != "mail_block_sender" && QString(e.command).startsWith("mail_") &&
                sent.contains("threadId"))
                QCOMPARE(sent.value("threadId").toString(), QString(e.conversation).section(':', 1));
        }

        // Blocking the open conversation's sender closes it before the engine hears of the block.
        state.select("acc1:tp");
        scripted::script("mail_block_sender", scripted::held(scripted::answer("[]")));
        rows.runMenu(menuPath(rows.menuFor("acc1:tp"), {"Bloquear remetente"}));
        // Checked directly after the call and without waiting, while the reply is held: the
        // conversation must be closed by the menu entry itself.
        QCOMPARE(state.selectedId(), std::nullopt);
        QTRY_COMPARE(scripted::heldCount("mail_block_sender"), 1);
        QVERIFY(scripted::release("mail_block_sender"));

        // The bill editor: on the alert's message to edit it, on the newest incoming one to add it.
        rows.runMenu(menuPath(rows.menuFor("acc1:tb"), {"Editar conta…"}));
        // The draft is optional, so its presence is checked before it is read.
        QVERIFY(h->model->billDraft());
        QCOMPARE(h->model->billDraft()->messageId, QStringLiteral("mb"));
        QVERIFY(!h->model->billDraft()->adding);
        // The first draft is removed, so the one found below can only come from the second entry.
        h->model->setBillDraft(std::nullopt);
        rows.runMenu(menuPath(rows.menuFor("acc1:tp"), {"Adicionar a Contas a pagar…"}));
        QVERIFY(h->model->billDraft());
        QCOMPARE(h->model->billDraft()->messageId, QStringLiteral("mp"));
        QVERIFY(h->model->billDraft()->adding);
    }

    void rowMenuOfATrashConversation() {
        auto trash = seeded();
        // The archive record with "trash" as its destination puts t5 into the trash view, with its
        // one message as the anchor. Its menu then begins with the way back to the inbox.
        trash["archived"] = {
            {{"accountId", "acc2"}, {"threadId", "t5"}, {"anchor", "m5"}, {"destination", "trash"}}};
        QVERIFY(open(trash));
        inbox()->setFilter(InboxFilter::of(InboxView::trash));
        settle();
        const QVariantList entries = list()->menuFor("acc2:t5");
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.front().toMap().value("title").toString(), QStringLiteral("Voltar para a Caixa"));
        if (rowItem("acc2:t5")) {
            QQuickItem* item = rowItem("acc2:t5");
            const QPointF p = item->mapToScene(QPointF(60, item->height() / 2));
            QTest::mouseClick(w, Qt::RightButton, {}, p.toPoint());
            QTest::qWait(100);
            save(w, "menu-trash");
        }
    }

    void sidebarWithOneAccount() {
        auto one = seeded();
        one["accounts"] = {account("acc1")};
        QVERIFY(open(one));
        settle();
        // A conversation whose account left the snapshot shows no row but still counts.
        QVERIFY(!ids().contains("acc2:t5"));
        QCOMPARE(sidebar()->views()[1].toMap().value("summary").toString().left(7),
                 QStringLiteral("1 conta"));
        save(w, "sidebar-one-account");
    }

    // The sidebar's account rows carry each account's state line and spinner, the list's header the
    // repair banner of the accounts that need the user; the banner's "Entrar de novo" opens the
    // reconnection of its account, and "Adicionar conta" the provider choice.
    void accountRowsAndTheRepairBanner() {
        for (bool dark : {false, true}) {
            auto s = seeded();
            // The two accounts fail in different ways: acc1 has lost its connection, acc2 needs a
            // new sign-in. Both belong in the banner, each with its own line in the sidebar.
            s["accounts"][1]["connection_state"] = "reconnect";
            s["sync"] = {{{"accountId", "acc1"}, {"state", "failed"}, {"lastSyncedAt", nullptr}},
                         {{"accountId", "acc2"}, {"state", "reconnect"}, {"lastSyncedAt", nullptr}}};
            QVERIFY(open(s, dark));
            settle();
            auto stateLine = [&](const char* id) {
                auto* row = findItem(w, id);
                auto* line = row ? row->findChild<QQuickItem*>("accountRowState") : nullptr;
                return line ? line->property("text").toString() : QStringLiteral("<absent>");
            };
            QTRY_COMPARE(stateLine("account-acc1"), QStringLiteral("Falha na conexão"));
            QCOMPARE(stateLine("account-acc2"), QStringLiteral("Entrar de novo"));
            QVERIFY(findItem(w, "listAttention")->isVisible());
            QVERIFY(findItem(w, "attentionRow_acc1"));
            QVERIFY(findItem(w, "attentionRow_acc2"));
            save(w, dark ? "accounts-attention-dark" : "accounts-attention");
            // The dark round only takes its picture. It is the last one, so its window is left to
            // the cleanup that QtTest runs.
            if (dark)
                continue;
            auto* windowState = w->property("windowState").value<MainWindowState*>();
            auto* repair = findItem(w, "attentionRow_acc2")->findChild<QQuickItem*>("attentionRepair");
            QVERIFY(repair);
            const QPointF at = repair->mapToScene(QPointF(repair->width() / 2, repair->height() / 2));
            QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint());
            QTRY_COMPARE(windowState->connectTarget().toString(), QStringLiteral("reconnect:acc2"));
            const auto sent = scripted::commands();
            // The repair button must open the reconnection and nothing more, so no refresh command
            // may have been sent by then.
            QVERIFY(std::find(sent.begin(), sent.end(), "gmail_refresh") == sent.end());
            // An invalid value means that no sheet is asked for. Clearing it lets the next check
            // see the change made by "Adicionar conta".
            windowState->setConnectTarget(QVariant());
            QTRY_VERIFY(!windowState->connectTarget().isValid());
            auto* add = findItem(w, "addAccount");
            QVERIFY(add);
            // The label takes clicks at its far end too, not only on its glyphs.
            QTest::mouseClick(w, Qt::LeftButton, {},
                              add->mapToScene(QPointF(add->width() - 4, add->height() / 2)).toPoint());
            QTRY_COMPARE(windowState->connectTarget().toString(), QStringLiteral("choose"));
            cleanup();
        }
    }
};

} // namespace inbox_view

// Lets a runner start these tests as one group among others. The application object is created
// first, since windows and fonts need it, and the result is zero when no test failed.
int runInboxViewTests(int argc, char** argv) {
    QApplication app(argc, argv);
    inbox_view::InboxViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InboxViewTest.moc"
