// The offline index: its pure rules, and runs against a private Dovecot on loopback with the
// limits shrunk (a window of 200 UIDs, 30 messages per folder and run).
#include "imap/folders.h"
#include "support/reading_fixture.h"
#include "sync/offline_index.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

using nlohmann::json;

TEST(OfflineIndexRules, WantedTakesTheNewestMissing) {
    using offline_index::wanted;
    auto w = wanted({1, 2, 3, 4, 5}, {5}, 2);
    EXPECT_EQ(w.uids, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_TRUE(w.more);
    w = wanted({1, 2, 3, 4, 5}, {5}, 10);
    EXPECT_EQ(w.uids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(w.more);
    w = wanted({1, 2}, {1, 2}, 10);
    EXPECT_TRUE(w.uids.empty());
    EXPECT_FALSE(wanted({1, 2, 3}, {}, 3).more);
}

TEST(OfflineIndexRules, SinceAndQuery) {
    const clock::Clock at = [] {
        return std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::minutes(30);
    };
    EXPECT_EQ(offline_index::since(at), "01-Mar-2024");
    EXPECT_EQ(offline_index::query(false, "05-Mar-2024"), "SINCE 05-Mar-2024 NOT DRAFT");
    EXPECT_EQ(offline_index::query(true, "05-Mar-2024"),
              "SINCE 05-Mar-2024 X-GM-RAW \"-in:inbox -in:drafts -in:chats -label:Corvella\"");
    EXPECT_EQ(offline_index::rest_query.size(), 79u);
}

class OfflineIndex : public testing::ReadingFixture {
protected:
    void SetUp() override {
        ReadingFixture::SetUp();
        port_ = start_dovecot("dovecot");
        account_ = add_account("acct", port_);
        auto& limits = reading_limits(*core_);
        limits.index_window = 200;
        limits.index_fetch = 30;
    }
    void run_index() {
        asio::io_context io;
        testing::run(io, testing::finished(offline_index::run(core_, "acct")));
    }
    std::vector<std::uint32_t> stored(const std::string& scope) {
        auto uids = core_->storage.mail_uids("acct", scope).value();
        std::ranges::sort(uids);
        return uids;
    }
    // An INTERNALDATE `days` ago.
    static std::string days_ago(int days) {
        const auto t = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
        return date::format("%d-%b-%Y %H:%M:%S +0000", date::floor<std::chrono::seconds>(t));
    }
    static std::vector<std::string> messages(const std::string& prefix, int first, int count) {
        std::vector<std::string> out;
        for (int i = first; i < first + count; ++i)
            out.push_back(testing::plain_message(prefix + std::to_string(i) + "@example.org",
                                                 prefix + " assunto " + std::to_string(i)));
        return out;
    }

    std::uint16_t port_ = 0;
    domain::AccountRecord account_;
};

std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (auto u = first; u <= last; ++u)
        out.push_back(u);
    return out;
}

TEST_F(OfflineIndex, FillsInStepsKeepsTheWindowAndRests) {
    append(port_, "Sent", messages("old", 1, 5), days_ago(800));   // UIDs 1-5, outside the year
    append(port_, "Sent", messages("sent", 1, 250), days_ago(10)); // UIDs 6-255
    append(port_, "Archive", messages("arch", 1, 12), days_ago(3));

    // Each run takes the 30 newest missing of each folder, and the next pass goes on at once.
    run_index();
    EXPECT_EQ(stored("INDEX:sent"), range(226, 255));
    EXPECT_EQ(stored("INDEX:archive"), range(1, 12));
    for (int i = 0; i < 5; ++i)
        run_index();
    EXPECT_EQ(stored("INDEX:sent").size(), 180u);
    run_index();                                     // the last 20 of the window: nothing more is missing
    EXPECT_EQ(stored("INDEX:sent"), range(56, 255)); // the last 200 of the year's 250

    // Done: the account rests, then takes the new mail and drops what left the window.
    append(port_, "Sent", messages("new", 1, 10), days_ago(1)); // UIDs 256-265
    run_index();
    EXPECT_EQ(stored("INDEX:sent").back(), 255u);
    reading_limits(*core_).index_rest = std::chrono::seconds(0);
    run_index();
    EXPECT_EQ(stored("INDEX:sent"), range(66, 265));

    // Indexed mail is found by the local search.
    auto hits = call("gmail_search", {{"query", "sent assunto 250"}, {"accountId", nullptr}});
    ASSERT_TRUE(hits.is_array()) << hits;
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].at("subject"), "sent assunto 250");
}

TEST_F(OfflineIndex, ANewFolderIdentityEmptiesAndRefillsTheScope) {
    append(port_, "Archive", messages("arch", 1, 3), days_ago(3));
    reading_limits(*core_).index_rest = std::chrono::seconds(0);
    run_index();
    ASSERT_EQ(stored("INDEX:archive"), range(1, 3));
    const auto before = core_->storage.mail_scope_state("acct", "INDEX:archive").value()->identity;
    {
        auto s = session(port_);
        ASSERT_TRUE(testing::run(
            io_, imap::command("delete", s, std::move(imap::Command("DELETE").mailbox("Archive")))));
        ASSERT_TRUE(testing::run(io_, imap::create("create", s, "Archive")));
    }
    append(port_, "Archive", messages("fresh", 1, 2), days_ago(1));
    run_index();
    const auto after = core_->storage.mail_scope_state("acct", "INDEX:archive").value()->identity;
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.ends_with(":Archive"));
    EXPECT_EQ(stored("INDEX:archive"), range(1, 2));
    auto hits = call("gmail_search", {{"query", "arch assunto"}});
    EXPECT_TRUE(hits.empty()) << hits;
}

// The search's results name the sender as the list does: a name that shows an address or a domain,
// or nothing at all, gives way to the address; a name breaks no line; an ordinary name stays.
TEST_F(OfflineIndex, SearchNamesTheSenderAsTheListDoes) {
    const struct {
        const char* from;
        const char* sender;
    } cases[] = {
        {"PayPal.com <aviso@golpe.example>", "aviso@golpe.example"},
        {"\"service@paypal.com\" <aviso@golpe.example>", "aviso@golpe.example"},
        {"=?utf-8?Q?bancoseguro=E3=83=BBcom?= <aviso@golpe.example>", "aviso@golpe.example"},
        {"=?utf-8?Q?=E2=80=8B=E3=85=A4?= <vazio@golpe.example>", "vazio@golpe.example"},
        {"=?utf-8?Q?Banco=0D=0ASeguro?= <quebra@golpe.example>", "Banco  Seguro"},
        {"=?iso-8859-1?Q?Concei=E7=E3o_Vaz?= <c@example.org>", "Concei\u00E7\u00E3o Vaz"},
        {"<so.endereco@example.org>", "so.endereco@example.org"},
    };
    std::vector<std::string> mail;
    int n = 0;
    for (const auto& c : cases) {
        const std::string number = std::to_string(++n);
        mail.push_back(std::string("From: ") + c.from + "\r\nTo: alice@example.org\r\nSubject: remetente " +
                       number + "\r\nMessage-ID: <r" + number +
                       "@example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\ncorpo\r\n");
    }
    append(port_, "Archive", mail, days_ago(2));
    run_index();
    n = 0;
    for (const auto& c : cases) {
        auto hits = call("gmail_search", {{"query", "remetente " + std::to_string(++n)}});
        ASSERT_TRUE(hits.is_array()) << hits;
        ASSERT_EQ(hits.size(), 1u) << c.from << hits;
        EXPECT_EQ(hits[0].at("sender"), c.sender) << c.from;
    }
}

} // namespace
} // namespace corvella::sync
