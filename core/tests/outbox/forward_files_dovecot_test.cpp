// Forwarded files against a private Dovecot on loopback: which attachments are taken, skipped or
// dropped, and the bytes staged for the new message.
#include "net/transport.h"
#include "outbox/delivery.h"
#include "support/reading_fixture.h"
#include "sync/listing.h"
#include "sync/pass.h"

#include <fstream>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace corvella::outbox {
namespace {

using nlohmann::json;

// The escape \x89 ends at P, which is not a hex digit; a letter from a to f in that place would be
// read as part of the escape.
const std::string png = "\x89PNG small image";
const std::string contract = "%PDF contrato";
const std::string program = "MZ programa";
const std::string second = "%PDF segundo";

// Builds one body part under the boundary b. The headers passed in must end with CRLF, because the
// encoding header is appended straight after them and the blank line that opens the body follows
// it.
std::string part(const std::string& headers, const std::string& bytes) {
    return "--b\r\n" + headers + "Content-Transfer-Encoding: base64\r\n\r\n" + net::encode_base64(bytes) +
           "\r\n";
}

std::string forwarded_message() {
    return "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: anexos\r\nMessage-ID: "
           "<f1@example.org>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nveja\r\n" +
           part("Content-Type: image/png\r\nContent-Disposition: inline; filename=\"logo.png\"\r\n"
                "Content-ID: <logo@x>\r\n",
                png) +
           part("Content-Type: application/pdf\r\nContent-Disposition: attachment; "
                "filename=\"contrato.pdf\"\r\n",
                contract) +
           part("Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                "filename=\"setup.exe\"\r\n",
                program) +
           part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"b.pdf\"\r\n",
                second) +
           "--b--\r\n";
}

std::vector<std::string> names(const json& staged) {
    std::vector<std::string> out;
    for (const auto& a : staged)
        out.push_back(a.at("name"));
    return out;
}

// (file name, decoded bytes) of every part of a message that names a file, read back with GMime.
std::vector<std::pair<std::string, std::string>> files_of(const std::string& raw) {
    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::vector<std::pair<std::string, std::string>> out;
    // A message GMime cannot parse gives an empty list, so the caller's comparison fails instead
    // of the walk running on null.
    if (message)
        g_mime_message_foreach(
            message,
            [](GMimeObject*, GMimeObject* object, gpointer data) {
                // Multipart containers are not GMimePart objects and the plain text part names no
                // file, so both are passed over.
                if (!GMIME_IS_PART(object) || !g_mime_part_get_filename(GMIME_PART(object)))
                    return;
                GMimeStream* bytes = g_mime_stream_mem_new();
                // Writing the content wrapper to a stream undoes the transfer encoding, so the
                // tests compare the original bytes and not their base64 text.
                g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(object)), bytes);
                GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(bytes));
                // The callback captures nothing, as a C function pointer requires, so the result
                // vector arrives through data. The bytes are copied into a string here because the
                // array belongs to the stream released just below.
                static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                    g_mime_part_get_filename(GMIME_PART(object)),
                    std::string(reinterpret_cast<const char*>(array->data), array->len));
                g_object_unref(bytes);
            },
            &out);
    if (message)
        g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    return out;
}

// Every test starts with one account on a running Dovecot whose INBOX holds the message above,
// already synced into the store.
class ForwardFiles : public testing::ReadingFixture {
protected:
    void SetUp() override {
        ReadingFixture::SetUp();
        port_ = start_dovecot("dovecot");
        account_ = add_account("acct", port_);
        append(port_, "INBOX", {forwarded_message()});
        // The message has to be on the server before the sync below, which is what puts its record
        // and attachment list into the store.
        asio::io_context io;
        auto connected =
            testing::run(io, accounts::login::connect(core_, account_, sync::reading_limits(*core_).network));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // record that was never loaded.
        ASSERT_TRUE(connected) << connected.error();
        ASSERT_TRUE(testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account_)));
        record_ = core_->storage.recent_mail("acct", 1).value().at(0);
        // The text part is not counted as an attachment, so index 0 is section 2 and index 3 is
        // section 5. Checking the size first also keeps the index below in range.
        ASSERT_EQ(record_.attachments.size(), 4u);
        ASSERT_TRUE(record_.attachments[0].is_inline);
    }
    // Null sections mean that no choice was made, while an array names the wanted parts; an empty
    // array is a choice of nothing. A braced {"4"} arrives as a one-element JSON array.
    json forward(const std::string& id, json sections = nullptr) {
        return call("mail_forward_files", {{"accountId", "acct"}, {"messageId", id}, {"sections", sections}});
    }

    std::uint16_t port_ = 0;
    domain::AccountRecord account_;
    // The synced record; the budget test copies it to change sizes without touching the stored
    // one.
    domain::MailRecord record_;
};

TEST_F(ForwardFiles, TakesEveryAttachmentButInlineAndRiskyOnes) {
    auto answer = forward(record_.id);
    ASSERT_TRUE(answer.contains("attachments")) << answer;
    EXPECT_EQ(names(answer.at("attachments")), (std::vector<std::string>{"contrato.pdf", "b.pdf"}));
    EXPECT_EQ(answer.at("skipped"), json({"setup.exe"})); // the inline image is in neither list
    EXPECT_EQ(answer.at("attachments")[0].at("size"), contract.size());
    EXPECT_EQ(answer.at("attachments")[0].at("mime"), "application/pdf");

    // Asked for by section: still skipped, and with nothing taken no connection is made.
    stop_dovecot("dovecot");
    // Section 4 exists and is not inline, so it is reported as skipped and not as missing.
    EXPECT_EQ(forward(record_.id, {"4"}), json({{"attachments", json::array()}, {"skipped", {"setup.exe"}}}));
    EXPECT_EQ(forward(record_.id, json::array()),
              json({{"attachments", json::array()}, {"skipped", json::array()}}));
    // Section 9 is past the last part of the message, which has five.
    EXPECT_EQ(forward(record_.id, {"9"}), json({{"error", "attachment_missing"}}));
    EXPECT_EQ(forward(record_.id, {"2"}), json({{"error", "attachment_missing"}})); // only an inline part
    EXPECT_EQ(forward("unknown"), json({{"error", "message_moved"}}));
    // The sections key is left out altogether here; the unknown account is what gets refused,
    // although the message id is a real one.
    EXPECT_EQ(call("mail_forward_files", {{"accountId", "nobody"}, {"messageId", record_.id}}),
              json({{"error", "not_connected"}}));
    // A fetch that fails stages nothing.
    EXPECT_TRUE(forward(record_.id, {"3"}).contains("error"));
}

TEST_F(ForwardFiles, TheBudgetFollowsTheMessageOrder) {
    // The UID validity is stored as text in the scope's identity; the remembered listing must
    // carry the same number as the real mailbox.
    const auto validity = static_cast<std::uint32_t>(
        std::stoul(core_->storage.mail_scope_state("acct", "INBOX").value()->identity));
    // Only the id and the declared sizes differ from the synced record, so large files can be
    // simulated while the server still holds a few bytes for each.
    auto listed = record_;
    listed.id = "listed";
    // Index 1 is contrato.pdf in section 3 and index 3 is b.pdf in section 5.
    listed.attachments[1].size = 10u * 1024 * 1024;
    listed.attachments[3].size = 9u * 1024 * 1024;
    // The braces copy the record, so later edits to it have no effect until it is remembered
    // again.
    sync::listing::remember("acct", "folder:INBOX", {"INBOX", {listed}, validity});
    // 10 MiB then 9 MiB: the first fits, the second would pass 18 MiB.
    auto answer = forward("listed", {"3", "5"});
    EXPECT_EQ(names(answer.at("attachments")), std::vector<std::string>{"contrato.pdf"});
    EXPECT_EQ(answer.at("skipped"), json({"b.pdf"}));

    // 9 MiB then 10 MiB: the 9 MiB file is staged and the 10 MiB one skipped.
    listed.attachments[1].size = 9u * 1024 * 1024;
    listed.attachments[3].size = 10u * 1024 * 1024;
    sync::listing::remember("acct", "folder:INBOX", {"INBOX", {listed}, validity});
    // The sections are asked for in reverse, yet contrato.pdf is weighed first because it comes
    // first in the message: 9 MiB fits, and 10 more would make 19. Going by the request order
    // would have staged b.pdf instead.
    answer = forward("listed", {"5", "3"});
    EXPECT_EQ(names(answer.at("attachments")), std::vector<std::string>{"contrato.pdf"});
    EXPECT_EQ(answer.at("skipped"), json({"b.pdf"}));
    // Without sections the risky one is named too; the budget counts only what is taken.
    listed.attachments[1].size = 11u * 1024 * 1024;
    listed.attachments[3].size = 8u * 1024 * 1024;
    sync::listing::remember("acct", "folder:INBOX", {"INBOX", {listed}, validity});
    // contrato.pdf takes 11 of the 18 MiB and b.pdf would bring the sum to 19, so it is skipped.
    // The skipped names also come in message order, setup.exe before b.pdf.
    answer = forward("listed");
    EXPECT_EQ(names(answer.at("attachments")), (std::vector<std::string>{"contrato.pdf"}));
    EXPECT_EQ(answer.at("skipped"), json({"setup.exe", "b.pdf"}));
}

// The staged files leave through the outbox like any attachment: aiosmtpd receives them whole.
TEST_F(ForwardFiles, StagedFilesAreSentThroughTheOutbox) {
    std::filesystem::create_directories(dir_.path() / "smtp" / "certs");
    // The SMTP peer gets its own copy of the fixture's certificates, and they must be in place
    // before the script starts it.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "certs"))
        std::filesystem::copy_file(entry.path(), dir_.path() / "smtp" / "certs" / entry.path().filename());
    std::istringstream ports(testing::run_peer_script("smtp.sh", {"start", (dir_.path() / "smtp").string()}));
    std::uint16_t starttls = 0, tls = 0;
    // The script prints two ports, STARTTLS first; the account is set up with the second, for TLS
    // from the first byte.
    ports >> starttls >> tls;
    core_->storage.save_mail_server("acct", {"127.0.0.1", port_, "127.0.0.1", tls, "tls", "alice"}).value();
    DeliveryLimits limits;
    limits.network = sync::reading_limits(*core_).network;
    set_delivery_limits(*core_, limits);

    auto staged = forward(record_.id);
    ASSERT_EQ(staged.at("attachments").size(), 2u) << staged;
    // With a delay of zero the message is not held, so it can reach the peer while the test waits.
    ASSERT_EQ(call("mail_set_send_delay", {{"seconds", 0}}), 0);
    const std::string op = "0f8e7d6c-5b4a-4321-8765-0123456789ab";
    json request = {{"operationId", op},
                    {"accountId", "acct"},
                    {"to", {"ana@example.org"}},
                    {"cc", json::array()},
                    {"bcc", json::array()},
                    {"subject", "Fwd: anexos"},
                    {"body", "seguem"},
                    {"attachments", {staged["attachments"][0]["id"], staged["attachments"][1]["id"]}}};
    ASSERT_FALSE(call("gmail_send_new", {{"request", request}}).contains("error"));
    const auto captured = dir_.path() / "smtp" / "messages" / "1.eml";
    // The envelope is written after the message.
    for (int i = 0; i < 1500 && !std::filesystem::exists(dir_.path() / "smtp" / "messages" / "1.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(captured, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(files_of(raw), (std::vector<std::pair<std::string, std::string>>{{"contrato.pdf", contract},
                                                                               {"b.pdf", second}}));
    testing::run_peer_script("smtp.sh", {"stop", (dir_.path() / "smtp").string()});
}

} // namespace
} // namespace corvella::outbox
