// The small pure operations the mail store and its views share.

#include "domain/send_state.h"
#include "host/local_files.h"
#include "storage/contacts.h"
#include "wire/views.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vector>

namespace corvella {
namespace {

TEST(MailListKey, ListIdWinsElseTheNormalisedSender) {
    using domain::MailList;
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

// Parsing neither trims nor folds case, so "sent " and "Sent" give nothing, and `text()` must
// return exactly what was parsed.
TEST(SendStateParse, ExactTextsOnly) {
    using domain::SendState;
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
        // This check has to be fatal: `*expected` below would read an empty optional if a text
        // parsed that should not.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_EQ(SendState::Value(*parsed), *expected);
            EXPECT_EQ(parsed->text(), text);
        }
    }
}

TEST(AttachmentView, OpenableUnlessTheSavedNameIsRisky) {
    // The content type is the same in each row, so the verdict can only come from the name. U+202E
    // reverses the drawing direction, which makes the sixth name look like "aexe.pdf".
    // "script.sh." still counts as .sh despite its final dot, and "notes.exe.txt" is judged by its
    // last extension.
    const std::pair<const char*, bool> cases[] = {
        {"relatorio.pdf", true}, {"setup.EXE", false},     {"", true},
        {"x.exe", false},        {"fatura.pdf.js", false}, {"a\u202Efdp.exe", false},
        {"script.sh.", false},   {"notes.exe.txt", true},
    };
    for (const auto& [name, openable] : cases) {
        domain::MailAttachment attachment{"2", name, "application/octet-stream", 10, "base64", true};
        auto view = wire::AttachmentView::from(attachment);
        // The view carries the name as the sender wrote it, whatever the verdict, and has no field
        // for the "base64" encoding.
        EXPECT_EQ(view, (wire::AttachmentView{"2", name, "application/octet-stream", 10, true, openable}))
            << name;
    }
}

TEST(ContactView, KeepsNameAndAddress) {
    // The three values after the address do not reach the view.
    EXPECT_EQ(wire::contact_view({"Bia", "bia@x", "2025", 3, 1}), (domain::ContactView{"Bia", "bia@x"}));
}

TEST(LocalFiles, SafeName) {
    // 300 bytes, well past the 200 that the longest expected result takes.
    const std::string long_stem(300, 'a');
    std::string multibyte_stem;
    for (int i = 0; i < 150; ++i)
        multibyte_stem += "\u00E7"; // 2 bytes each
    // Control and direction characters are dropped, while separators and reserved punctuation each
    // become "_". Spaces and dots go from both ends, and a name left empty gives way to the
    // fallback. Windows device names get a "_" in front, whatever their case, but only on an exact
    // stem: com10 and console pass. An extension is cut to 16 letters, and the stem gets 199 bytes
    // less the extension's letters: 199 - 3 = 196 with "pdf", 199 with none.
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
             // The limit counts bytes, not characters: 98 letters of 2 bytes fill the 196 left for
             // the stem, and ".pdf" brings the name to 200.
             std::string s;
             for (int i = 0; i < 98; ++i)
                 s += "\u00E7";
             return s + ".pdf";
         }()},
        {"foto 😀.jpg", "foto 😀.jpg"},
    };
    for (const auto& [suggested, expected] : cases)
        EXPECT_EQ(host::local_files::safe_name(suggested, "anexo"), expected) << suggested;
    // Replaced characters still count as a name, so the fallback is not used here.
    EXPECT_EQ(host::local_files::safe_name("///", "fallback/..."), "___");
    // The fallback comes back as given, its slash and dots untouched.
    EXPECT_EQ(host::local_files::safe_name("", "fallback/..."), "fallback/...");
}

TEST(LocalFiles, Risky) {
    // The last extension decides, without regard to case and after trailing dots and spaces are
    // ignored: "a.tool." reads as .tool, while "tool." is left with no extension. A name that is
    // only an extension, such as ".exe", does not count either.
    const std::pair<const char*, bool> cases[] = {
        {"Report.PDF.EXE", true}, {"setup.exe. ", true},    {"x.Command", true}, {"invoice.pdf.js", true},
        {"a.tool.", true},        {"photo.JPG", false},     {"exe", false},      {".exe", false},
        {"archive.zip", false},   {"notes.exe.txt", false}, {"tool.", false},    {"", false},
    };
    for (const auto& [name, risky] : cases)
        EXPECT_EQ(host::local_files::risky(name), risky) << name;
    EXPECT_TRUE(host::local_files::openable(""));
    EXPECT_FALSE(host::local_files::openable("x.exe"));
}

// The name as it shows: what draws nothing hides no type. `risky` itself keeps reading the name
// as written; `openable` and `reads_as_risky` read it both ways.
TEST(LocalFiles, NamesThatHideTheirType) {
    // The two columns differ where an undrawn character sits in the extension: "x.jar" followed by
    // U+200B does not end in "jar" as written, yet looks as if it did. The pdf and jpg rows show
    // that such a character alone does not stop a file from opening.
    const struct {
        const char* name;
        bool risky;    // as written
        bool openable; // as shown too
    } cases[] = {
        {"x.jar\u200B", false, false},
        {"x.lnk\u200B", false, false},
        {"x.exe\u2060", false, false},
        {"x.j\u200Dar", false, false},
        {"x.bat\u00AD", false, false},
        {"x.sh\U000E0020", false, false},
        {"x.jar\uFEFF.", false, false},
        {"x.desktop\u3164", false, false},
        {"relatorio.pdf\u200B", false, true},
        {"foto\u200B.jpg", false, true},
        {"x.jar", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::local_files::risky(c.name), c.risky) << c.name;
        // `reads_as_risky` covers both readings, so it must be the exact opposite of `openable`,
        // also for the plain "x.jar".
        EXPECT_EQ(host::local_files::reads_as_risky(c.name), !c.openable) << c.name;
        EXPECT_EQ(host::local_files::openable(c.name), c.openable) << c.name;
        // The name a saved copy gets keeps what the sender wrote.
        EXPECT_EQ(host::local_files::safe_name(c.name, "anexo").find("\u200B") != std::string::npos,
                  std::string_view(c.name).find("\u200B") != std::string_view::npos)
            << c.name;
    }
}

// Writing new files and pruning old ones, on a real folder.
class LocalFilesOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvella-files-XXXXXX").string();
        // `mkdtemp` writes the final name over the X's in place, hence the mutable string. If it
        // fails, `root_` stays empty, the test body is skipped and TearDown has nothing to remove.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // With an error code the removal cannot throw, so a leftover folder does not fail the
        // test.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream closes at the end of the statement, so a time set afterwards is not
    // overwritten by a late flush. An existing file is truncated.
    static void touch(const std::filesystem::path& path, std::string_view bytes = "x") {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::filesystem::path root_;
};

TEST_F(LocalFilesOnDisk, WriteNewNeverReplacesAFileAndNumbersTheNextName) {
    // The folder does not exist yet: it is created with its parents.
    const auto folder = root_ / "downloads" / "sub";
    // Entry i is the name the (i+1)th write of the same request must get. The number goes before
    // the last extension only, giving "x.tar (1).gz"; a leading dot starts no extension, and the
    // bare final dot of "end." disappears once a number is added.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"a.pdf", {"a.pdf", "a (1).pdf", "a (2).pdf"}},
        {"README", {"README", "README (1)"}},
        {".bashrc", {".bashrc", ".bashrc (1)"}},
        {"x.tar.gz", {"x.tar.gz", "x.tar (1).gz"}},
        {"end.", {"end.", "end (1)"}},
    };
    for (const auto& [name, expected] : cases) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The index in the content makes each write distinct, so a replaced file would show in
            // the reads below.
            auto written = host::local_files::write_new(folder, name, fmt::format("{} #{}", name, i));
            ASSERT_TRUE(written) << name << ": " << written.error().text;
            EXPECT_EQ(*written, folder / expected[i]) << name;
        }
        // Each write went to its own file; the first keeps its content.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(read(folder / expected[i]), fmt::format("{} #{}", name, i)) << expected[i];
    }
    // Empty content still creates a file.
    auto empty = host::local_files::write_new(folder, "vazio.txt", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::filesystem::file_size(*empty), 0u);
}

TEST_F(LocalFilesOnDisk, WriteNewFailsWhenEveryNameIsTakenOrTheFolderCannotBeMade) {
    touch(root_ / "a.pdf", "original");
    // With "a.pdf" itself this takes 1000 names, up to "a (999).pdf", where the numbering gives
    // up.
    for (int n = 1; n <= 999; ++n)
        touch(root_ / fmt::format("a ({}).pdf", n));
    const auto before = std::distance(std::filesystem::directory_iterator(root_), {});
    auto refused = host::local_files::write_new(root_, "a.pdf", "novo");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "nomes esgotados");
    EXPECT_EQ(refused.error().code, std::errc::file_exists);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), before) << "nothing created";
    EXPECT_EQ(read(root_ / "a.pdf"), "original");

    // A file where the folder should be: the folder error comes back and nothing is written.
    touch(root_ / "blocked");
    // "blocked" is a regular file, so no folder can be created beneath it.
    auto no_folder = host::local_files::write_new(root_ / "blocked" / "inner", "b.txt", "x");
    ASSERT_FALSE(no_folder);
    // The code must differ from the one for exhausted names, so that a caller can tell the two
    // failures apart.
    EXPECT_NE(no_folder.error().code, std::errc::file_exists);
    EXPECT_FALSE(no_folder.error().text.empty());
}

TEST_F(LocalFilesOnDisk, PruneRemovesOnlyEntriesOlderThanTheCutoff) {
    using namespace std::chrono;
    // `prune` is given this fixed time, so the cutoff is 2025-01-14 09:00 UTC whenever the test
    // runs.
    const auto now = sys_days{year{2025} / 1 / 15} + 9h;
    const auto set_age = [&](const std::filesystem::path& path, system_clock::duration age) {
        // File times may count from another epoch than the system clock, so the moment is
        // converted first.
        std::filesystem::last_write_time(path, file_clock::from_sys(now - age));
    };
    const auto folder = root_ / "scratch";
    std::filesystem::create_directories(folder / "old-dir" / "deep");
    touch(folder / "old-dir" / "deep" / "f");
    // The age is set once the contents are in place, since adding an entry would renew the
    // folder's time. Only the folder itself is old: "deep" and "f" keep the time they were made,
    // and still go with it.
    set_age(folder / "old-dir", 48h);
    touch(folder / "old-file");
    // One second past the limit goes, while "exactly-a-day" stays: the comparison is strict.
    set_age(folder / "old-file", 86'401s);
    touch(folder / "recent-file");
    set_age(folder / "recent-file", 1h);
    touch(folder / "exactly-a-day");
    set_age(folder / "exactly-a-day", 86'400s);
    // The link may be made before its target exists. The target then gets an age of 72 hours, so a
    // time read through the link would have it pruned.
    std::filesystem::create_symlink(root_ / "outside", folder / "old-link");
    touch(root_ / "outside");
    set_age(root_ / "outside", 72h);

    host::local_files::prune(folder, 86'400s, now);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no set order.
    std::ranges::sort(left);
    // The link's own time is the present: it stays, and its old target outside is never touched.
    EXPECT_EQ(left, (std::vector<std::string>{"exactly-a-day", "old-link", "recent-file"}));
    EXPECT_TRUE(std::filesystem::exists(root_ / "outside"));

    // A missing folder and an age before the clock's range change nothing and do not fail.
    host::local_files::prune(root_ / "missing", 0s, now);
    // The largest duration is about 292 years, which puts the cutoff in the early 1730s. Were the
    // subtraction to wrap into the future, the three entries left would be removed.
    host::local_files::prune(folder, nanoseconds::max(), now);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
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
    // Outer spaces and quotes are peeled off together, without having to pair up: the second name
    // opens and closes with the same '" sequence. A quote inside, as in O'Neil, stays. A name that
    // only repeats the address, in whatever case, comes back empty.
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
