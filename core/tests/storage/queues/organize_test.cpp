// Tags, their assignments and archive marks on a real database file.

#include "support.h"

#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::organize_cases {
namespace {

using organize::ArchiveMarkRecord;
using organize::ConversationTagRecord;
using organize::TagRecord;

// No threads are added: tags and marks below attach to thread names that have no conversation row,
// while the account has to exist.
class Organize : public ::testing::Test {
protected:
    Organize() {
        db.add_account("acc");
        db.add_account("other");
    }
    QueueDb db;
};

// Takes a piece rather than a char, because é is two bytes in UTF-8: forty of them make the 80
// bytes of the first case.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST_F(Organize, TagNamesAreTrimmedAndChecked) {
    struct Case {
        std::string name;
        std::optional<std::string> stored; // none: refused
    };
    // The limit of 40 counts characters, not bytes. White space at the ends is cut before the
    // check, so Casa with a tab after it passes, while a control character inside the name is
    // refused. The literal with \x7f is split because a hex escape would otherwise take the b as
    // one more digit.
    const Case cases[] = {
        {repeat("é", 40), repeat("é", 40)}, // 80 bytes, 40 characters
        {repeat("é", 41), std::nullopt},
        {repeat("a", 41), std::nullopt},
        {"  Trabalho \u3000", "Trabalho"}, // ideographic space is white space too
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\u0085b", std::nullopt},
        {"a\x7f"
         "b",
         std::nullopt},
        {"Casa\t", "Casa"},
        {"Família 👪", "Família 👪"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "t" + std::to_string(n++);
        auto created = db.storage().create_tag(id, c.name);
        if (!c.stored) {
            ASSERT_FALSE(created) << c.name;
            EXPECT_EQ(created.error(), StorageError::invalid_state("nome de etiqueta inválido"));
            // The id was never stored, and renaming an unknown id succeeds elsewhere, so this
            // error shows that the name is checked before the id is looked up.
            EXPECT_EQ(db.storage().rename_tag(id, c.name).error(), created.error());
            continue;
        }
        ASSERT_TRUE(created) << c.name << ": " << created.error().message();
        EXPECT_EQ(db.scalar("SELECT name FROM tags WHERE id = '" + id + "'"), *c.stored);
    }
}

TEST_F(Organize, TagIdsAndNamesAreUnique) {
    ASSERT_TRUE(db.storage().create_tag(repeat("i", 64), "Work"));
    EXPECT_EQ(db.storage().create_tag(repeat("i", 65), "Other").error(),
              StorageError::invalid_state("ID de etiqueta inválido"));
    EXPECT_EQ(db.storage().create_tag("", "Other").error(),
              StorageError::invalid_state("ID de etiqueta inválido"));
    EXPECT_EQ(db.storage().create_tag("w2", "work").error(), StorageError::invalid_state("tag_taken"));
    // A taken id gives the same error as a taken name, here with a name that is free. Names count
    // as equal whatever the case of their letters.
    EXPECT_EQ(db.storage().create_tag(repeat("i", 64), "Else").error(),
              StorageError::invalid_state("tag_taken"));

    ASSERT_TRUE(db.storage().create_tag("h", "Home"));
    // Trimmed to WORK and then compared without regard to case, so it meets the tag Work.
    EXPECT_EQ(db.storage().rename_tag("h", " WORK ").error(), StorageError::invalid_state("tag_taken"));
    EXPECT_TRUE(db.storage().rename_tag(repeat("i", 64), "WORK"));    // its own name in other letters
    EXPECT_TRUE(db.storage().rename_tag(repeat("x", 100), "Nobody")); // ids are not checked on rename
    EXPECT_TRUE(db.storage().delete_tag("missing"));
    EXPECT_EQ(db.storage().tags(), (std::vector<TagRecord>{{"h", "Home"}, {repeat("i", 64), "WORK"}}));
}

TEST_F(Organize, TagsAreListedByNameIgnoringCase) {
    ASSERT_TRUE(db.storage().create_tag("g", "gamma"));
    ASSERT_TRUE(db.storage().create_tag("b", "Beta"));
    ASSERT_TRUE(db.storage().create_tag("a", "alpha"));
    // In byte order capitals come first and Beta would precede alpha.
    EXPECT_EQ(db.storage().tags(), (std::vector<TagRecord>{{"a", "alpha"}, {"b", "Beta"}, {"g", "gamma"}}));
}

TEST_F(Organize, TagsAreGlobalAndAssignmentsPerThread) {
    ASSERT_TRUE(db.storage().create_tag("work", "Work"));
    ASSERT_TRUE(db.storage().create_tag("home", "Home"));
    ASSERT_TRUE(db.storage().tag_conversation("work", "acc", "t1", true));
    // A fixed word in place of the time makes it visible whether the second assignment writes the
    // row again.
    db.exec("UPDATE conversation_tags SET tagged_at = 'first'");
    ASSERT_TRUE(db.storage().tag_conversation("work", "acc", "t1", true)); // twice: one row, first time
    ASSERT_TRUE(db.storage().tag_conversation("work", "other", "t1", true));
    ASSERT_TRUE(db.storage().tag_conversation("home", "acc", "t2", true));
    EXPECT_EQ(db.scalar("SELECT group_concat(tagged_at) FROM conversation_tags WHERE account_id = 'acc'"
                        " AND thread_id = 't1'"),
              "first");

    // Sorts by tag and thread, so the checks do not depend on the order in which the rows are
    // read.
    auto sorted = [&](const std::string& account) {
        auto rows = db.storage().conversation_tags(account).value();
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::tie(a.tag_id, a.thread_id) < std::tie(b.tag_id, b.thread_id);
        });
        return rows;
    };
    EXPECT_EQ(sorted("acc"),
              (std::vector<ConversationTagRecord>{{"home", "acc", "t2"}, {"work", "acc", "t1"}}));
    EXPECT_EQ(sorted("other"), (std::vector<ConversationTagRecord>{{"work", "other", "t1"}}));

    // A rename keeps every assignment; detaching is per thread; deleting detaches everywhere.
    ASSERT_TRUE(db.storage().rename_tag("work", "Trabalho"));
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM conversation_tags WHERE tag_id = 'work'"), 2);
    ASSERT_TRUE(db.storage().tag_conversation("work", "other", "t1", false));
    ASSERT_TRUE(db.storage().tag_conversation("work", "other", "t1", false));
    EXPECT_EQ(sorted("other"), std::vector<ConversationTagRecord>{});
    EXPECT_EQ(sorted("acc").size(), 2u);
    // t1 of this account was detached above, so a new row is needed to show that deleting the tag
    // reaches both accounts.
    ASSERT_TRUE(db.storage().tag_conversation("work", "other", "t9", true));
    ASSERT_TRUE(db.storage().delete_tag("work"));
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM conversation_tags WHERE tag_id = 'work'"), 0);
    EXPECT_EQ(sorted("acc"), (std::vector<ConversationTagRecord>{{"home", "acc", "t2"}}));

    // An unknown tag or account is refused by the database itself, hence the sqlite kind and not
    // invalid_state; an unknown thread, as t9 above, is accepted.
    for (auto [tag, account] : {std::pair{"missing", "acc"}, std::pair{"home", "nobody"}}) {
        auto attached = db.storage().tag_conversation(tag, account, "t1", true);
        ASSERT_FALSE(attached);
        EXPECT_EQ(attached.error().kind, StorageErrorKind::sqlite);
    }
}

TEST_F(Organize, ArchiveMarksKeepTheirDestination) {
    ASSERT_TRUE(db.storage().set_archived("acc", "t1", "m1"));
    // Stands in for a mark that a move to the trash has left. Marking the thread again must renew
    // anchor and time but keep this destination, while a first mark, as for t2, starts as archive.
    db.exec("UPDATE mail_archive SET destination = 'trash', archived_at = 'old' WHERE thread_id = 't1'");
    ASSERT_TRUE(db.storage().set_archived("acc", "t1", "m2"));
    ASSERT_TRUE(db.storage().set_archived("other", "t1", "z"));
    EXPECT_EQ(
        db.scalar("SELECT anchor || ' ' || destination || ' ' || (archived_at <> 'old') FROM mail_archive"
                  " WHERE account_id = 'acc'"),
        "m2 trash 1");
    ASSERT_TRUE(db.storage().set_archived("acc", "t2", "m3"));
    auto marks = db.storage().archive_marks("acc").value();
    std::sort(marks.begin(), marks.end(),
              [](const auto& a, const auto& b) { return a.thread_id < b.thread_id; });
    EXPECT_EQ(marks,
              (std::vector<ArchiveMarkRecord>{{"acc", "t1", "m2", "trash"}, {"acc", "t2", "m3", "archive"}}));

    ASSERT_TRUE(db.storage().set_archived("acc", "t1", std::nullopt));
    // Taking away a mark that is not there is a success.
    ASSERT_TRUE(db.storage().set_archived("acc", "never", std::nullopt));
    EXPECT_EQ(db.storage().archive_marks("acc"),
              (std::vector<ArchiveMarkRecord>{{"acc", "t2", "m3", "archive"}}));
    EXPECT_EQ(db.storage().archive_marks("other")->size(), 1u);

    // An empty anchor is not the same as none: none removes the mark, an empty one is refused, and
    // so is an empty thread in both directions. The pair type is spelled out because the list
    // needs one common type for text and nullopt.
    for (auto [thread, anchor] : {std::pair<const char*, std::optional<std::string>>{"t2", ""},
                                  std::pair<const char*, std::optional<std::string>>{"", "m1"},
                                  std::pair<const char*, std::optional<std::string>>{"", std::nullopt}})
        EXPECT_EQ(db.storage().set_archived("acc", thread, anchor).error(),
                  StorageError::invalid_state("arquivo inválido"));
    EXPECT_EQ(db.storage().archive_marks("acc")->size(), 1u);
}

} // namespace
} // namespace corvella::storage::testing::organize_cases
