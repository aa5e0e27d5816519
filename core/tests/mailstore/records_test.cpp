// The small pure operations the mail store and its views share.

#include "domain/send_state.h"
#include "domain/views.h"
#include "local_files.h"
#include "storage/contacts.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

TEST(MailListKey, ListIdWinsElseTheNormalisedSender) {
    using domain::MailList;
    // A list id is used exactly as given, spaces and capitals included, and even an empty one wins
    // over the sender. The sender is trimmed of Unicode spaces such as U+00A0 and U+2003 too, but
    // lower-cased in ASCII only: the capital É stays while X.com becomes x.com.
    const std::tuple<std::optional<std::string>, const char*, const char*> cases[] = {
        {" News.X ", "Ana@X.com", "list: News.X "},
        {"", "a@x", "list:"},
        {std::nullopt, "  Ana@Example.COM\t", "from:ana@example.com"},
        {std::nullopt, "\u00A0ana@example.com\u2003", "from:ana@example.com"},
        {std::nullopt, "\u00C9lodie@X.com", "from:\u00C9lodie@x.com"},
        {std::nullopt, "", "from:"},
    };
    for (const auto& [id, sender, expected] : cases) {
        MailList list;
        list.id = id;
        EXPECT_EQ(list.key(sender), expected) << sender;
    }
}

TEST(SendStateParse, ExactTextsOnly) {
    using domain::SendState;
    // Case and a trailing space both matter: "Sent" and "sent " are no state, and neither is empty
    // text.
    const std::pair<const char*, std::optional<SendState::Value>> cases[] = {
        {"queued", SendState::queued},
        {"pending", SendState::pending},
        {"sent", SendState::sent},
        {"failed", SendState::failed},
        {"uncertain", SendState::uncertain},
        {"Sent", std::nullopt},
        {"sent ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = SendState::parse(text);
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_EQ(SendState::Value(*parsed), *expected);
            // Each accepted text must come back unchanged from the parsed value, so parse() and
            // text() have to stay in step.
            EXPECT_EQ(parsed->text(), text);
        }
    }
}

TEST(AttachmentView, OpenableUnlessTheSavedNameIsRisky) {
    // The last extension decides, whatever its case: fatura.pdf.js is refused and notes.exe.txt is
    // not. A trailing dot does not hide .sh, nor does a right-to-left override hide .exe.
    const std::pair<const char*, bool> cases[] = {
        {"relatorio.pdf", true}, {"setup.EXE", false},     {"", true},
        {"x.exe", false},        {"fatura.pdf.js", false}, {"a\u202Efdp.exe", false},
        {"script.sh.", false},   {"notes.exe.txt", true},
    };
    for (const auto& [name, openable] : cases) {
        domain::MailAttachment attachment{"2", name, "application/octet-stream", 10, "base64", true};
        auto view = domain::AttachmentView::from(attachment);
        // The view carries the name untouched, even with the override character in it; being risky
        // changes the openable flag alone.
        EXPECT_EQ(view, (domain::AttachmentView{"2", name, "application/octet-stream", 10, true, openable}))
            << name;
    }
}

TEST(ContactView, KeepsNameAndAddress) {
    // The date and the two numbers of the stored contact do not reach the view.
    EXPECT_EQ(domain::ContactView::from({"Bia", "bia@x", "2025", 3, 1}),
              (domain::ContactView{"Bia", "bia@x"}));
}

TEST(LocalFiles, SafeName) {
    const std::string long_stem(300, 'a');
    std::string multibyte_stem;
    for (int i = 0; i < 150; ++i)
        multibyte_stem += "\u00E7"; // 2 bytes each
    // Control and direction characters are dropped, while separators and reserved characters
    // become one underscore apiece. Dots and spaces at the ends go, and the fallback is used if
    // nothing is left. Windows device names get a leading underscore when the whole stem matches
    // in any case, so con.txt changes while com10.txt and console.txt do not. An extension keeps
    // at most 16 letters.
    const std::tuple<std::string, std::string> cases[] = {
        {"", "anexo"},
        {" . .. ", "anexo"},
        {"\x01\u202E", "anexo"},
        {"a/b:c?.txt", "a_b_c_.txt"},
        {"x\u202Etxt.exe", "xtxt.exe"},
        {"\"<|>*\\", "______"},
        {".bashrc", "bashrc"},
        {"  relatório final.PDF. ", "relatório final.PDF"},
        {"con.txt", "_con.txt"},
        {"LPT9", "_LPT9"},
        {"Com1.log", "_Com1.log"},
        {"com10.txt", "com10.txt"},
        {"console.txt", "console.txt"},
        {"\u0441on.txt", "\u0441on.txt"}, // Cyrillic look-alike
        {"a.abcdefghijklmnopqrst", "a.abcdefghijklmnop"},
        {long_stem + ".pdf", std::string(196, 'a') + ".pdf"},
        {long_stem, std::string(199, 'a')},
        {multibyte_stem + ".pdf",
         [] {
             // The limit counts bytes and never splits a character: 98 times 2 bytes plus the 4 of
             // ".pdf" makes 200, the same total as 196 letters and ".pdf" above.
             std::string s;
             for (int i = 0; i < 98; ++i)
                 s += "\u00E7";
             return s + ".pdf";
         }()},
        {"foto 😀.jpg", "foto 😀.jpg"},
    };
    for (const auto& [suggested, expected] : cases)
        EXPECT_EQ(local_files::safe_name(suggested, "anexo"), expected) << suggested;
    // Three slashes turn into three underscores, so a name remains and the fallback is not needed.
    // When it is needed it is returned as it stands, slash and dots included, so callers must pass
    // one that is already a good file name.
    EXPECT_EQ(local_files::safe_name("///", "fallback/..."), "___");
    EXPECT_EQ(local_files::safe_name("", "fallback/..."), "fallback/...");
}

TEST(LocalFiles, Risky) {
    // An extension needs a stem before it: "exe", ".exe" and "tool." have none and are not risky,
    // whereas "a.tool." is, once its final dot is ignored.
    const std::pair<const char*, bool> cases[] = {
        {"Report.PDF.EXE", true}, {"setup.exe. ", true},    {"x.Command", true}, {"invoice.pdf.js", true},
        {"a.tool.", true},        {"photo.JPG", false},     {"exe", false},      {".exe", false},
        {"archive.zip", false},   {"notes.exe.txt", false}, {"tool.", false},    {"", false},
    };
    for (const auto& [name, risky] : cases)
        EXPECT_EQ(local_files::risky(name), risky) << name;
    EXPECT_TRUE(local_files::openable(""));
    EXPECT_FALSE(local_files::openable("x.exe"));
}

TEST(People, PersonAddress) {
    using storage::contacts::person_address;
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  Ana@Example.COM ", "ana@example.com"},
        {"\u00C9LODIE@x.com", "\u00E9lodie@x.com"},
        {"sem-arroba", std::nullopt},
        {"news-noreply@x.com", std::nullopt},
        {"Bounces-list@x.com", std::nullopt},
        {"postmaster@x.com", std::nullopt},
        {"do-not-reply@x.com", std::nullopt},
        {"ana@noreply.com", "ana@noreply.com"},
        {"@x", "@x"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(person_address(address), expected) << address;
}

TEST(People, DisplayName) {
    using storage::contacts::display_name;
    // Quotes and spaces are peeled off the ends in layers, so '" Bia '" leaves Bia, while the
    // apostrophe inside O'Neil stays. A name that merely repeats the address, in whatever case,
    // counts as none and gives empty text.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {" \"Ana Silva\" ", "ana@x", "Ana Silva"},
        {"'\" Bia '\"", "bia@x", "Bia"},
        {"ANA@X", "ana@x", ""},
        {"  ", "ana@x", ""},
        {"\"\"", "ana@x", ""},
        {"O'Neil", "o@x", "O'Neil"},
    };
    for (const auto& [name, address, expected] : cases)
        EXPECT_EQ(display_name(name, address), expected) << name;
}

} // namespace
} // namespace corvella
