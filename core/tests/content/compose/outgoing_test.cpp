// The files of outgoing mail on a real temporary folder: staging, a send's folders, release.
#include "content/compose/inline_images.h"
#include "content/compose/outgoing.h"
#include "net/transport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace corvella::content::compose::outgoing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened reads as
// an empty string, so an absence is tested with fs::exists instead.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the next line looks at them.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own folder to stand for the data directory. The tests reach the same paths
// as the code, outgoing/staging for waiting files and outgoing/<id> for a send, and inspect them
// directly.
class Outgoing : public ::testing::Test {
protected:
    void SetUp() override {
        // The random id keeps tests apart even when several processes run them at once in the same
        // temporary folder.
        dir_ = fs::temp_directory_path() / ("corvella-outgoing-" + new_uuid());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path staging() const { return dir_ / "outgoing" / "staging"; }
    StagedAttachment staged(const std::string& name, const std::string& data,
                            const std::string& mime = "text/plain") {
        // stage takes base64, so the helper encodes the plain data. EXPECT is used because a gtest
        // ASSERT returns without a value and would not compile in a function that returns one; on
        // failure the caller gets a default attachment.
        auto one = stage(dir_, name, mime, net::encode_base64(data));
        EXPECT_TRUE(one) << one.error();
        return one.value_or(StagedAttachment{});
    }
    // Counts data and .meta files alike, so one staged file counts as 2. With the error code a
    // missing folder gives an end iterator, and so 0, instead of throwing.
    std::size_t entries(const fs::path& folder) const {
        std::size_t n = 0;
        std::error_code ignored;
        for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    fs::path dir_;
    // Has to be a well-formed UUID, because ids become folder names and release ignores anything
    // else.
    const std::string op_ = "0f8e7d6c-5b4a-4321-8765-0123456789ab";
};

TEST(OutgoingIds, OnlyTheHyphenatedFormIsAUuid) {
    EXPECT_TRUE(is_uuid("0f8e7d6c-5b4a-4321-8765-0123456789ab"));
    EXPECT_TRUE(is_uuid("0F8E7D6C-5B4A-4321-8765-0123456789AB"));
    // Braces, the urn prefix and the form without hyphens are common ways to write a UUID, yet are
    // refused: an id is used as a file name and must have one spelling. The last entry ends in g,
    // which is no hex digit.
    for (const char* bad :
         {"{0f8e7d6c-5b4a-4321-8765-0123456789ab}", "urn:uuid:0f8e7d6c-5b4a-4321-8765-0123456789ab",
          "0ff5d475eecafd70f53112670892a8fd", "../../etc/passwd", "", "0f8e7d6c-5b4a-4321-8765-0123456789ag"})
        EXPECT_FALSE(is_uuid(bad)) << bad;
    EXPECT_TRUE(is_uuid(new_uuid()));
}

TEST(OutgoingFiles, CheckFile) {
    struct Case {
        std::string name, mime;
        std::uint64_t size;
        std::string expected_name, expected_mime, code;
    };
    const std::string octet = "application/octet-stream";
    // 18874368 is 18 * 1024 * 1024 and is the last size allowed. A type may have 100 characters:
    // "a/" plus 98 letters passes, plus 99 it becomes octet-stream, as do types without a slash or
    // with letters beyond ASCII. The file name decides about blocking, so setup.exe is refused
    // even when labelled as a PDF. A blank name becomes "anexo" and a slash an underscore, while
    // an accepted type is returned as given, spaces included.
    const std::vector<Case> cases = {
        {"a.pdf", "application/pdf", 10, "a.pdf", "application/pdf", ""},
        {"setup.exe", "application/pdf", 10, "", "", "attachment_blocked"},
        {"a.pdf", "application/pdf", 0, "", "", "attachment_empty"},
        {"a.pdf", "application/pdf", 18'874'368, "a.pdf", "application/pdf", ""},
        {"a.pdf", "application/pdf", 18'874'369, "", "", "attachment_too_large"},
        {"a.pdf", "pdf", 1, "a.pdf", octet, ""},
        {"a.pdf", "", 1, "a.pdf", octet, ""},
        {"a.pdf", "a/" + std::string(99, 'b'), 1, "a.pdf", octet, ""},
        {"a.pdf", "a/" + std::string(98, 'b'), 1, "a.pdf", "a/" + std::string(98, 'b'), ""},
        {"a.pdf", "application/pdé", 1, "a.pdf", octet, ""},
        {"   ", "text/plain", 1, "anexo", "text/plain", ""},
        {"a/b.txt", " Text/Plain ", 1, "a_b.txt", " Text/Plain ", ""},
    };
    for (const auto& c : cases) {
        auto checked = check_file(c.name, c.mime, c.size);
        if (!c.code.empty()) {
            EXPECT_EQ(checked.error(), c.code) << c.name << " " << c.size;
            continue;
        }
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(checked->first, c.expected_name);
        EXPECT_EQ(checked->second, c.expected_mime);
    }
}

TEST_F(Outgoing, StageWritesDataAndMetaAndUnstageRemovesThem) {
    auto pdf = staged("a.pdf", "%PDF-1.4", "application/pdf");
    EXPECT_EQ(pdf.name, "a.pdf");
    EXPECT_EQ(pdf.size, 8u);
    EXPECT_TRUE(is_uuid(pdf.id));
    EXPECT_EQ(read(staging() / pdf.id), "%PDF-1.4");
    // The name stands on the first line and the type on the second, with no line end after it.
    EXPECT_EQ(read(staging() / (pdf.id + ".meta")), "a.pdf\napplication/pdf");

    // Text that is not base64 yields no data and so reports the same code as an empty file.
    EXPECT_EQ(stage(dir_, "a.pdf", "application/pdf", "não é base64").error(), "attachment_empty");
    EXPECT_EQ(stage(dir_, "a.pdf", "application/pdf", "").error(), "attachment_empty");
    EXPECT_EQ(stage(dir_, "run.exe", "application/pdf", net::encode_base64("x")).error(),
              "attachment_blocked");

    write(dir_ / "keep.txt", "x");
    // The target exists, so only the refusal of ids that are not UUIDs keeps it in place.
    unstage(dir_, "../keep.txt");
    unstage(dir_, "");
    EXPECT_TRUE(fs::exists(dir_ / "keep.txt"));
    unstage(dir_, pdf.id);
    // Zero entries means the .meta file went together with the data, and that the refused files
    // above left nothing behind.
    EXPECT_EQ(entries(staging()), 0u);
    unstage(dir_, pdf.id); // twice is no error
}

TEST_F(Outgoing, StageAtTheSizeLimit) {
    // The limit applies to the decoded bytes. These 18874368 bytes are 25165824 characters of
    // base64, far more than the limit itself, and are accepted.
    EXPECT_TRUE(
        stage(dir_, "big.dat", "application/octet-stream", net::encode_base64(std::string(18'874'368, 'a'))));
    EXPECT_EQ(
        stage(dir_, "big.dat", "application/octet-stream", net::encode_base64(std::string(18'874'369, 'a')))
            .error(),
        "attachment_too_large");
}

TEST_F(Outgoing, PrepareMovesInOrderAndChecksBeforeTouchingAnything) {
    auto a = staged("a.txt", "AAA");
    auto b = staged("b.txt", "BB");
    auto files = prepare(dir_, op_, {a.id, b.id}, "corpo");
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), 2u);
    // Files are named by their position in the id list, 0 and 1, and not by what they are called,
    // so two attachments with the same name cannot collide.
    EXPECT_EQ((*files)[0],
              (domain::SendFile{"a.txt", "text/plain", 3, (dir_ / "outgoing" / op_ / "0").string()}));
    EXPECT_EQ((*files)[1].name, "b.txt");
    EXPECT_EQ(read(dir_ / "outgoing" / op_ / "1"), "BB");
    EXPECT_EQ(entries(staging()), 0u); // neither data nor meta files are left

    EXPECT_TRUE(prepare(dir_, op_, {}, "corpo")->empty());

    auto c = staged("c.txt", "C");
    // The list is refused for its length of 21; the same code also covers an id that is not a
    // UUID. A well-formed id with nothing staged under it is reported as missing instead.
    std::vector<std::string> many(21, c.id);
    EXPECT_EQ(prepare(dir_, op_, many, "x").error(), "attachment_too_large");
    EXPECT_EQ(prepare(dir_, op_, {c.id, "not-a-uuid"}, "x").error(), "attachment_too_large");
    EXPECT_EQ(prepare(dir_, op_, {new_uuid()}, "x").error(), "attachment_missing");
    EXPECT_TRUE(fs::exists(staging() / c.id)); // nothing moved by the refusals

    // Each file is under the 18 MiB limit and stages without trouble, but together they come to 20
    // MiB. This is the check on the sum.
    auto big1 = staged("1.dat", std::string(10 * 1024 * 1024, 'a'));
    auto big2 = staged("2.dat", std::string(10 * 1024 * 1024, 'b'));
    // A fresh id, since the folder of op_ exists from the first call and could not show that a
    // refusal creates none.
    const std::string other = "1f8e7d6c-5b4a-4321-8765-0123456789ab";
    EXPECT_EQ(prepare(dir_, other, {big1.id, big2.id}, "x").error(), "attachment_too_large");
    EXPECT_TRUE(fs::exists(staging() / big1.id));
    EXPECT_FALSE(fs::exists(dir_ / "outgoing" / other));

    // An inline image the body refers to that is gone.
    EXPECT_EQ(prepare(dir_, other, {c.id}, "![](cid:corvella-image-11111111-2222-4333-8444-555555555555.png)")
                  .error(),
              "attachment_missing");
}

TEST_F(Outgoing, StoreRefusesAPartThatFailsTheCheck) {
    // The folder name is free to carry a suffix, which lets one send keep several sets of files
    // side by side. Parts are numbered from 0 in the order given.
    auto files = store(dir_, op_ + "-html", {{"a.txt", "text/plain", "A"}, {"b.txt", "text/plain", "B"}});
    ASSERT_TRUE(files);
    EXPECT_EQ(files->size(), 2u);
    EXPECT_EQ(read(dir_ / "outgoing" / (op_ + "-html") / "1"), "B");
    // No part of a message is left out silently: an empty one fails the whole store.
    auto refused = store(
        dir_, op_, {{"a.txt", "text/plain", "A"}, {"b.txt", "text/plain", ""}, {"c.txt", "text/plain", "C"}});
    EXPECT_EQ(refused.error(), "attachment_empty");
    EXPECT_EQ(store(dir_, op_, {{"run.exe", "text/plain", "A"}}).error(), "attachment_blocked");
    std::vector<OutgoingPart> many(21, OutgoingPart{"a.txt", "text/plain", "A"});
    EXPECT_EQ(store(dir_, op_, many).error(), "attachment_too_large");
}

TEST_F(Outgoing, ReleaseRemovesTheSendsFoldersOnly) {
    write(dir_ / "outgoing" / op_ / "0", "a");
    write(dir_ / "outgoing" / (op_ + "-inline") / "0", "b");
    write(dir_ / "outgoing" / "staging" / "x", "keep");
    // Neither ".." nor "staging" is a UUID, so both calls do nothing. Acting on them would delete
    // the data folder or the files that still wait for a send.
    release(dir_, "..");
    release(dir_, "staging");
    EXPECT_TRUE(fs::exists(dir_ / "outgoing" / op_));
    // Removes the folder of the send and its "-inline" sibling in one call, so the caller need not
    // know that images are kept separately.
    release(dir_, op_);
    EXPECT_FALSE(fs::exists(dir_ / "outgoing" / op_));
    EXPECT_FALSE(fs::exists(dir_ / "outgoing" / (op_ + "-inline")));
    EXPECT_TRUE(fs::exists(dir_ / "outgoing" / "staging" / "x"));

    const std::string prepared = "2f8e7d6c-5b4a-4321-8765-0123456789ab";
    // The value is relative to outgoing and can be passed to store as its folder. These files sit
    // one level deeper than those of a send and have their own release function.
    EXPECT_EQ(prepared_folder(prepared), "prepared/" + prepared);
    ASSERT_TRUE(store(dir_, prepared_folder(prepared), {{"a.txt", "text/plain", "A"}}));
    release_prepared(dir_, prepared);
    EXPECT_FALSE(fs::exists(dir_ / "outgoing" / "prepared" / prepared));
}

TEST_F(Outgoing, StageReceivedAndCopies) {
    auto staged_parts =
        stage_received(dir_, {{"a.pdf", "application/pdf", "PDF"}, {"b.txt", "text/plain", "B"}});
    ASSERT_TRUE(staged_parts);
    ASSERT_EQ(staged_parts->size(), 2u);
    EXPECT_NE((*staged_parts)[0].id, (*staged_parts)[1].id);
    // 5 characters for a.pdf, 1 for the line break and 15 for application/pdf make 21.
    EXPECT_EQ(read(staging() / ((*staged_parts)[0].id + ".meta")).size(), 21u); // "a.pdf\napplication/pdf"

    auto empty = stage_received(dir_, {{"c.txt", "text/plain", "C"}, {"d.txt", "text/plain", ""}});
    EXPECT_EQ(empty.error(), "attachment_empty");
    // Files are staged one after another, with no undo. The two of the first batch and c.txt are
    // three files with a .meta each, hence 6.
    EXPECT_EQ(entries(staging()), 6u); // the first of the batch stays staged
    EXPECT_EQ(stage_received(dir_, {{"x.vbs", "text/plain", "x"}}).error(), "attachment_blocked");

    write(dir_ / "stored" / "0", "stored bytes");
    // Copies files that an earlier send stored; the 999 differs from the 12 bytes on disk on
    // purpose, to show where the size comes from.
    auto copies = stage_copies(dir_, {{"r.txt", "text/plain", 999, (dir_ / "stored" / "0").string()}});
    ASSERT_TRUE(copies);
    EXPECT_EQ((*copies)[0].size, 999u); // as recorded, not measured
    EXPECT_EQ(read(staging() / (*copies)[0].id), "stored bytes");
    EXPECT_EQ(stage_copies(dir_, {{"gone.txt", "text/plain", 1, (dir_ / "stored" / "9").string()}}).error(),
              "attachment_missing");
}

TEST_F(Outgoing, FreezeCopiesReferencedImagesOnce) {
    // The eight bytes of the PNG signature followed by filler. stage is given neither a name nor a
    // type, just the data.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "img";
    auto cid = inline_images::stage(dir_, net::encode_base64(png));
    ASSERT_TRUE(cid);
    // The same image is referred to twice, and must still be stored and attached once.
    const std::string body = "Veja ![](cid:" + *cid + ") e ![](cid:" + *cid + ")";
    std::vector<domain::SendFile> files = {{"a.txt", "text/plain", 1, "x"}};
    // Appends to files, so the attachment already there keeps its place and the image becomes
    // entry 1. On disk it is number 0, because the "-inline" folder has its own count.
    ASSERT_TRUE(inline_images::freeze(dir_, op_, body, files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].name, *cid);
    EXPECT_EQ(files[1].mime, "image/png");
    EXPECT_EQ(read(dir_ / "outgoing" / (op_ + "-inline") / "0"), png);
    // A second try adds nothing.
    ASSERT_TRUE(inline_images::freeze(dir_, op_, body, files));
    EXPECT_EQ(files.size(), 2u);

    // With 20 files already in the list, the one image would be the 21st, so the limit also counts
    // images and not just files the person attached.
    std::vector<domain::SendFile> full(20, domain::SendFile{"a.txt", "text/plain", 1, "x"});
    EXPECT_EQ(inline_images::freeze(dir_, op_, body, full).error(), "attachment_too_large");
    std::vector<domain::SendFile> none;
    EXPECT_EQ(inline_images::freeze(dir_, op_,
                                    "![](cid:corvella-image-11111111-2222-4333-8444-555555555555.png)", none)
                  .error(),
              "attachment_missing");
}

} // namespace
} // namespace corvella::content::compose::outgoing
