/*
 * Checks that the conversation list model takes views from one list to the next through row
 * signals, never a reset. Short keys become rows, the model is loaded, and a mirror edits its own
 * titles only as signals arrive; it must then equal the new list. A plan is computed from a base
 * list, also on another thread, and is applied only while that base is still the one shown. The
 * last test ties such a plan to snapshot preparation.
 */
#include "model/mail/ConversationListModel.h"
#include "model/mail/ConversationListPlan.h"
#include "model/mail/PreparedSnapshot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace corvella::app;
using namespace corvella::app::test;

// A conversation whose title carries its version, so a changed row shows in what views read.
Conversation conversation(const QString& key) {
    Conversation c;
    // The part before the dot is the identity and the whole key is the content: "b" and "b.2" both
    // get the id "acc:b" but differ in title and in unread (0 and 1), so the second is the same
    // row, changed.
    const QString id = key.section(QLatin1Char('.'), 0, 0);
    c.id = QStringLiteral("acc:") + id;
    c.accountId = QStringLiteral("acc");
    c.threadId = id;
    c.title = key;
    c.unread = key.contains(QLatin1Char('.')) ? 1 : 0;
    return c;
}

// "a b.2 c": conversations a, b (changed) and c.
SharedConversationRows rowsOf(const QString& keys) {
    // SkipEmptyParts makes the empty string a list of no rows; without it the split would give one
    // row with an empty key.
    auto rows = std::make_shared<ConversationRows>();
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        rows->push_back(conversation(key));
    return rows;
}

// What a view holds: its own copy of each row's title, kept up to date only through the model's
// announced. After any list, it must read like the model.
struct MirrorView {
    QStringList titles;
    int announced = 0;

    // Copies the titles first and connects afterwards, so announced counts only what happens from
    // here on. The slots hold this, so the view must stay in place while the model can still
    // signal.
    explicit MirrorView(ConversationListModel& model) : model_(model) {
        for (int row = 0; row < model.rowCount(); ++row)
            titles << title(row);
        using M = ConversationListModel;
        QObject::connect(&model, &M::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            titles.remove(first, last - first + 1);
            ++announced;
        });
        // The model must already hold the new rows when this arrives, since their titles are read
        // from it. Ascending order puts each title straight at its final index.
        QObject::connect(&model, &M::rowsInserted, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                titles.insert(row, title(row));
            ++announced;
        });
        // Follows one row moving up per signal: for a move from 3 to 0, Qt's destination row is
        // also the index where the title ends, which is what QStringList::move takes.
        QObject::connect(&model, &M::rowsMoved,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             titles.move(from, to);
                             ++announced;
                         });
        QObject::connect(&model, &M::dataChanged, [this](const QModelIndex& first, const QModelIndex& last) {
            for (int row = first.row(); row <= last.row(); ++row)
                titles[row] = title(row);
            ++announced;
        });
        // A reset names no rows for the mirror to follow, and a real view would lose its place, so
        // it fails the test.
        QObject::connect(&model, &M::modelReset, [this] { ADD_FAILURE() << "the list was reset"; });
    }
    QString title(int row) const {
        return model_.data(model_.index(row), ConversationListModel::TitleRole).toString();
    }

private:
    ConversationListModel& model_;
};

QStringList titlesOf(const ConversationRows& rows) {
    QStringList out;
    for (const auto& c : rows)
        out << c.title;
    return out;
}

TEST(ConversationList, aPlanMadeOnAnotherThreadBringsViewsToTheNewList) {
    // The last case adds up to 6: b and d leave as two runs, f moves to the top, n is inserted,
    // and a and e change on either side of c.
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int announced; // removed, inserted and moved runs, and runs of changed rows
    } cases[] = {
        {"the first list, one run", "", "a b c", 1},
        {"nothing changed", "a b c", "a b c", 0},
        {"one read mark", "a b c d", "a b.2 c d", 1},
        {"two changed rows side by side are one run", "a b c d", "a b.2 c.2 d", 1},
        {"two changed rows apart", "a b c d", "a.2 b c.2 d", 2},
        {"one left from the middle", "a b c d", "a b d", 1},
        {"two runs left", "a b c d e", "a c e", 2},
        {"new mail on top", "a b c", "n a b c", 1},
        {"the last one answered goes to the top", "a b c d", "d.2 a b c", 2},
        {"everything new", "a b", "x y z", 2},
        {"all gone", "a b c", "", 1},
        {"left, moved, inserted and changed at once", "a b c d e f", "f n a.2 c e.2", 6},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConversationListModel model;
        model.update(*rowsOf(row.from));
        MirrorView view(model);
        const SharedConversationRows next = rowsOf(row.to);
        ConversationListPlan plan;
        // The join comes before the plan is read, and this thread leaves the model alone while the
        // worker plans from it.
        std::thread([&] { plan = planConversationList(model.sharedRows(), next); }).join();

        ASSERT_TRUE(model.apply(plan));
        EXPECT_EQ(model.sharedRows(), next); // taken over, not copied
        EXPECT_EQ(model.rowCount(), int(next->size()));
        EXPECT_EQ(view.titles, titlesOf(*next));
        EXPECT_EQ(view.announced, row.announced);
        for (int r = 0; r < model.rowCount(); ++r)
            EXPECT_EQ(view.title(r), (*next)[size_t(r)].title);
    }
}

// Callers list each conversation once; a list that names one twice still brings views to it, and the
// comparison never reads past the rows it has.
TEST(ConversationList, aListNamingAConversationTwiceIsStillFollowed) {
    // No signal count is given here, only the resulting order: a repeated id can be matched to a
    // shown row in more than one way.
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } cases[] = {
        {"twice in the new list, once shown", "a b", "a a b"},
        {"twice at the bottom", "a b", "b a a"},
        {"twice, not shown before", "b", "a b a"},
        {"twice shown, once wanted", "a b a", "b a"},
        {"twice shown, twice wanted elsewhere", "a b a c", "c a.2 a b"},
        {"twice shown, gone", "a b a", "c"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConversationListModel model;
        model.update(*rowsOf(row.from));
        MirrorView view(model);
        const SharedConversationRows next = rowsOf(row.to);
        model.update(next);
        EXPECT_EQ(model.rowCount(), int(next->size()));
        EXPECT_EQ(view.titles, titlesOf(*next));
    }
}

TEST(ConversationList, aPlanFromAListNoLongerShownIsRefused) {
    ConversationListModel model;
    model.update(*rowsOf("a b c"));
    const ConversationListPlan stale = planConversationList(model.sharedRows(), rowsOf("a.2 b c"));
    model.update(*rowsOf("c a b")); // another list came in meanwhile
    // Attached after the second update, so a count above zero could only come from the refused
    // plan.
    MirrorView view(model);

    EXPECT_FALSE(model.apply(stale));
    EXPECT_EQ(view.announced, 0);
    EXPECT_EQ(titlesOf(model.rows()), (QStringList{"c", "a", "b"}));
    // Planned again from the list shown, the plan's list is taken.
    const SharedConversationRows previous = model.update(stale.next);
    EXPECT_EQ(titlesOf(*previous), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(titlesOf(model.rows()), (QStringList{"a.2", "b", "c"}));
    EXPECT_EQ(view.titles, titlesOf(model.rows()));
}

TEST(ConversationList, aPreparedSnapshotPlansFromTheListItWasGiven) {
    const auto decoded = decodeSnapshot(dump(fixture("assembly.json")));
    ASSERT_TRUE(decoded);
    const Snapshot& snapshot = *decoded;
    const QDateTime now = utc(2025, 3, 1);
    const SharedConversationRows shown = rowsOf("a b");

    const PreparedSnapshot prepared = prepareSnapshot(snapshot, AssemblyBasis{1, {}, {}, now, shown});
    ASSERT_TRUE(prepared.assembled);
    ASSERT_TRUE(prepared.assembled->listPlan);
    // Compares pointers: the plan must start from the very list it was given, whereas the next
    // line compares contents.
    EXPECT_EQ(prepared.assembled->listPlan->base, shown);
    EXPECT_EQ(*prepared.assembled->listPlan->next, prepared.assembled->conversations);
    // Without a list to start from, nothing is planned.
    EXPECT_FALSE(prepareSnapshot(snapshot, AssemblyBasis{1, {}, {}, now}).assembled->listPlan);
}

} // namespace
