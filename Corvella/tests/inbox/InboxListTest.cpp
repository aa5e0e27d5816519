// The conversation list's model without a window, over the model on the scripted engine: after a
// new snapshot, a selection, a filter or the clock, it holds the rows a list built afresh holds, and
// it signals only the rows whose drawing changed. Times and texts are read in São Paulo's zone and
// Brazilian Portuguese.

#include "inbox/InboxList.h"

#include "model/mail/ConversationListModel.h"
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QtTest>
#include <functional>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace inbox_list {

namespace {

nlohmann::json mail(const std::string& id, const std::string& thread, const std::string& at, bool unread,
                    const std::string& account = "acc1") {
    auto m = message(id, thread, unread);
    m["accountId"] = account;
    m["at"] = at;
    m["subject"] = "Assunto " + thread;
    m["sender"] = "Pessoa " + thread;
    m["senderAddress"] = thread + "@exemplo.com";
    return m;
}

// Two accounts; two threads today, one yesterday, one this week, two earlier; three unread.
struct Mailbox {
    nlohmann::json work = account("acc1");
    nlohmann::json personal = [] {
        auto a = account("acc2");
        a["name"] = "Pessoal";
        return a;
    }();
    std::vector<nlohmann::json> messages{
        mail("m1", "t1", "2025-03-05T11:00:00Z", true),
        mail("m2", "t2", "2025-03-05T10:00:00Z", true),
        mail("m3", "t3", "2025-03-04T10:00:00Z", false),
        mail("m4", "t4", "2025-03-03T10:00:00Z", false, "acc2"),
        mail("m5", "t5", "2025-02-20T10:00:00Z", false),
        mail("m6", "t6", "2025-02-10T10:00:00Z", true, "acc2"),
    };
    nlohmann::json& byId(const std::string& id) {
        for (auto& m : messages)
            if (m["id"] == id)
                return m;
        qFatal("no message %s", id.c_str());
    }
    nlohmann::json json() const { return snapshotJson({work, personal}, messages); }
};

// What the list announced, by the identifiers of the rows it named.
struct Announced {
    QStringList changed;
    int inserted = 0, removed = 0, moved = 0, reset = 0;
};

QStringList idsOf(const InboxList& list) {
    QStringList out;
    for (const auto& r : list.rows())
        out << r.id;
    return out;
}

} // namespace

class InboxListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<InboxState> state;
    std::unique_ptr<InboxList> list;

    void start(const Mailbox& box) {
        scripted::reset();
        h = std::make_unique<Harness>();
        h->scriptStart(box.json());
        h->startAndWait();
        state = std::make_unique<InboxState>();
        list = std::make_unique<InboxList>();
        list->setModelObject(h->model.get());
        list->setInboxObject(state.get());
        list->rebuild();
    }

    // A list made from nothing over the same model and state, to compare with.
    void compareWithAFreshList() {
        InboxList fresh;
        fresh.setModelObject(h->model.get());
        fresh.setInboxObject(state.get());
        fresh.rebuild();
        QCOMPARE(idsOf(*list), idsOf(fresh));
        QVERIFY(list->rows() == fresh.rows());
        QCOMPARE(list->rowCount(), int(fresh.rows().size()));
        QCOMPARE(list->subtitle(), fresh.subtitle());
        QCOMPARE(list->segments(), fresh.segments());
        QCOMPARE(list->chips(), fresh.chips());
        QCOMPARE(list->empty(), fresh.empty());
        // What a view reads equals the rows.
        for (int row = 0; row < list->rowCount(); ++row)
            QCOMPARE(list->data(list->index(row), InboxList::IdRole).toString(),
                     list->rows()[size_t(row)].id);
    }

    Announced watch(const std::function<void()>& change) {
        Announced a;
        QList<QMetaObject::Connection> connections{
            connect(list.get(), &QAbstractItemModel::dataChanged, this,
                    [&](const QModelIndex& first, const QModelIndex& last) {
                        for (int row = first.row(); row <= last.row(); ++row)
                            a.changed << list->rows()[size_t(row)].id;
                    }),
            connect(list.get(), &QAbstractItemModel::rowsInserted, this,
                    [&](const QModelIndex&, int first, int last) { a.inserted += last - first + 1; }),
            connect(list.get(), &QAbstractItemModel::rowsRemoved, this,
                    [&](const QModelIndex&, int first, int last) { a.removed += last - first + 1; }),
            connect(list.get(), &QAbstractItemModel::rowsMoved, this, [&] { ++a.moved; }),
            connect(list.get(), &QAbstractItemModel::modelReset, this, [&] { ++a.reset; }),
        };
        change();
        list->rebuild();
        for (const auto& c : connections)
            disconnect(c);
        a.changed.sort();
        return a;
    }

private slots:
    // A row is one element for a screen reader: its title, the marks it shows, then its texts.
    void aRowSaysItsMarksToAScreenReader_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("starred");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("name");
        QTest::newRow("read, no marks") << 0 << false << false << ""
                                        << "Ana, 10:02, Proposta, Segue a versão";
        QTest::newRow("unread") << 2 << false << false << ""
                                << "Ana, Não lida, 10:02, Proposta, Segue a versão";
        QTest::newRow("all three marks")
            << 1 << true << true << ""
            << "Ana, Não lida, Silenciada, Com estrela, 10:02, Proposta, Segue a versão";
        QTest::newRow("starred, waiting")
            << 0 << false << true << "Esperando há 3 dias"
            << "Ana, Com estrela, 10:02, Proposta, Segue a versão, Esperando há 3 dias";
    }
    void aRowSaysItsMarksToAScreenReader() {
        QFETCH(int, unread);
        QFETCH(bool, muted);
        QFETCH(bool, starred);
        QFETCH(QString, waiting);
        QFETCH(QString, name);
        InboxRow row;
        row.title = "Ana";
        row.date = "10:02";
        row.subject = "Proposta";
        row.excerpt = "Segue a versão";
        row.unread = unread;
        row.muted = muted;
        row.starred = starred;
        row.waiting = waiting;
        QCOMPARE(rowAccessibleName(row), name);
    }

    void init() { scripted::reset(); }
    void cleanup() {
        list.reset();
        state.reset();
        h.reset();
    }

    void aChangeSignalsOnlyTheRowsItChanged_data() {
        QTest::addColumn<QString>("tab");      // the list's tab while the snapshot comes
        QTest::addColumn<QStringList>("read"); // messages read in the new snapshot
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<QString>("newMail"); // a thread that gets a new message today, or ""
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<QStringList>("order");

        const QStringList all{"acc1:t1", "acc1:t2", "acc1:t3", "acc2:t4", "acc1:t5", "acc2:t6"};
        QTest::newRow("the same snapshot again")
            << "all" << QStringList{} << QStringList{} << "" << QStringList{} << 0 << 0 << 0 << all;
        QTest::newRow("one read mark") << "all" << QStringList{"m2"} << QStringList{} << ""
                                       << QStringList{"acc1:t2"} << 0 << 0 << 0 << all;
        QTest::newRow("two marks far apart") << "all" << QStringList{"m1"} << QStringList{"m5"} << ""
                                             << QStringList{"acc1:t1", "acc1:t5"} << 0 << 0 << 0 << all;
        QTest::newRow("a changed row leaves the unread tab")
            << "unread" << QStringList{"m2"} << QStringList{} << "" << QStringList{} << 0 << 1 << 0
            << QStringList{"acc1:t1", "acc2:t6"};
        QTest::newRow("a changed row enters the unread tab")
            << "unread" << QStringList{} << QStringList{"m4"} << "" << QStringList{} << 1 << 0 << 0
            << QStringList{"acc1:t1", "acc1:t2", "acc2:t4", "acc2:t6"};
        // From "Antes" to "Hoje": it moves to the top and its section, date and excerpt change.
        QTest::newRow("new mail moves a row to another section")
            << "all" << QStringList{} << QStringList{} << "t5" << QStringList{"acc1:t5"} << 0 << 0 << 1
            << QStringList{"acc1:t5", "acc1:t1", "acc1:t2", "acc1:t3", "acc2:t4", "acc2:t6"};
    }

    void aChangeSignalsOnlyTheRowsItChanged() {
        QFETCH(QString, tab);
        QFETCH(QStringList, read);
        QFETCH(QStringList, unread);
        QFETCH(QString, newMail);
        QFETCH(QStringList, changed);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        QFETCH(QStringList, order);

        Mailbox box;
        start(box);
        state->setTabName(tab);
        list->rebuild();
        for (const QString& id : read)
            box.byId(id.toStdString())["unread"] = false;
        for (const QString& id : unread)
            box.byId(id.toStdString())["unread"] = true;
        if (!newMail.isEmpty())
            box.messages.push_back(mail("new", newMail.toStdString(), "2025-03-05T11:30:00Z", false));

        const Announced a = watch([&] { h->model->apply(snapshotOf(box.json())); });
        QCOMPARE(a.changed, changed);
        QCOMPARE(a.inserted, inserted);
        QCOMPARE(a.removed, removed);
        QCOMPARE(a.moved, moved);
        QCOMPARE(a.reset, 0);
        QCOMPARE(idsOf(*list), order);
        compareWithAFreshList();
        if (!newMail.isEmpty())
            QCOMPARE(list->rows().front().section, QStringLiteral("Hoje"));
    }

    // Everything else a row is made from: the selection mark, the filter, an account's name and the
    // clock; each remakes what it touches, and the list ends as a fresh one.
    void otherInputsRemakeWhatTheyTouch_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("one selected") << 0 << QStringList{"acc1:t3"};
        QTest::newRow("the selection moves on") << 1 << QStringList{"acc1:t3", "acc2:t4"};
        QTest::newRow("an account renamed") << 2 << QStringList{"acc2:t4", "acc2:t6"};
        // Today's rows go to "Ontem" and yesterday's to "Esta semana"; the older ones read the same.
        QTest::newRow("the next day") << 3 << QStringList{"acc1:t1", "acc1:t2", "acc1:t3"};
        QTest::newRow("another account's rows") << 4 << QStringList{};
    }

    void otherInputsRemakeWhatTheyTouch() {
        QFETCH(int, input);
        QFETCH(QStringList, changed);
        Mailbox box;
        start(box);
        if (input == 1) {
            state->select("acc1:t3");
            list->rebuild();
        }
        const Announced a = watch([&] {
            switch (input) {
            case 0:
                state->select("acc1:t3");
                break;
            case 1:
                state->select("acc2:t4");
                break;
            case 2:
                box.personal["name"] = "Casa";
                h->model->apply(snapshotOf(box.json()));
                break;
            case 3:
                h->model->tasks().setNow(QDateTime(QDate(2025, 3, 6), QTime(12, 0), Qt::UTC));
                break;
            case 4:
                state->setFilter(InboxFilter::account("acc2"));
                break;
            }
        });
        QCOMPARE(a.changed, changed);
        QCOMPARE(a.reset, 0);
        if (input == 4)
            QCOMPARE(idsOf(*list), (QStringList{"acc2:t4", "acc2:t6"}));
        if (input == 3) {
            QCOMPARE(list->rows()[0].section, QStringLiteral("Ontem"));
            QCOMPARE(list->rows()[2].section, QStringLiteral("Esta semana"));
        }
        compareWithAFreshList();
    }

    // Ctrl+click picks rows for a multi-selection and opens none of them, so none is read on the
    // way; a plain click opens its row. Each step is a row and whether Ctrl was held.
    void aSelectionGatheredWithCtrlOpensNothing_data() {
        QTest::addColumn<QStringList>("clicks"); // "+id" with Ctrl, "id" without
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("open");
        QTest::newRow("the first Ctrl+click") << QStringList{"+acc1:t1"} << QStringList{"acc1:t1"} << QString();
        QTest::newRow("two with Ctrl") << QStringList{"+acc1:t1", "+acc1:t2"}
                                       << QStringList{"acc1:t1", "acc1:t2"} << QString();
        QTest::newRow("back to one with Ctrl") << QStringList{"+acc1:t1", "+acc1:t2", "+acc1:t2"}
                                               << QStringList{"acc1:t1"} << QString();
        QTest::newRow("the open one, then Ctrl+click another")
            << QStringList{"acc1:t1", "+acc1:t2"} << QStringList{"acc1:t1", "acc1:t2"} << QString();
        QTest::newRow("the open one Ctrl+clicked away") << QStringList{"acc1:t1", "+acc1:t1"} << QStringList{}
                                                        << QString();
        QTest::newRow("a plain click after") << QStringList{"+acc1:t1", "+acc1:t2", "acc1:t3"}
                                             << QStringList{"acc1:t3"} << QStringLiteral("acc1:t3");
    }

    void aSelectionGatheredWithCtrlOpensNothing() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, selected);
        QFETCH(QString, open);
        Mailbox box;
        start(box);
        QStringList opened;
        connect(state.get(), &InboxState::selectedIdChanged, this, [&] {
            if (state->selectedId())
                opened << *state->selectedId();
        });
        for (const QString& click : clicks) {
            const bool ctrl = click.startsWith(u'+');
            list->click(ctrl ? click.mid(1) : click, ctrl ? int(Qt::ControlModifier) : 0);
            list->rebuild();
        }
        QCOMPARE(state->selectionList(), selected);
        QCOMPARE(state->selectedIdValue(), open);
        // Nothing was opened on the way but what a plain click chose.
        for (const QString& id : opened)
            QVERIFY2(clicks.contains(id), qPrintable(id));
        // The list marks the gathered rows.
        for (const auto& r : list->rows())
            QCOMPARE(r.selected, selected.contains(r.id));
        compareWithAFreshList();
    }

    // During a batch the model's list takes the new conversations a moment after they changed, when
    // the rebuild they asked for has already run with the rows as they were: the list's word that a
    // conversation changed makes its row again, with nothing else to wake the list.
    void aRowChangedOnlyByALaterListIsMadeAgain() {
        Mailbox box;
        start(box);
        ConversationListModel* conversations = h->model->conversationList();
        const auto unreadOfT2 = [&] {
            const int row = list->indexOf("acc1:t2");
            return row < 0 ? qint64(-1) : list->rows()[size_t(row)].unread;
        };
        QCOMPARE(unreadOfT2(), 1);
        box.byId("m2")["unread"] = false;
        conversations->blockSignals(true);
        h->model->apply(snapshotOf(box.json()));
        list->rebuild();
        conversations->blockSignals(false);
        QCOMPARE(unreadOfT2(), 1); // the rebuild came first and took the row as it was
        int row = 0;
        while (conversations->data(conversations->index(row), ConversationListModel::IdRole).toString() !=
               "acc1:t2")
            ++row;
        Q_EMIT conversations->dataChanged(conversations->index(row), conversations->index(row));
        QTRY_COMPARE(unreadOfT2(), 0);
        compareWithAFreshList();
    }

    // A search keeps its rows while new snapshots come; a changed conversation is searched anew.
    void aSearchFollowsChangedConversations() {
        Mailbox box;
        start(box);
        state->setSearch("relatório");
        list->rebuild();
        QCOMPARE(list->count(), 0);
        box.byId("m3")["subject"] = "Relatório anual";
        const Announced a = watch([&] { h->model->apply(snapshotOf(box.json())); });
        QCOMPARE(a.inserted, 1);
        QCOMPARE(idsOf(*list), QStringList{"acc1:t3"});
        compareWithAFreshList();
    }

    // The view keeps the list's top in sight from a list that showed nothing until the person
    // scrolls; new rows then leave it where the person put it.
    // Each conversation chosen is told once with its row, by the arrows as by j (the window's key),
    // so that the view can bring it into sight; rows arriving around it tell nothing.
    void theChosenRowIsToldOnce() {
        Mailbox box;
        start(box);
        QSignalSpy chosen(list.get(), &InboxList::selectedRowChosen);
        list->step(1, false);
        list->rebuild();
        list->step(1, false);
        list->rebuild();
        state->select("acc2:t6");
        list->rebuild();
        QCOMPARE(chosen.count(), 3);
        QCOMPARE(chosen.at(0).at(0).toInt(), 0);
        QCOMPARE(chosen.at(1).at(0).toInt(), 1);
        QCOMPARE(chosen.at(2).at(0).toInt(), idsOf(*list).indexOf("acc2:t6"));
        box.messages.push_back(mail("m7", "t7", "2025-03-05T12:00:00Z", true));
        h->model->apply(snapshotOf(box.json()));
        list->rebuild();
        QCOMPARE(chosen.count(), 3);
        // Cleared, then chosen again: told again.
        state->setSelection({});
        list->rebuild();
        state->select("acc2:t6");
        list->rebuild();
        QCOMPARE(chosen.count(), 4);
    }

    void aListThatShowedNothingIsShownFromItsTop() {
        Mailbox box;
        start(box);
        QVERIFY(list->pinnedToTop());
        QSignalSpy pinned(list.get(), &InboxList::pinnedToTopChanged);
        list->leaveTop();
        QVERIFY(!list->pinnedToTop());
        const int before = list->count();
        box.messages.push_back(mail("m7", "t7", "2025-03-05T12:00:00Z", true));
        h->model->apply(snapshotOf(box.json()));
        list->rebuild();
        QCOMPARE(list->count(), before + 1);
        QVERIFY(!list->pinnedToTop());
        state->setSearch("nada disso");
        list->rebuild();
        QCOMPARE(list->count(), 0);
        QVERIFY(list->pinnedToTop());
        state->setSearch("");
        list->rebuild();
        QVERIFY(list->count() > 0);
        QVERIFY(list->pinnedToTop());
        QCOMPARE(pinned.count(), 2);
    }

    // The archive key on a gathered selection: its rows leave the list together, in the rebuild
    // after the key, before the engine has answered any of the moves, which still go out one after
    // the other; the replies take no row out or in after that.
    void aBatchTakesItsRowsOutTogether() {
        Mailbox box;
        start(box);
        const QStringList gathered{"acc1:t1", "acc1:t2", "acc1:t3"};
        for (const QString& id : gathered)
            list->click(id, int(Qt::ControlModifier));
        list->rebuild();
        nlohmann::json moved = box.json();
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            moved["archived"].push_back({{"accountId", "acc1"},
                                         {"threadId", "t" + n},
                                         {"anchor", "m" + n},
                                         {"destination", "archive"}});
            scripted::script("mail_move",
                             scripted::held(scripted::answer(
                                 nlohmann::json{{"action", "act" + n}, {"snapshot", moved}}.dump())));
        }
        AppModelInboxOperations operations(*h->model);
        const Announced atTheKey = watch([&] { state->archiveSelection(operations); });
        QCOMPARE(atTheKey.removed, 3);
        QCOMPARE(idsOf(*list), (QStringList{"acc2:t4", "acc1:t5", "acc2:t6"}));
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);

        const Announced afterIt = watch([&] {
            for (int i = 1; i <= 3; ++i) {
                QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
                QVERIFY(scripted::release("mail_move"));
            }
            QTRY_VERIFY(h->model->undo() &&
                        h->model->undo()->text == QStringLiteral("3 conversas arquivadas."));
        });
        QCOMPARE(afterIt.removed + afterIt.inserted, 0);
        QCOMPARE(idsOf(*list), (QStringList{"acc2:t4", "acc1:t5", "acc2:t6"}));
        compareWithAFreshList();
    }
};

} // namespace inbox_list

int runInboxListTests(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    inbox_list::InboxListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InboxListTest.moc"
