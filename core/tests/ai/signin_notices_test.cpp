// Sign-in code handling after a sync: announcing confirmed codes once, the clipboard preference,
// the locale's texts, and archiving the mail of codes used long enough ago. The service's verdicts
// are stored beforehand except in the one case that asks the scripted service.
#include "ai/signin_notices.h"
#include "ai/signin_questions.h"
#include "ai_fixture.h"
#include "base/clock.h"
#include "support/net_peers.h"

#include <fmt/core.h>
#include <mutex>

namespace corvella::ai {
namespace {

using namespace testing;
using corvella::testing::HttpsPeer;
using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;

// Runs the engine's sign-in pass for account "a" over stored mail and compares the calls it makes
// on the host, in their exact order, or the archive moves it queues. The usual path is receive()
// to store a message, verdict() to store the AI fact about it, run() for the pass, then take() for
// the recorded calls. Mail ages and the engine's own checks share the core's clock, which moves
// when a test writes to offset_. This body holds 482913, so a verdict must name that same code to
// count as confirming it.
constexpr const char* kCodeBody = "Use o código 482913 para entrar. Ele expira em 10 minutos.";

// Records every call in one list, in order.
class SignInHost : public host::Host {
public:
    // dump() writes object keys in alphabetical order, so the expected strings below list
    // accountId before changed, and code before copied, whatever order the engine fills them in.
    void emit(std::string_view event, nlohmann::json payload) override {
        add(fmt::format("emit {} {}", event, payload.dump()));
    }
    bool notify(std::string_view title, std::string_view body) override {
        add(fmt::format("notify {} | {}", title, body));
        return true;
    }
    // The call is recorded before the answer is given, so a refused code notice still appears in
    // the list. With code_notices false the engine falls back to notify(), and both calls are then
    // expected, this one first.
    bool notify_code(std::string_view locale, std::string_view title, std::string_view body,
                     const host::CodeNotice& n) override {
        add(fmt::format("notify_code {} | {} | {} | {} {} {} {} {} {}", locale, title, body, n.account_id,
                        n.message_id, n.thread_id, n.code, n.sender, n.account));
        return code_notices;
    }
    bool open_url(std::string_view) override { return false; }
    bool open_path(const std::filesystem::path&) override { return false; }
    bool reveal_path(const std::filesystem::path&) override { return false; }
    void focus() override {}
    // A refused copy is recorded too, which lets a test tell "tried and failed" from "never
    // tried".
    bool copy_text(std::string_view text) override {
        add(fmt::format("copy {}", text));
        return clipboard;
    }

    // Empties the list as it returns it, so every comparison covers just the calls made since the
    // previous take().
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

    // What the host answers to notify_code() and copy_text(). The mutex does not cover these
    // flags, so set them before run().
    bool code_notices = true;
    bool clipboard = true;

private:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Guards calls_, which the engine fills through add() and the test empties through take().
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

std::string synced(const std::string& account_id) {
    return "emit gmail:sync {\"accountId\":\"" + account_id + "\",\"changed\":true}";
}

// The doubled braces are fmt's escape for literal ones. A bool formats as a bare true or false,
// which matches JSON. Account and code are fixed, so this fits only mail of account "a" that
// carries 482913.
std::string announced(const std::string& thread, bool copied) {
    return fmt::format(
        "emit mail:signin {{\"accountId\":\"a\",\"code\":\"482913\",\"copied\":{},\"threadId\":\"{}\"}}",
        copied, thread);
}

class SignIn : public ::testing::Test {
protected:
    SignIn() { reset(); }
    // Server access and network settings live outside the core, so a new core would not clear
    // them. Without this, a later test could still be pointed at a peer that no longer exists.
    ~SignIn() override {
        service::set_server_access(std::nullopt);
        service::set_network({});
    }

    // Starts over with an empty store, a new host and a clock back at offset zero. Tests also call
    // it midway, after which host_, core_ and offset_ all refer to new objects and earlier mail,
    // facts and settings are gone.
    void reset() {
        auto storage = storage::Storage::in_memory();
        auto owned = std::make_unique<SignInHost>();
        // Taken before the pointer is moved into the core, which owns the host from then on. host_
        // is therefore valid only as long as this core lives.
        host_ = owned.get();
        core_ = std::make_shared<host::Core>(storage::LockFile(-1), std::move(*storage), "", "", "",
                                             std::move(owned));
        // One clock for everything the test stamps and the engine checks: fixed, moved only by
        // the offset, so a loaded machine's slow second never counts.
        offset_ = std::make_shared<std::chrono::seconds>(0);
        // The lambda shares the offset but copies the start time, so writing *offset_ = 960s makes
        // the core's next reading exactly 960 seconds later than its first.
        core_->clock = [offset = offset_, start = std::chrono::system_clock::now()] {
            return start + *offset;
        };
        add_account(*core_, account("a"));
    }

    // A received message `age` seconds old in its own thread.
    void receive(const std::string& id, const std::string& thread, std::uint64_t age,
                 std::string sender_name = "Banco", std::string body = kCodeBody) {
        // The age counts back from the core's clock, not from the machine's. With the offset at
        // zero and age 60, the message is dated 60 seconds before start, and it grows older as the
        // offset rises.
        store_mail(*core_, "a", "INBOX",
                   {mail(id, thread, clock::iso_ago(age, core_->clock), std::move(sender_name),
                         "no-reply@banco.com", "Seu código de acesso", std::move(body))});
    }
    // Stores what the service would have said: the code it confirmed, or no answer, with its
    // confidence as score. Messages that already have a fact are not sent to the service, so cases
    // built on this need no peer.
    void verdict(const std::string& message_id, std::optional<std::string> code, double score) {
        AiFactRecord fact;
        fact.message_id = message_id;
        fact.model = "pelk-latest";
        fact.answer = std::move(code);
        fact.score = score;
        fact.kind = AiFactKind::signin;
        ASSERT_TRUE(core_->storage.save_ai_facts("a", {fact}));
    }
    void run() { on_runtime(signin::process(core_, "a")); }
    // Counts queued moves from inbox to archive for one thread of account "a". A failed query
    // gives -1, which no expected count equals, so a storage error cannot pass for "nothing
    // queued".
    std::int64_t archive_moves(const std::string& thread) {
        auto n = core_->storage.transaction([&](storage::Connection& db) {
            return db.query_row(
                "SELECT count(*) FROM mail_actions WHERE account_id = 'a' AND thread_id = ?1"
                " AND kind = 'move' AND source = 'inbox' AND target = 'archive'",
                [](const storage::Row& r) { return r.integer<std::int64_t>(0); }, thread);
        });
        return n && *n ? **n : -1;
    }

    std::shared_ptr<host::Core> core_;
    SignInHost* host_ = nullptr;
    std::shared_ptr<std::chrono::seconds> offset_;
};

TEST_F(SignIn, WithoutTheServiceOrAVerdictNothingIsAnnouncedButTheAccountIsSynced) {
    receive("m1", "t1", 60);
    run();
    EXPECT_EQ(host_->take(), std::vector<std::string>{synced("a")});
}

// The one message becomes question q0, and the scripted 0.95 is enough to announce it. The
// temporary directory is declared before the peer, so it outlives the peer that keeps its files
// there.
TEST_F(SignIn, TheServiceConfirmsAFreshCodeWhichIsAnnouncedOnce) {
    corvella::testing::TempDir dir;
    HttpsPeer peer(dir.path() / "https", dir.path() / "certs");
    net::Settings settings;
    settings.ca_file = (dir.path() / "certs" / "ca.pem").string();
    service::set_network(settings);
    service::set_server_access(service::Access{peer.url(), "chave"});
    peer.script(
        {{"POST /api/ai/pelk",
          {{"json",
            {{"model", "pelk-9"},
             {"answers", {{"q0", {{"type", "choice"}, {"choice", "code"}, {"confidence", 0.95}}}}}}}}}});
    receive("m1", "t1", 60);
    run();
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["json"]["state"]["task"]["text"], signin::kSignInTask);
    // The two spaces after notify_code surround an empty locale, as none is stored. The tail reads
    // account id, message id, thread id, code, sender and account label.
    EXPECT_EQ(host_->take(),
              (std::vector<std::string>{
                  "notify_code  | Código de acesso: 482913 | Banco | a m1 t1 482913 Banco Conta a",
                  announced("t1", false), synced("a")}));

    // The message has its row and its verdict: neither asked nor announced again.
    run();
    // requests() keeps earlier requests, so a count still at 1 means that the second run sent
    // none.
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(host_->take(), std::vector<std::string>{synced("a")});
}

// The copy is tried before the notification because its result chooses the wording. "copied" is
// true only where the preference is "on" and the clipboard also accepts, and the event must agree
// with the text shown.
TEST_F(SignIn, TheClipboardPreferenceTheLocaleAndTheHostChooseTheTexts) {
    struct Case {
        const char* name;
        std::optional<const char*> copy; // the stored "signin_copy"
        bool clipboard;
        std::optional<const char*> locale;
        std::string sender_name;
        bool code_notices;
        std::vector<std::string> calls; // before "mail:signin" and "gmail:sync"
        bool copied;
    };
    // Rows differ from the first in few fields, so a failure points at one choice. A stored
    // "garbage" behaves like "off", "en" and "en-US" both give English, and a sender name of three
    // spaces counts as blank in the notice text and in its sender field.
    const Case cases[] = {
        {"copy off by default",
         std::nullopt,
         true,
         std::nullopt,
         "Banco",
         true,
         {"notify_code  | Código de acesso: 482913 | Banco | a m1 t1 482913 Banco Conta a"},
         false},
        {"copied",
         "on",
         true,
         "pt-BR",
         "Banco",
         true,
         {"copy 482913", "notify_code pt-BR | Código 482913 copiado | Banco · é só colar onde pedirem. | a "
                         "m1 t1 482913 Banco Conta a"},
         true},
        {"the clipboard refuses",
         "on",
         false,
         "pt-BR",
         "Banco",
         true,
         {"copy 482913",
          "notify_code pt-BR | Código de acesso: 482913 | Banco | a m1 t1 482913 Banco Conta a"},
         false},
        {"English, copied",
         "on",
         true,
         "en-US",
         "Banco",
         true,
         {"copy 482913", "notify_code en-US | Code 482913 copied | Banco · just paste it where asked. | a m1 "
                         "t1 482913 Banco Conta a"},
         true},
        {"English",
         "off",
         true,
         "en",
         "Banco",
         true,
         {"notify_code en | Sign-in code: 482913 | Banco | a m1 t1 482913 Banco Conta a"},
         false},
        {"upper-case EN is Portuguese",
         "garbage",
         true,
         "EN-us",
         "Banco",
         true,
         {"notify_code EN-us | Código de acesso: 482913 | Banco | a m1 t1 482913 Banco Conta a"},
         false},
        {"a blank sender name shows the address",
         std::nullopt,
         true,
         std::nullopt,
         "   ",
         true,
         {"notify_code  | Código de acesso: 482913 | no-reply@banco.com | a m1 t1 482913 no-reply@banco.com "
          "Conta a"},
         false},
        {"no code notification: a plain one",
         std::nullopt,
         true,
         std::nullopt,
         "Banco",
         false,
         {"notify_code  | Código de acesso: 482913 | Banco | a m1 t1 482913 Banco Conta a",
          "notify Código de acesso: 482913 | Banco"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row reuses m1 and t1, so without a new store the second row would find the message
        // already handled and announce nothing.
        reset();
        host_->clipboard = c.clipboard;
        host_->code_notices = c.code_notices;
        // A row without a value leaves the setting absent, which tests the default instead of a
        // stored "off".
        if (c.copy) {
            ASSERT_TRUE(core_->storage.set_setting("signin_copy", *c.copy));
        }
        if (c.locale) {
            ASSERT_TRUE(core_->storage.set_setting("locale", *c.locale));
        }
        receive("m1", "t1", 60, c.sender_name);
        verdict("m1", "482913", 0.95);
        run();
        auto expected = c.calls;
        expected.push_back(announced("t1", c.copied));
        expected.push_back(synced("a"));
        EXPECT_EQ(host_->take(), expected);
        // The copy is remembered only when the clipboard took it. In the refusing row "copy
        // 482913" is among the calls, yet the set stays empty.
        EXPECT_EQ(core_->storage.copied_signins("a").value(),
                  c.copied ? std::set<std::string>{"m1"} : std::set<std::string>{});
    }
}

// Each message misses one condition and meets the others: "old" has a good verdict but is 601
// seconds old, "low" is fresh but scores 0.89, and "other" scores 0.99 for 111111, a code its body
// does not contain.
TEST_F(SignIn, OnlyFreshConfirmedCodesAreAnnounced) {
    receive("old", "t1", 601);
    verdict("old", "482913", 0.95);
    receive("low", "t2", 30);
    verdict("low", "482913", 0.89);
    receive("other", "t3", 30);
    verdict("other", "111111", 0.99);
    run();
    EXPECT_EQ(host_->take(), std::vector<std::string>{synced("a")});
}

// Three codes are announced and marked as copied at the same moment, so what happened to their
// threads afterwards is the only difference. The reply in t2 is dated 10 seconds ago, later than
// its code mail at 60.
TEST_F(SignIn, TheMailOfACodeUsed900SecondsAgoIsArchivedUnlessTheConversationWentOn) {
    receive("m1", "t1", 60);
    verdict("m1", "482913", 0.95);
    receive("m2", "t2", 60);
    verdict("m2", "482913", 0.95);
    receive("m3", "t3", 60);
    verdict("m3", "482913", 0.95);
    run();
    host_->take();
    // id[1] is the digit, so "m2" is recorded with thread "t2", matching the pairs given to
    // receive().
    for (const char* id : {"m1", "m2", "m3"})
        ASSERT_TRUE(core_->storage.mark_signin_copied("a", id, std::string("t") + id[1],
                                                      clock::iso_ago(0, core_->clock)));
    // t2 got a reply after the code; m3's verdict was dismissed meanwhile.
    store_mail(*core_, "a", "INBOX",
               {mail("m2-reply", "t2", clock::iso_ago(10, core_->clock), "Banco", "no-reply@banco.com",
                     "Re: código", "ok")});
    // The record of the copy stays while the verdict behind it is withdrawn, so t3 must be left
    // alone even when its time is up.
    ASSERT_TRUE(core_->storage.dismiss_ai_fact("a", "m3", AiFactKind::signin));

    *offset_ = std::chrono::seconds(899);
    run();
    EXPECT_EQ(archive_moves("t1"), 0);

    *offset_ = std::chrono::seconds(960);
    run();
    EXPECT_EQ(archive_moves("t1"), 1);
    EXPECT_EQ(archive_moves("t2"), 0);
    EXPECT_EQ(archive_moves("t3"), 0);
    // Two runs since the last take() yet three sync events. A run with nothing to do emits one, as
    // the cases above show, so the extra one comes with the work on used codes.
    EXPECT_EQ(host_->take(), (std::vector<std::string>{synced("a"), synced("a"), synced("a")}));
    // Archived, or forgotten (the rejected verdict): no row is left for a later run.
    auto used = core_->storage.used_signins(clock::iso_ago(0, core_->clock)).value();
    // This covers t2 as well: a conversation that went on loses its row without being archived,
    // and later runs do not consider it again.
    ASSERT_EQ(used.size(), 0u);

    // The archive preference off: nothing is queued.
    reset();
    // Set after reset(), which would have discarded it. The timing below matches the run that
    // archived t1 above, leaving the preference to explain the different result.
    ASSERT_TRUE(core_->storage.set_setting("signin_archive", "off"));
    receive("m1", "t1", 60);
    verdict("m1", "482913", 0.95);
    ASSERT_TRUE(core_->storage.mark_signin_copied("a", "m1", "t1", clock::iso_ago(0, core_->clock)));
    run();
    *offset_ = std::chrono::seconds(960);
    run();
    EXPECT_EQ(archive_moves("t1"), 0);
}

} // namespace
} // namespace corvella::ai
