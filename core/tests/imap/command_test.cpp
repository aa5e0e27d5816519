// The bytes of commands built from typed parts, and what each part refuses.
#include "imap/command.h"
#include "imap/folders.h"

#include <gtest/gtest.h>

namespace corvella::imap {
namespace {

using L = Literals;

// Folds a refusal into the returned text, so that one expected string per case covers both
// outcomes. Literals take the synchronising form, "{n}" without "+".
std::string sync(const Command& c) {
    return c.refused() ? "<refused>" : c.wire(L::synchronising);
}

// Inside quotes only the double quote and the backslash are escaped. CR, LF, 8-bit bytes or a
// length above max_quoted turn the value into a literal, and NUL is refused in either form.
// Literal lengths count bytes: the accented word of ten letters is announced as {11} because its
// "ó" takes two.
TEST(ImapCommand, StringsAreQuotedUnlessTheyNeedALiteral) {
    const std::string long_text(max_quoted + 1, 'a');
    const std::string longest(max_quoted, 'a');
    struct Case {
        const char* name;
        std::string value;
        std::string wire;
    };
    const Case cases[] = {
        {"plain", "Work", "X \"Work\""},
        {"empty", "", "X \"\""},
        {"quote and backslash", "a\"b\\c", "X \"a\\\"b\\\\c\""},
        {"IMAP specials that a quoted string carries", "(a) {1} %*]", "X \"(a) {1} %*]\""},
        {"8-bit", "Relat\xC3\xB3rios", "X {11}\r\nRelat\xC3\xB3rios"},
        {"line feed", "a\nb", "X {3}\r\na\nb"},
        {"carriage return", "a\rb", "X {3}\r\na\rb"},
        {"longest quoted", longest, "X \"" + longest + "\""},
        {"too long to quote", long_text, "X {1025}\r\n" + long_text},
        {"NUL", std::string("a\0b", 3), "<refused>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sync(Command("X").string(c.value)), c.wire) << c.name;
}

TEST(ImapCommand, OneLineValuesAndMailboxesRefuseLineBreaks) {
    // string() would carry these line breaks in a literal, but line() and mailbox() refuse them
    // outright. The third value shows the stake: sent raw, its second half would read as a command
    // of its own.
    for (const char* value : {"a\nb", "a\rb", "Work\r\nC9 DELETE INBOX"}) {
        EXPECT_TRUE(Command("LOGIN").line(value).refused()) << value;
        EXPECT_TRUE(Command("SELECT").mailbox(value).refused()) << value;
    }
    EXPECT_EQ(sync(Command("LOGIN").line("al\"ice").line("p\\w \"x\"")),
              "LOGIN \"al\\\"ice\" \"p\\\\w \\\"x\\\"\"");
    // A mailbox is sent as a string even where an atom would do, exactly as spelled.
    EXPECT_EQ(sync(Command("SELECT").mailbox("INBOX")), "SELECT \"INBOX\"");
    EXPECT_EQ(sync(Command("SELECT").mailbox("&AME-lbum")), "SELECT \"&AME-lbum\"");
    // Six bytes, not five letters: the capital takes two bytes in UTF-8 and the rest four.
    EXPECT_EQ(sync(Command("SELECT").mailbox("\xC3\x81lbum")), "SELECT {6}\r\n\xC3\x81lbum");
}

TEST(ImapCommand, LiteralHeadersFollowTheSessionsChoice) {
    Command login("LOGIN");
    login.line("al ice").line("senh\xC3\xA1");
    EXPECT_EQ(login.wire(L::synchronising), "LOGIN \"al ice\" {6}\r\nsenh\xC3\xA1");
    EXPECT_EQ(login.wire(L::non_synchronising), "LOGIN \"al ice\" {6+}\r\nsenh\xC3\xA1");
    // Segments keep the literal's bytes apart from the text and hold no "{6}" header, because the
    // header's form is chosen only when wire() is called.
    EXPECT_EQ(login.segments(), (std::vector<Segment>{{Segment::Kind::text, "LOGIN \"al ice\" "},
                                                      {Segment::Kind::literal, "senh\xC3\xA1"}}));

    Command append("APPEND");
    const std::string message = "Subject: x\r\n\r\nbody\r\n";
    append.mailbox("Work").literal(message).atom("X");
    EXPECT_EQ(append.wire(L::non_synchronising),
              "APPEND \"Work\" {" + std::to_string(message.size()) + "+}\r\n" + message + " X");
    // The text before the literal, the literal itself, and the " X" that follows it.
    EXPECT_EQ(append.segments().size(), 3u);

    Command two("X");
    // A following part is still set off by one space after literal bytes, and an empty literal
    // still announces itself with {0}.
    two.literal("a").literal("");
    EXPECT_EQ(two.wire(L::synchronising), "X {1}\r\na {0}\r\n");
    EXPECT_TRUE(Command("APPEND").literal(std::string("a\0b", 3)).refused());
}

// A run grows only while the next number is exactly one more than the last, and the given order is
// kept. So 5,5,6 gives "5,5:6", 3,2,1 stays as it is, and 4294967295 followed by 1 does not wrap
// into a range. Zero and an empty set are refused.
TEST(ImapCommand, SetsCompressAscendingRuns) {
    struct Case {
        std::vector<std::uint32_t> numbers;
        std::string wire;
    };
    const Case cases[] = {
        {{7}, "X 7"},
        {{12, 15, 9}, "X 12,15,9"},
        {{1, 2, 3, 7, 9, 10}, "X 1:3,7,9:10"},
        {{3, 2, 1}, "X 3,2,1"},
        {{5, 5, 6}, "X 5,5:6"},
        {{4294967294u, 4294967295u}, "X 4294967294:4294967295"},
        {{4294967295u, 1}, "X 4294967295,1"},
        {{}, "<refused>"},
        {{3, 0}, "<refused>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sync(Command("X").set(c.numbers)), c.wire) << c.wire;
    EXPECT_EQ(sync(Command("UID SEARCH").set_from(42)), "UID SEARCH 42:*");
    EXPECT_TRUE(Command("X").set_from(0).refused());
}

TEST(ImapCommand, AtomsFlagsAndFetchItems) {
    // number() takes 0 and the largest 64-bit value, unlike set(), which refuses 0 and holds
    // 32-bit numbers.
    EXPECT_EQ(
        sync(Command("UID SEARCH").atom("SINCE").atom("1-Feb-1994").number(0).number(18446744073709551615u)),
        "UID SEARCH SINCE 1-Feb-1994 0 18446744073709551615");
    for (const char* bad :
         {"", "a b", "a(", "a)", "a{", "a%", "a*", "a\"", "a\\", "a]", "a\r", "\x7F", "\xC3\xA1"})
        EXPECT_TRUE(Command("X").atom(bad).refused()) << bad;
    // Two spaces leave an empty word between them.
    EXPECT_TRUE(Command("UID  SEARCH").refused()); // an empty word
    EXPECT_TRUE(Command("").refused());

    const std::vector<std::string> flags = {"\\Seen", "\\Flagged", "$Label1"};
    EXPECT_EQ(sync(Command("X").flags(flags)), "X (\\Seen \\Flagged $Label1)");
    EXPECT_EQ(sync(Command("X").flags({})), "X ()");
    // A flag may open with a single backslash, and an atom must follow it.
    for (const char* bad : {"\\", "\\\\Seen", "a b", "\\Seen)", ""})
        EXPECT_TRUE(Command("X").flags(std::vector<std::string>{bad}).refused()) << bad;

    // Spaces and parentheses are allowed only inside the section brackets, and a partial range may
    // follow the closing one: <0.100> or just <5>.
    const std::vector<std::string> items = {
        "UID", "X-GM-THRID", "BODY.PEEK[HEADER.FIELDS (SUBJECT DATE)]<0.100>", "BODY[]", "BINARY.PEEK[1]<5>"};
    EXPECT_EQ(sync(Command("X").fetch_items(items)),
              "X (UID X-GM-THRID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE)]<0.100> BODY[] BINARY.PEEK[1]<5>)");
    for (const char* bad : {"", "BODY[", "BODY[]x", "BODY[\"a\"]", "BODY[]<>", "BODY[]<1.>", "UID X", "(UID)",
                            "BODY[{5}]", "BODY[a\r\nb]"})
        EXPECT_TRUE(Command("X").fetch_items(std::vector<std::string>{bad}).refused()) << bad;
    // An empty item list is refused, whereas the empty flag list above is sent as "()".
    EXPECT_TRUE(Command("X").fetch_items({}).refused());
}

TEST(ImapCommand, SearchKeysSpliceIntoACommand) {
    SearchKeys keys;
    keys.set_from(1).atom("SUBJECT").string("caf\xC3\xA9").atom("UNSEEN");
    EXPECT_EQ(keys.wire(L::synchronising), "1:* SUBJECT {5}\r\ncaf\xC3\xA9 UNSEEN");
    EXPECT_EQ(Command("UID SEARCH").parts(keys).wire(L::synchronising),
              "UID SEARCH 1:* SUBJECT {5}\r\ncaf\xC3\xA9 UNSEEN");
    // The space that joins the keys to the command must also appear when the first key is a
    // literal.
    SearchKeys literal_first;
    literal_first.string("\xC3\xA9");
    EXPECT_EQ(Command("UID SEARCH").parts(literal_first).wire(L::synchronising),
              "UID SEARCH {2}\r\n\xC3\xA9");
    // Empty keys add nothing, not even a trailing space.
    EXPECT_EQ(Command("NOOP").parts(SearchKeys()).wire(L::synchronising), "NOOP");
    // A refusal inside the keys carries over to the command they are spliced into.
    EXPECT_TRUE(Command("UID SEARCH").parts(SearchKeys().atom("ALL\r\nC9 EXPUNGE")).refused());
}

// The one encoder and the one decoder of folder names meet in the middle.
TEST(FolderNames, ModifiedUtf7Encoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"INBOX", "INBOX"},
        {"", ""},
        {"Caixa & Arquivo", "Caixa &- Arquivo"},
        {"Entrée", "Entr&AOk-e"},
        {"Álbum", "&AME-lbum"},
        {"☺!", "&Jjo-!"},
        {"日本語", "&ZeVnLIqe-"},
        {"\xF0\x9F\x98\x80", "&2D3eAA-"}, // a surrogate pair
        {"a/b,c~", "a/b,c~"},             // printable ASCII stays, "," too
        {"tab\there", "tab&AAk-here"},    // control characters join a run
        {"\xFF", "&,,0-"}, // ill-formed UTF-8 becomes U+FFFD, whose Base64 has "/" (written ",")
        {"Relatórios \"2024\" \\ & Co", "Relat&APM-rios \"2024\" \\ &- Co"},
        {"ÿ?", "&AP8-?"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(folders::folder_key(name), key) << name;
        // The ill-formed byte is encoded as U+FFFD, so decoding cannot give the original byte
        // back; the other cases must survive both directions.
        if (std::string_view(name) != "\xFF") {
            EXPECT_EQ(folders::display_name(key), name) << key;
        }
    }
}

} // namespace
} // namespace corvella::imap
