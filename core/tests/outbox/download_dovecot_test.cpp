// Downloads against a private Dovecot on loopback: stored, listed and offline-indexed messages,
// the limits, file names and the scratch area.
#include "host/local_files.h"
#include "message/attachments.h"
#include "net/transport.h"
#include "outbox/download.h"
#include "support/reading_fixture.h"
#include "sync/listing.h"
#include "sync/mailbox.h"
#include "sync/part_fetch.h"
#include "sync/pass.h"
#include "wire/views.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace corvella::outbox::download_dovecot_test {
namespace {

using nlohmann::json;

// The bytes that every test of the PDF part compares against: 35 of them, so a limit of
// `pdf_bytes.size() - 1` is 34 and is passed by exactly one byte.
const std::string pdf_bytes = "%PDF-1.4 bytes of a small document\n";
const std::string exe_bytes = "MZ not really a program";

// Builds a three-part message whose parts the server numbers 1 (text), 2 (PDF) and 3 (program).
// The PDF part carries no file name on purpose, so that its saved name has to come from its type,
// while the program names itself "setup.exe". Adding or moving a part changes the section numbers
// that the tests write out as "2" and "3".
std::string with_attachments(const std::string& id, const std::string& subject) {
    return "From: Bob <bob@example.org>\r\nTo: alice@example.org\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + id +
           ">\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\ncorpo\r\n"
           "--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           net::encode_base64(pdf_bytes) +
           "\r\n--b1\r\nContent-Type: application/octet-stream; name=\"setup.exe\"\r\n"
           "Content-Disposition: attachment; filename=\"setup.exe\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n" +
           net::encode_base64(exe_bytes) + "\r\n--b1--\r\n";
}

// Reads in binary mode, so CRLF and zero bytes compare exactly. A file that cannot be opened gives
// an empty string, which then fails the comparison with the expected content.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture for downloads over IMAP. It puts one message in INBOX, runs one real pass so that the
// store holds it, and keeps the stored record. The tests then go through the same commands as the
// interface does, and look at the answer, the folders under `dir_` and what the recording host was
// asked to do.
class Downloads : public testing::ReadingFixture {
protected:
    void SetUp() override {
        ReadingFixture::SetUp();
        port_ = start_dovecot("dovecot");
        account_ = add_account("acct", port_);
        // The subject holds a colon and a slash so that the file name made from it has something
        // to replace.
        append(port_, "INBOX", {with_attachments("a1@example.org", "Re: a/b")});
        asio::io_context io;
        auto connected =
            testing::run(io, accounts::login::connect(core_, account_, sync::reading_limits(*core_).network));
        ASSERT_TRUE(connected) << connected.error();
        // The pass fills the store through the product's own code, so section numbers, sizes and
        // UIDs in the record are those read from Dovecot and not values made up by the test.
        auto passed = testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account_));
        ASSERT_TRUE(passed) << passed.error();
        auto recent = core_->storage.recent_mail("acct", 1).value();
        ASSERT_EQ(recent.size(), 1u);
        auto stored = core_->storage.mail_location("acct", recent[0].id);
        // Two checks in one: the query itself worked, and it found a location for this id.
        ASSERT_TRUE(stored && *stored);
        record_ = (*stored)->record;
        ASSERT_EQ(record_.attachments.size(), 2u);
        // The text is part 1 of the multipart, so the attachments begin at 2. Checked here because
        // the tests below address them by these literal sections.
        ASSERT_EQ(record_.attachments[0].section, "2");
        ASSERT_EQ(record_.attachments[1].section, "3");
        ASSERT_EQ(record_.attachments[1].name, "setup.exe");
    }
    // Runs the attachment command and returns its answer: a JSON string when it worked, an object
    // with "error" when it was refused. An empty `id` stands for the fixture's message, since a
    // default argument cannot name a member such as `record_`.
    json attachment(const std::string& section, const std::string& action, const std::string& id = "") {
        return call("gmail_attachment", {{"accountId", "acct"},
                                         {"messageId", id.empty() ? record_.id : id},
                                         {"section", section},
                                         {"action", action}});
    }

    std::uint16_t port_ = 0;
    domain::AccountRecord account_;
    // A copy taken after the first pass. Tests alter copies of it to make listings, and later
    // passes do not update it.
    domain::MailRecord record_;
};

TEST_F(Downloads, PreviewOpenAndSaveOfAStoredMessage) {
    auto preview = attachment("2", "preview");
    ASSERT_TRUE(preview.is_string()) << preview;
    // A preview answers with the full path of the scratch file, whereas opening and saving answer
    // with the file name alone.
    const std::filesystem::path scratch = preview.get<std::string>();
    // The part has no name, so the name is the fallback for application/pdf.
    EXPECT_EQ(scratch.filename(), "anexo.pdf");
    // The layout is cache/attachments/<own folder>/anexo.pdf, hence the two steps up. The folder
    // of its own lets equal names coexist.
    EXPECT_EQ(scratch.parent_path().parent_path(), dir_.path() / "cache" / "attachments");
    EXPECT_EQ(scratch.parent_path().filename().string().size(), 36u); // a UUID of its own
    EXPECT_EQ(read_file(scratch), pdf_bytes);
    // Previewing only prepares the file; the host must not have been asked to open anything yet.
    EXPECT_TRUE(host_->opened.empty());

    EXPECT_EQ(attachment("2", "open"), "anexo.pdf");
    ASSERT_EQ(host_->opened.size(), 1u);
    EXPECT_EQ(read_file(host_->opened[0]), pdf_bytes);
    // Makes the host answer that it could not open the file. The fetch still succeeds, so the
    // error is about the file and not about the message.
    host_->open_answer = false;
    EXPECT_EQ(attachment("2", "open"), json({{"error", "file_failed"}}));

    // Saving the same attachment twice must not overwrite: the first takes "anexo.pdf", the second
    // gets a number before the extension.
    EXPECT_EQ(attachment("2", "save"), "anexo.pdf");
    EXPECT_EQ(attachment("2", "save"), "anexo (1).pdf");
    EXPECT_EQ(read_file(dir_.path() / "downloads" / "anexo (1).pdf"), pdf_bytes);
    // One reveal for each of the two saves; the preview and the two openings before them add none.
    EXPECT_EQ(host_->revealed.size(), 2u);

    // A blocked type is saved but neither opened nor previewed.
    EXPECT_EQ(attachment("3", "save"), "setup.exe");
    EXPECT_EQ(read_file(dir_.path() / "downloads" / "setup.exe"), exe_bytes);
    EXPECT_EQ(attachment("3", "open"), json({{"error", "attachment_blocked"}}));
    EXPECT_EQ(attachment("3", "preview"), json({{"error", "attachment_blocked"}}));

    // Action names are matched with their case, so "Save" is not "save", and it gets the same
    // answer as a section that the message does not have. An unknown message id is told apart from
    // both.
    EXPECT_EQ(attachment("2", "Save"), json({{"error", "attachment_missing"}}));
    EXPECT_EQ(attachment("9", "save"), json({{"error", "attachment_missing"}}));
    EXPECT_EQ(attachment("2", "save", "unknown"), json({{"error", "message_moved"}}));

    // The whole message, named after its subject.
    EXPECT_EQ(call("gmail_original", {{"accountId", "acct"}, {"messageId", record_.id}}), "Re_ a_b.eml");
    // In the name, ":" and "/" each became "_" and the space stayed: "Re: a/b" gives "Re_ a_b".
    // The header found in the file shows that the message was written with its headers and not
    // just its body.
    EXPECT_NE(read_file(dir_.path() / "downloads" / "Re_ a_b.eml").find("Message-ID: <a1@example.org>"),
              std::string::npos);
}

// A name that shows a listed type behind a character that draws nothing ("x.jar" and a zero-width
// space) is not offered to open: its record says so, opening and previewing are refused as the
// listed type is, and saving keeps the name as the sender wrote it.
TEST_F(Downloads, ANameThatHidesItsTypeIsNotOpened) {
    // `encoded` goes into the message and `name` is what must come out of it. The last case has
    // the same trailing character as the first but a type that may be opened, so it shows that the
    // hidden type decides and not the mere presence of the character.
    const struct {
        const char* encoded; // the RFC 2231 name, UTF-8 percent-encoded
        std::string name;
        bool openable;
    } cases[] = {
        {"x.jar%E2%80%8B", "x.jar\u200B", false},      {"x.lnk%E2%80%8B", "x.lnk\u200B", false},
        {"x.exe%E2%81%A0", "x.exe\u2060", false},      {"x.bat%C2%AD", "x.bat\u00AD", false},
        {"nota.pdf%E2%80%8B", "nota.pdf\u200B", true},
    };
    std::string message = "From: Bob <bob@example.org>\r\nTo: alice@example.org\r\nSubject: Arquivos\r\n"
                          "Message-ID: <hidden@example.org>\r\nDate: Tue, 8 Dec 2026 10:00:00 +0000\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                          "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\ncorpo\r\n";
    // Every part has the same declared type and the same bytes, so a different outcome between
    // cases can come only from the name. The closing boundary is added once, after the loop.
    for (const auto& c : cases)
        message += std::string("--b1\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment; filename*=UTF-8''") +
                   c.encoded + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                   net::encode_base64(exe_bytes) + "\r\n";
    append(port_, "INBOX", {message + "--b1--\r\n"});
    asio::io_context io;
    auto connected =
        testing::run(io, accounts::login::connect(core_, account_, sync::reading_limits(*core_).network));
    ASSERT_TRUE(connected) << connected.error();
    // SetUp's pass ran before this message was appended, so a second one is needed for the store
    // to know it.
    auto passed = testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account_));
    ASSERT_TRUE(passed) << passed.error();
    std::optional<domain::MailRecord> record;
    const auto recent = core_->storage.recent_mail("acct", 5).value();
    // Found by subject because the store also holds the fixture's own message, and nothing here
    // should depend on which is listed first.
    for (const auto& listed : recent)
        if (listed.subject == "Arquivos")
            record = core_->storage.mail_location("acct", listed.id).value()->record;
    ASSERT_TRUE(record);
    // The loop below pairs cases and attachments by index, which is valid only when no part was
    // dropped or added.
    ASSERT_EQ(record->attachments.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& listed = record->attachments[i];
        // An exact match, invisible character included: the record must keep it, or the checks
        // that follow would test an ordinary name.
        ASSERT_EQ(listed.name, c.name);
        // The flag shown to the interface and the answer of the command are checked separately, so
        // that one cannot drift from the other.
        EXPECT_EQ(wire::AttachmentView::from(listed).openable, c.openable) << c.encoded;
        const json blocked = json({{"error", "attachment_blocked"}});
        const json opened = attachment(listed.section, "open", record->id);
        if (c.openable) {
            EXPECT_EQ(opened, c.name) << c.encoded;
        } else {
            EXPECT_EQ(opened, blocked) << c.encoded;
            EXPECT_EQ(attachment(listed.section, "preview", record->id), blocked) << c.encoded;
        }
        // Saving is expected for all five cases, the refused ones too. The names all differ, so
        // none of them gets a number.
        EXPECT_EQ(attachment(listed.section, "save", record->id), c.name) << c.encoded;
    }
    EXPECT_EQ(host_->opened.size(), 1u); // the PDF alone
}

// A message that is one part of a type no reader shows reaches the attachment list from the server's
// body structure, with no name, and is saved as it came.
TEST_F(Downloads, APartOfAnUnknownTypeIsListedAndSaved) {
    // Holds accented letters as plain 8-bit bytes and ends in CRLF, so a conversion of character
    // set or of line endings on the way to disk would change the result.
    const std::string content = "um dois três\r\n";
    append(port_, "INBOX",
           {"From: Bob <bob@example.org>\r\nTo: alice@example.org\r\nSubject: Parte x-one\r\n"
            "Message-ID: <x1@example.org>\r\nDate: Tue, 8 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/x-one; charset=utf-8\r\n\r\n" +
            content});
    asio::io_context io;
    auto connected =
        testing::run(io, accounts::login::connect(core_, account_, sync::reading_limits(*core_).network));
    ASSERT_TRUE(connected) << connected.error();
    auto passed = testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account_));
    ASSERT_TRUE(passed) << passed.error();
    const auto recent = core_->storage.recent_mail("acct", 5).value();
    // Two messages are in the store by now, hence the search by subject.
    const auto row = std::find_if(recent.begin(), recent.end(),
                                  [](const domain::MailRecord& r) { return r.subject == "Parte x-one"; });
    ASSERT_NE(row, recent.end());
    // The assertions read the record that the store returns for this id, the same lookup that the
    // fixture uses, and not the row of the recent list.
    const auto stored = core_->storage.mail_location("acct", row->id).value();
    ASSERT_TRUE(stored);
    const domain::MailRecord* unknown = &stored->record;
    // The text is not shown as a body, which is why it has to turn up as an attachment instead of
    // being lost.
    EXPECT_EQ(unknown->body, "");
    ASSERT_EQ(unknown->attachments.size(), 1u);
    // IMAP numbers the only part of a message that is not multipart as 1.
    EXPECT_EQ(unknown->attachments[0].section, "1");
    EXPECT_EQ(unknown->attachments[0].name, "");
    EXPECT_EQ(unknown->attachments[0].mime, "text/x-one");
    EXPECT_FALSE(unknown->attachments[0].is_inline);
    // With neither a name nor a fallback fixed by this test, the file is looked up by whatever
    // name the command answers.
    const json saved = attachment("1", "save", unknown->id);
    ASSERT_TRUE(saved.is_string()) << saved;
    EXPECT_EQ(read_file(dir_.path() / "downloads" / saved.get<std::string>()), content);
}

// Two scratch entries are given ages on either side of a day, 48 hours and 1 hour, and then an
// ordinary preview is requested. The pruning has no call of its own here: it must happen as part
// of that preview.
TEST_F(Downloads, ScratchEntriesOlderThanADayArePruned) {
    const auto area = dir_.path() / "cache" / "attachments";
    std::filesystem::create_directories(area / "old");
    std::filesystem::create_directories(area / "recent");
    // The time is set on the entry's folder itself, after it was made, since creating it stamps it
    // with the present.
    std::filesystem::last_write_time(area / "old",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    std::filesystem::last_write_time(area / "recent",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(attachment("2", "preview").is_string());
    EXPECT_FALSE(std::filesystem::exists(area / "old"));
    EXPECT_TRUE(std::filesystem::exists(area / "recent"));
}

TEST_F(Downloads, LimitsAreCheckedOnTheStatedAndOnTheFetchedSize) {
    // A reference to the core's own limits, so the assignment below takes effect for the commands
    // that follow.
    auto& limits = sync::reading_limits(*core_);
    // Stated over the limit: refused before any traffic (the server is stopped meanwhile).
    limits.attachment_bytes = record_.attachments[0].size - 1;
    stop_dovecot("dovecot");
    EXPECT_EQ(attachment("2", "save"), json({{"error", "attachment_too_large"}}));
    // The program is smaller than the PDF, so it fits a limit set one below the PDF's stated size.
    // It gets past the size check and fails on the connection, which proves that the first refusal
    // came before one was tried.
    auto tried = attachment("3", "save"); // this one did try, and found no server
    ASSERT_TRUE(tried.contains("error"));
    EXPECT_NE(tried.at("error"), "attachment_too_large");
}

// Walks one listed message through the states a listing can be in: valid, too large once fetched,
// with a bad section, from another UIDVALIDITY, and gone. Each `remember` for "folder:INBOX"
// replaces the one before, so the steps depend on their order.
TEST_F(Downloads, ListedMessagesAndTheirLimitsAndMoves) {
    // A message known only from a listing, stated small but fetched larger than the limit.
    auto listed = record_;
    // This id is not in the store, so only the listing can resolve it. The UID is still the one
    // copied from `record_`, so a fetch reaches the real message on the server.
    listed.id = "listed-1";
    // Far below the actual 35 bytes, so that the stated size passes any limit used here and only
    // the check on the fetched bytes can refuse.
    listed.attachments[0].size = 10;
    // The INBOX scope's identity is the folder's UIDVALIDITY in decimal. The listing must carry
    // the same number to count as current.
    const auto validity = core_->storage.mail_scope_state("acct", "INBOX").value()->identity;
    sync::listing::remember("acct", "folder:INBOX",
                            {"INBOX", {listed}, static_cast<std::uint32_t>(std::stoul(validity))});
    EXPECT_EQ(attachment("2", "save", "listed-1"), "anexo.pdf");
    // The limit is now 34: the stated 10 passes and the 35 fetched bytes do not.
    sync::reading_limits(*core_).attachment_bytes = pdf_bytes.size() - 1;
    EXPECT_EQ(attachment("2", "save", "listed-1"), json({{"error", "attachment_too_large"}}));
    // Back to a large limit, so that the refusals below cannot be about size.
    sync::reading_limits(*core_).attachment_bytes = 52'428'800;

    // A section that is not part numbers is refused without a FETCH (nor a connection).
    listed.attachments[0].section = "2.x";
    // This listing also has the wrong UIDVALIDITY, 1, yet the answer is about the attachment: the
    // section is judged before the folder is.
    sync::listing::remember("acct", "folder:INBOX", {"INBOX", {listed}, 1});
    EXPECT_EQ(attachment("2.x", "save", "listed-1"), json({{"error", "attachment_missing"}}));

    // A listing taken under another UIDVALIDITY: the message moved.
    listed.attachments[0].section = "2";
    // The section is valid again, which leaves the UIDVALIDITY as the only thing wrong. UIDs mean
    // nothing across a change of it, so fetching by the old UID could give another message's
    // content.
    sync::listing::remember("acct", "folder:INBOX", {"INBOX", {listed}, 1});
    EXPECT_EQ(attachment("2", "save", "listed-1"), json({{"error", "message_moved"}}));
    // The whole message follows the same rule as its attachments.
    EXPECT_EQ(call("gmail_original", {{"accountId", "acct"}, {"messageId", "listed-1"}}),
              json({{"error", "message_moved"}}));

    // Replaced by a listing without it: gone.
    sync::listing::remember("acct", "folder:INBOX", {"INBOX", {}, 1});
    // The same answer as for a stale listing: the caller cannot tell, and need not, why the
    // message is no longer found.
    EXPECT_EQ(attachment("2", "save", "listed-1"), json({{"error", "message_moved"}}));
}

// The engine started again on the store a first pass filled, before any pass or listing of its
// own: the stored message is fetched from where the store says it is.
TEST_F(Downloads, AStoredMessageIsFetchedRightAfterARestart) {
    // Lets go of the old core first, so that store.db is not held by it when it is opened again
    // below. From here until the assignment, `host_` must not be used, as its host belonged to
    // that core.
    core_.reset();
    // The remembered listings are reached without a core, so dropping the core does not clear
    // them. Left in place, they could answer for the store and hide a failure.
    sync::listing::forget("acct", "");
    auto host = std::make_unique<testing::RecordingHost>();
    // The pointer is taken before `std::move` gives the host to the core, which owns it from then
    // on.
    host_ = host.get();
    core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                         storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
                                         dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
    // Credentials and limits are set on the core and do not come back with the store, so the new
    // core needs both again before its first connection.
    core_->credentials = credentials_;
    sync::reading_limits(*core_).network.ca_file = (dir_.path() / "certs" / "ca.pem").string();

    // No pass and no connection precede this call: the download has to find folder and UID in the
    // store and log in by itself.
    auto preview = attachment("2", "preview");
    ASSERT_TRUE(preview.is_string()) << preview;
    EXPECT_EQ(read_file(preview.get<std::string>()), pdf_bytes);
    EXPECT_EQ(attachment("2", "save"), "anexo.pdf");
    EXPECT_EQ(call("gmail_original", {{"accountId", "acct"}, {"messageId", record_.id}}), "Re_ a_b.eml");
}

// One row stands for every copy of a Message-ID, under the latest UID. With that copy expunged while
// the program was closed, the first download after it starts again (before any pass reconciles the
// row) is read from the copy still in INBOX; only with no copy left did the message move.
TEST_F(Downloads, ACopyStillInTheFolderIsFetchedWhenTheStoredUidIsGone) {
    // The same Message-ID as the message from SetUp, so INBOX now holds two copies, with UIDs 1
    // and 2.
    append(port_, "INBOX", {with_attachments("a1@example.org", "Re: a/b")});
    asio::io_context io;
    auto connected =
        testing::run(io, accounts::login::connect(core_, account_, sync::reading_limits(*core_).network));
    ASSERT_TRUE(connected) << connected.error();
    ASSERT_TRUE(testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account_)));
    // Looked up by the id from the first pass: the second copy updated that row and did not add
    // one.
    const auto stored = core_->storage.mail_location("acct", record_.id).value();
    ASSERT_TRUE(stored);
    // A precondition of the test. If the row still pointed at UID 1, expunging UID 2 would prove
    // nothing.
    ASSERT_EQ(stored->record.remote_uid, 2u);
    // Acts as another mail program, on a session apart from the core's, so the store does not
    // learn of the removal. A failed ASSERT leaves only this lambda, not the test.
    auto expunge = [&](std::uint32_t uid) {
        auto s = session(port_);
        ASSERT_TRUE(testing::run(io_, imap::select("select", s, "INBOX")));
        std::vector<std::uint32_t> uids = {uid};
        const std::vector<std::string> deleted = {"\\Deleted"};
        // UID STORE, so the number is a UID and not a position. The plain EXPUNGE after it removes
        // whatever is marked \Deleted, which here is just this one message.
        imap::Command store("UID STORE");
        store.set(uids).atom("+FLAGS.SILENT").flags(deleted);
        ASSERT_TRUE(testing::run(io_, imap::command("store", s, std::move(store))));
        ASSERT_TRUE(testing::run(io_, imap::command("expunge", s, imap::Command("EXPUNGE"))));
    };
    // The row keeps saying UID 2 from now on, since no pass runs after this.
    expunge(2);

    // The engine starts again on the same store, with no listing in memory.
    core_.reset();
    sync::listing::forget("acct", "");
    auto host = std::make_unique<testing::RecordingHost>();
    host_ = host.get();
    core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                         storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
                                         dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
    core_->credentials = credentials_;
    sync::reading_limits(*core_).network.ca_file = (dir_.path() / "certs" / "ca.pem").string();

    // UID 2 is gone, so success means that the remaining copy, UID 1, was found and read.
    auto preview = attachment("2", "preview");
    ASSERT_TRUE(preview.is_string()) << preview;
    EXPECT_EQ(read_file(preview.get<std::string>()), pdf_bytes);
    EXPECT_EQ(attachment("2", "save"), "anexo.pdf");
    EXPECT_EQ(call("gmail_original", {{"accountId", "acct"}, {"messageId", record_.id}}), "Re_ a_b.eml");

    // No copy left: now it moved.
    expunge(1);
    // The row is still in the store, but no message in the folder matches it any more.
    EXPECT_EQ(attachment("2", "preview"), json({{"error", "message_moved"}}));
    EXPECT_EQ(call("gmail_original", {{"accountId", "acct"}, {"messageId", record_.id}}),
              json({{"error", "message_moved"}}));
}

// Messages of the offline index live under "INDEX:" scopes with the FOLDER identity form; their
// attachments are saved like any other.
// An attachment several download slices long, stopped after its first slice was written: no file,
// whole or partial, under its name or any other in the downloads folder; then saved whole.
TEST_F(Downloads, ADownloadCutOffMidwayLeavesNoFile) {
    // 6 MiB, chosen above the 4 MiB limit set further down, so that the download crosses the limit
    // partway.
    std::string data(6u << 20, '\0');
    // Filler computed from the index, the same on every run: index 0 gives 0, index 1 gives
    // 2654435761 >> 13 = 324027, whose low byte is 187.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string encoded = net::encode_base64(data), lines;
    // MIME allows at most 76 characters on a base64 line. The 8388608 encoded characters make
    // 110377 lines, the last with 32; `substr` shortens it by itself. Each line ends in CRLF, so
    // the closing boundary starts on a line of its own.
    for (std::size_t at = 0; at < encoded.size(); at += 76)
        lines += encoded.substr(at, 76) + "\r\n";
    append(port_, "INBOX",
           {"From: bob@example.org\r\nTo: alice@example.org\r\nSubject: grande\r\nMessage-ID: <big@x>\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
            "Content-Type: text/plain\r\n\r\nsegue\r\n--b\r\nContent-Type: application/pdf\r\n"
            "Content-Disposition: attachment; filename=\"grande.pdf\"\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\n" +
            lines + "--b--\r\n"});
    asio::io_context io;
    auto connected =
        testing::run(io, accounts::login::connect(core_, account_, sync::reading_limits(*core_).network));
    ASSERT_TRUE(connected) << connected.error();
    ASSERT_TRUE(testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account_)));
    auto big = core_->storage.recent_mail("acct", 1).value().at(0);
    // The fixture's message has two attachments, so a count of one also confirms that the newest
    // row is the big message.
    ASSERT_EQ(big.attachments.size(), 1u);

    // Known from a listing that states it small: the stated size passes the limit, the bytes pass
    // it only after the first slice is on disk.
    sync::reading_limits(*core_).attachment_bytes = 4u << 20;
    big.id = "listed-big";
    big.attachments[0].size = 10;
    // The listing carries the folder's current UIDVALIDITY; with another one the answer would be
    // "message_moved" and no byte would be fetched.
    const auto validity = core_->storage.mail_scope_state("acct", "INBOX").value()->identity;
    sync::listing::remember("acct", "folder:INBOX",
                            {"INBOX", {big}, static_cast<std::uint32_t>(std::stoul(validity))});
    EXPECT_EQ(attachment("2", "save", big.id), json({{"error", "attachment_too_large"}}));
    const auto downloads = dir_.path() / "downloads";
    // Asserted first because `is_empty` throws on a folder that does not exist.
    ASSERT_TRUE(std::filesystem::exists(downloads));
    EXPECT_TRUE(std::filesystem::is_empty(downloads));

    // With a limit above 6 MiB the same listing, still remembered and still stating 10 bytes, is
    // enough to save the file whole.
    sync::reading_limits(*core_).attachment_bytes = 52'428'800;
    EXPECT_EQ(attachment("2", "save", big.id), "grande.pdf");
    // Compares all 6 MiB, so a slice lost, repeated or decoded across a wrong boundary would show.
    EXPECT_EQ(read_file(downloads / "grande.pdf"), data);
    EXPECT_EQ(attachment("2", "save", big.id), "grande (1).pdf");
    // Counts every entry and not just the expected names, so a leftover from the refused attempt
    // or a working file would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 2);
}

// Exercises directly the file type that the downloads' promises rest on: a file being written is
// not visible in its folder, vanishes if dropped, and appears under a free name only when kept.
TEST(NewFile, IsSeenOnlyOnceKeptAndNeverReplacesAFile) {
    testing::TempDir dir;
    // Neither "a" nor "b" exists yet; `create` has to make the whole path.
    const auto folder = dir.path() / "a" / "b";
    {
        // The inner scope matters: the object is destroyed at its end without `keep`, which is how
        // an interrupted download ends.
        auto dropped = host::local_files::NewFile::create(folder);
        ASSERT_TRUE(dropped);
        ASSERT_TRUE(dropped->write("metade"));
        EXPECT_TRUE(std::filesystem::is_empty(folder)); // nothing to see while it is written
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder)); // dropped: nothing stays
    // The same name is asked for three times and must come out free each time, counting up from
    // (1) and leaving the earlier files alone.
    for (const char* expected : {"nota.txt", "nota (1).txt", "nota (2).txt"}) {
        auto file = host::local_files::NewFile::create(folder);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("inteiro"));
        // `keep` returns the path really used, which callers need because it can differ from the
        // name they asked for.
        auto kept = file->keep("nota.txt");
        ASSERT_TRUE(kept) << kept.error().text;
        EXPECT_EQ(*kept, folder / expected);
        EXPECT_EQ(read_file(*kept), "inteiro");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
}

TEST_F(Downloads, OfflineIndexedMessagesCanBeDownloaded) {
    append(port_, "Sent", {with_attachments("s1@example.org", "enviado")});
    // The index is filled by hand from a session of the test, with no pass, so that the message is
    // known only under its "INDEX:sent" scope.
    auto s = session(port_);
    auto sent = testing::run(io_, sync::mailbox::examine(s, "Sent"));
    ASSERT_TRUE(sent);
    std::vector<std::uint32_t> first = {1};
    auto records = testing::run(
        io_, sync::mailbox::fetch_headers(s, first, sent->uid_validity, "alice@example.org", false));
    ASSERT_TRUE(records && records->size() == 1);
    // The identity form with a folder in it, "<UIDVALIDITY>:Sent". The scope is called "sent" but
    // the server's folder name is read from here.
    const std::string identity = std::to_string(sent->uid_validity) + ":Sent";
    // The scope is begun before its batch is applied, and both calls get the same identity.
    ASSERT_TRUE(core_->storage.begin_mail_scope("acct", "INDEX:sent", identity, "1"));
    ASSERT_TRUE(core_->storage.apply_index_batch("acct", "INDEX:sent", identity, *records));
    EXPECT_EQ(attachment("2", "save", records->front().id), "anexo.pdf");

    // Only the first colon separates: "7:Arquivo:2026" is UIDVALIDITY 7 and the folder
    // "Arquivo:2026".
    EXPECT_EQ(download::folder("INDEX:archive", "7:Arquivo:2026"),
              (download::ServerFolder{"Arquivo:2026", 7}));
}

// Tests the two steps under the commands on their own: opening the folder a location names, then
// fetching one part by UID.
TEST_F(Downloads, PartFetchAndOpenFolder) {
    asio::io_context io;
    const auto inbox = core_->storage.mail_scope_state("acct", "INBOX").value()->identity;
    auto opened = testing::run(io, download::open_folder(core_, account_, "INBOX", inbox));
    ASSERT_TRUE(opened) << opened.error();
    auto part = testing::run(io, sync::mailbox::fetch_part(*opened, record_.remote_uid, "2"));
    ASSERT_TRUE(part) << part.error();
    // `fetch_part` returns the part in its transfer encoding, so decoding is left to the caller.
    EXPECT_EQ(*message::attachments::decode("base64", *part), pdf_bytes);
    EXPECT_EQ(testing::run(io, sync::mailbox::fetch_part(*opened, record_.remote_uid, "2.x")),
              std::unexpected(std::string("attachment_missing")));
    // HEADER is a section that IMAP itself understands, but it is not made of part numbers and is
    // refused like "2.x".
    EXPECT_EQ(testing::run(io, sync::mailbox::fetch_part(*opened, record_.remote_uid, "HEADER")),
              std::unexpected(std::string("attachment_missing")));
    // A well-formed section with a UID that the folder does not have is a different failure: the
    // message is missing and not the attachment. The session still answers after the two refusals
    // before it.
    EXPECT_EQ(testing::run(io, sync::mailbox::fetch_part(*opened, 999, "2")),
              std::unexpected(std::string("message_moved")));
    // A UIDVALIDITY other than the folder's: logged out, and the message moved.
    EXPECT_EQ(testing::run(io, download::open_folder(core_, account_, "INBOX", "1")).error(),
              "message_moved");
    // The identity is the right one here, so it is the scope kind that is refused: a search names
    // no folder to open.
    EXPECT_EQ(testing::run(io, download::open_folder(core_, account_, "SEARCH", inbox)).error(),
              "message_moved");
}

TEST(DownloadFolder, LocationsAndNames) {
    using download::ServerFolder;
    // For "INBOX" the whole value is the UIDVALIDITY; for the kinds with a folder it is the number
    // up to the first colon, and the rest is the name, which may be empty.
    EXPECT_EQ(download::folder("INBOX", "42"), (ServerFolder{"INBOX", 42}));
    EXPECT_EQ(download::folder("INBOX", "+42"), (ServerFolder{"INBOX", 42}));
    EXPECT_EQ(download::folder("FOLDER", "7:"), (ServerFolder{"", 7}));
    // 4294967295 is the largest 32-bit value and is accepted; one more, in the list below, is
    // refused instead of wrapping to 0.
    EXPECT_EQ(download::folder("CONTEXT", "4294967295:a:b"), (ServerFolder{"a:b", 4294967295u}));
    // What must not be read as a location: no number, a sign or space before it, overflow,
    // letters, a folder kind without its colon, a kind with no folder, and a kind in the wrong
    // case.
    for (auto [kind, value] : std::vector<std::pair<std::string, std::string>>{{"INBOX", ""},
                                                                               {"INBOX", "-1"},
                                                                               {"INBOX", " 1"},
                                                                               {"INBOX", "4294967296"},
                                                                               {"FOLDER", "x:INBOX"},
                                                                               {"FOLDER", "12"},
                                                                               {"SEARCH", "1:INBOX"},
                                                                               {"inbox", "1"}})
        EXPECT_EQ(download::folder(kind, value), std::unexpected(std::string("message_moved")))
            << kind << value;
    EXPECT_EQ(download::fallback_name("application/pdf"), "anexo.pdf");
    EXPECT_EQ(download::fallback_name("image/jpeg"), "anexo.jpg");
    // A type without an extension of its own gets the bare name. The comparison respects case, so
    // "Application/PDF" falls here too.
    EXPECT_EQ(download::fallback_name("application/zip"), "anexo");
    EXPECT_EQ(download::fallback_name("Application/PDF"), "anexo");
}

} // namespace
} // namespace corvella::outbox::download_dovecot_test
