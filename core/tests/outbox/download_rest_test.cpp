// Downloads of a Gmail REST account against the scripted HTTPS server's mailbox model: attachments
// and whole messages read through the REST interface, for a message known only from a listing.
#include "gmail/conversion.h"
#include "gmail/fake.h"
#include "support/command_bus.h"
#include "support/reading_fixture.h"
#include "sync/listing.h"

#include <fstream>
#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::outbox::rest_download {
namespace {

using nlohmann::json;

// Sixteen bytes, so the limit of `pdf.size() - 1` used below is 15.
const std::string pdf = "%PDF nota fiscal";
// The message in its raw form has only two headers and no attachment, unlike the structured
// payload built below, so a saved copy equal to it must come from the raw form and not be put
// together from the parts.
const std::string raw = "From: bo@example.net\r\nSubject: Nota de dezembro\r\n\r\ncorpo\r\n";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture for accounts read through the REST interface. It scripts a mailbox of one message,
// fetches and converts that message with the real client code, and remembers the result as a
// listing. The store is never given the message, so the commands can find it only through that
// listing.
class RestDownloads : public gmail::testing::GmailFake {
protected:
    // Assertions here are EXPECT because an ASSERT returns from the function, which a constructor
    // does not allow.
    RestDownloads() {
        auto host = std::make_unique<testing::RecordingHost>();
        host_ = host.get();
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
        // Credentials, network settings and quota are those of the fake server's fixture, so the
        // core talks to the same peer as `client()` does.
        core_->credentials = store_;
        sync::reading_limits(*core_).network = network_;
        sync::reading_limits(*core_).rest_quota = quota_;
        account_ = account();

        json message =
            gmail::testing::message("a1", "b1", {"Label_9"}, 1'700'000'000'000, "Nota de dezembro");
        // Replaces the helper's payload with a multipart one. The right-hand side, including the
        // headers copied from the old payload, is built before the assignment. The PDF part has
        // only an attachment id and no data, so its bytes take a request of their own.
        message["payload"] = {
            {"partId", ""},
            {"mimeType", "multipart/mixed"},
            {"headers", message["payload"]["headers"]},
            {"body", {{"size", 0}}},
            {"parts",
             {{{"partId", "0"},
               {"mimeType", "text/plain"},
               {"headers", json::array()},
               {"body", {{"size", 5}, {"data", gmail::mime::encode_url("corpo")}}}},
              {{"partId", "1"},
               {"mimeType", "application/pdf"},
               {"filename", "nota.pdf"},
               {"headers",
                {{{"name", "Content-Disposition"}, {"value", "attachment; filename=\"nota.pdf\""}}}},
               {"body", {{"size", pdf.size()}, {"attachmentId", "H1"}}}}}}};
        message["raw"] = gmail::mime::encode_url(raw);
        // "H1" links the two halves: the part refers to it and the "attachments" table gives its
        // bytes.
        peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "100"}}},
                       {"historyId", "100"},
                       {"messages", {message}},
                       {"attachments", {{"H1", gmail::mime::encode_url(pdf)}}}});
        auto fetched = run(client().message("a1"));
        EXPECT_TRUE(fetched);
        auto record = run(gmail::mime::to_sync_message(client(), *fetched, gmail::testing::me));
        EXPECT_TRUE(record) << record.error();
        record_ = *record;
        EXPECT_EQ(record_.attachments.size(), 1u);
        // The listing is remembered under the account's own id; the commands below look the
        // message up with that id.
        sync::listing::remember(account_.id, "archive", {"Gmail API", {record_}, 1});
    }
    json call(std::string name, json args) {
        return corvella::testing::answer_json(
            corvella::testing::dispatch(core_, std::move(name), std::move(args)));
    }
    json attachment(const std::string& action) {
        // The section comes from the converted record, so the test does not fix how REST parts are
        // numbered.
        return call("gmail_attachment", {{"accountId", account_.id},
                                         {"messageId", record_.id},
                                         {"section", record_.attachments.at(0).section},
                                         {"action", action}});
    }

    // Owned by the core; valid only as long as `core_` is.
    testing::RecordingHost* host_ = nullptr;
    domain::AccountRecord account_;
    domain::MailRecord record_;
};

// Covers save, preview and the whole message first, then the limit on both sides of the fetch. The
// limit is lowered only after the successful downloads.
TEST_F(RestDownloads, AttachmentsAndWholeMessagesOfAListedMessage) {
    EXPECT_EQ(attachment("save"), "nota.pdf");
    EXPECT_EQ(read_file(dir_.path() / "downloads" / "nota.pdf"), pdf);
    auto preview = attachment("preview");
    ASSERT_TRUE(preview.is_string()) << preview;
    EXPECT_EQ(read_file(preview.get<std::string>()), pdf);
    EXPECT_EQ(call("gmail_original", {{"accountId", account_.id}, {"messageId", record_.id}}),
              "Nota de dezembro.eml");
    EXPECT_EQ(read_file(dir_.path() / "downloads" / "Nota de dezembro.eml"), raw);

    // A stated size over the limit: refused without a request.
    sync::reading_limits(*core_).attachment_bytes = pdf.size() - 1;
    auto listed = record_;
    sync::listing::remember(account_.id, "archive", {"Gmail API", {listed}, 1});
    // Forgets the requests made so far, so that the empty list checked next speaks of the refused
    // save alone.
    peer_.clear_requests();
    EXPECT_EQ(attachment("save"), json({{"error", "attachment_too_large"}}));
    EXPECT_TRUE(gmail_requests().empty());
    // Stated small, fetched larger: refused after the fetch.
    listed.attachments[0].size = 1;
    // The stated 1 is within the limit of 15 and the 16 fetched bytes are not. The request list,
    // empty until now, shows that the fetch did take place.
    sync::listing::remember(account_.id, "archive", {"Gmail API", {listed}, 1});
    EXPECT_EQ(attachment("save"), json({{"error", "attachment_too_large"}}));
    EXPECT_FALSE(gmail_requests().empty());
}

} // namespace
} // namespace corvella::outbox::rest_download
