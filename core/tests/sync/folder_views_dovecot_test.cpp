// Folder views against private Dovecots on loopback: listings straight from the server, message
// views of messages that are not stored, and the listing table that keeps them reachable.
#include "imap/folders.h"
#include "support/reading_fixture.h"
#include "sync/listing.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using nlohmann::json;
using testing::plain_message;

// A designed message (styles, a table of offers with images): shown as a rich card.
std::string html_message(const std::string& id, const std::string& subject) {
    std::string html =
        "<html><head><style>td{padding:8px}</style></head><body><h1>" + subject + "</h1><table>";
    for (int row = 0; row < 12; ++row)
        html += "<tr><td><img src=\"https://img.example.org/p" + std::to_string(row) +
                ".png\" width=\"80\"></td><td><a href=\"https://shop.example.org/i" + std::to_string(row) +
                "\">Oferta " + std::to_string(row) + "</a></td></tr>";
    html += "</table></body></html>";
    return "From: Loja <news@shop.example.org>\r\nTo: alice@example.org\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + id +
           ">\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n";
}

std::vector<std::string> subjects(const json& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.at("subject").get<std::string>());
    return out;
}

class FolderViews : public testing::ReadingFixture {
protected:
    void SetUp() override {
        ReadingFixture::SetUp();
        live_port_ = start_dovecot("live");
        other_port_ = start_dovecot("other");
        live_ = add_account("acct-live", live_port_);
        other_ = add_account("acct-other", other_port_);
    }

    std::uint16_t live_port_ = 0, other_port_ = 0;
    domain::AccountRecord live_, other_;
};

TEST_F(FolderViews, TrashOfEveryAccountWithTheOfflineOneInFailed) {
    append(live_port_, "Trash",
           {html_message("t1@example.org", "lixo um"), plain_message("t2@example.org", "lixo dois")});
    stop_dovecot("other");

    EXPECT_EQ(call("mail_folder", {{"role", "Trash"}}), json({{"error", "invalid_folder"}}));
    EXPECT_EQ(call("mail_folder", {{"role", "inbox"}}), json({{"error", "invalid_folder"}}));

    auto answer = call("mail_folder", {{"role", "trash"}});
    ASSERT_FALSE(answer.contains("error")) << answer;
    EXPECT_EQ(answer.at("role"), "trash");
    EXPECT_EQ(subjects(answer.at("messages")), (std::vector<std::string>{"lixo um", "lixo dois"}));
    EXPECT_EQ(answer.at("failed"), json({"acct-other"}));
    for (const auto& m : answer.at("messages")) {
        EXPECT_EQ(m.at("accountId"), "acct-live");
        EXPECT_EQ(m.at("unread"), false); // folder views never show unread marks
    }

    // The listed message is not stored, yet its rich view is read from the listing.
    const std::string id = answer.at("messages").at(0).at("id");
    auto rich = call("gmail_mail_rich", {{"accountId", "acct-live"}, {"messageId", id}});
    ASSERT_TRUE(rich.is_object()) << rich;
    EXPECT_NE(rich.at("html").get<std::string>().find("lixo um"), std::string::npos);
    ASSERT_TRUE(listing::locate("acct-live", id));
    EXPECT_EQ(listing::locate("acct-live", id)->kind, "FOLDER");

    // The archive is empty: its listing replaces nothing of the trash's; an account without the
    // folder is no failure.
    auto archive = call("mail_folder", {{"role", "archive"}});
    EXPECT_TRUE(archive.at("messages").empty());
    EXPECT_EQ(archive.at("failed"), json({"acct-other"}));
    EXPECT_TRUE(call("gmail_mail_rich", {{"accountId", "acct-live"}, {"messageId", id}}).is_object());

    // Once the trash was emptied and listed again, the message is gone from the table.
    {
        auto s = session(live_port_);
        ASSERT_TRUE(testing::run(io_, imap::select("select", s, "Trash")));
        std::vector<std::string> deleted = {"\\Deleted"};
        std::vector<std::uint32_t> all = {1, 2};
        ASSERT_TRUE(testing::run(
            io_, imap::command(
                     "del", s,
                     std::move(imap::Command("UID STORE").set(all).atom("+FLAGS.SILENT").flags(deleted)))));
        ASSERT_TRUE(testing::run(io_, imap::command("expunge", s, imap::Command("EXPUNGE"))));
    }
    EXPECT_TRUE(call("mail_folder", {{"role", "trash"}}).at("messages").empty());
    EXPECT_TRUE(call("gmail_mail_rich", {{"accountId", "acct-live"}, {"messageId", id}}).is_null());
    EXPECT_FALSE(listing::locate("acct-live", id));
}

TEST_F(FolderViews, CustomFolderListsTheSixtyNewestOfAFolderBelowANonAsciiParent) {
    const std::string parent = imap::folders::folder_key("Ação");
    const std::string raw = parent + "/Notas";
    create(live_port_, parent);
    create(live_port_, raw);
    std::vector<std::string> many;
    for (int i = 1; i <= 500; ++i)
        many.push_back(plain_message("m" + std::to_string(i) + "@example.org", "nota " + std::to_string(i)));
    append(live_port_, raw, many);

    auto answer = call("mail_custom_folder", {{"accountId", "acct-live"}, {"folder", raw}});
    ASSERT_FALSE(answer.contains("error")) << answer;
    EXPECT_EQ(answer.at("role"), "folder:" + raw);
    EXPECT_TRUE(answer.at("failed").empty());
    auto listed = subjects(answer.at("messages"));
    ASSERT_EQ(listed.size(), 60u);
    EXPECT_EQ(listed.front(), "nota 441");
    EXPECT_EQ(listed.back(), "nota 500");

    // The folder names answered by "mail_folders" are those "mail_custom_folder" takes.
    auto folders = call("mail_folders", {{"accountId", "acct-live"}});
    ASSERT_TRUE(folders.is_array()) << folders;
    EXPECT_NE(std::ranges::find(folders, json({{"target", "folder:" + raw}, {"title", "Ação/Notas"}})),
              folders.end())
        << folders;
    auto stored = core_->storage.folder_names("acct-live").value();
    ASSERT_TRUE(stored);
    EXPECT_NE(std::ranges::find(stored->names, raw), stored->names.end());
    EXPECT_EQ(call("mail_folders", {{"accountId", "nobody"}}), json({{"error", "not_connected"}}));

    // A name the server does not list, in another case or decoded, and an unknown account.
    EXPECT_EQ(call("mail_custom_folder", {{"accountId", "acct-live"}, {"folder", "Ação/Notas"}}),
              json({{"error", "invalid_folder"}}));
    EXPECT_EQ(call("mail_custom_folder", {{"accountId", "acct-live"}, {"folder", "trash"}}),
              json({{"error", "invalid_folder"}}));
    EXPECT_EQ(call("mail_custom_folder", {{"accountId", "nobody"}, {"folder", raw}}),
              json({{"error", "invalid_folder"}}));

    // A server that is gone: the account is named in `failed`.
    stop_dovecot("other");
    EXPECT_EQ(call("mail_custom_folder", {{"accountId", "acct-other"}, {"folder", "Trash"}}),
              json({{"role", "folder:Trash"}, {"messages", json::array()}, {"failed", {"acct-other"}}}));
    EXPECT_EQ(call("mail_folders", {{"accountId", "acct-other"}}), json({{"error", "network_failed"}}));
}

} // namespace
} // namespace corvella::sync
