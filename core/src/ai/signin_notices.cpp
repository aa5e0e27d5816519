#include "ai/signin_notices.h"

#include "accounts/hooks.h"
#include "accounts/identities.h"
#include "ai/service.h"
#include "ai/signin_confirm.h"
#include "ai/signin_prefs.h"
#include "ai/signin_questions.h"
#include "base/clock.h"
#include "host/core.h"
#include "host/runtime.h"
#include "readers/lookalike.h"
#include "readers/signin/detect.h"
#include "storage/actions.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fmt/core.h>

namespace corvella::ai::signin {

namespace {

using classify::Confirmed;

struct NoticeTexts {
    std::string title;
    std::string body;
};

NoticeTexts notice_texts(std::string_view locale, std::string_view code, std::string_view sender,
                         bool copied) {
    // Only a locale spelt "en..." speaks English; "EN-us" and everything else stays Portuguese.
    if (locale.starts_with("en"))
        return copied ? NoticeTexts{fmt::format("Code {} copied", code),
                                    fmt::format("{} · just paste it where asked.", sender)}
                      : NoticeTexts{fmt::format("Sign-in code: {}", code), std::string(sender)};
    return copied ? NoticeTexts{fmt::format("Código {} copiado", code),
                                fmt::format("{} · é só colar onde pedirem.", sender)}
                  : NoticeTexts{fmt::format("Código de acesso: {}", code), std::string(sender)};
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

std::vector<domain::MailRecord> fresh_mail(host::Core& core, const std::string& account_id, bool* read) {
    auto fresh = core.storage.fresh_inbound_mail(account_id, clock::iso_ago(kFreshSeconds, core.clock));
    *read = fresh.has_value();
    return fresh ? std::move(*fresh) : std::vector<domain::MailRecord>{};
}

// Steps a to j for one fresh message.
void announce(const std::shared_ptr<host::Core>& core, const std::string& account_id,
              const domain::MailRecord& message, const Confirmed& verdicts) {
    if (!eligible(message))
        return;
    auto found = readers::signin::detect::detect(message.subject, message.body);
    if (!found || !verdicts.accepts(message.id, found->code))
        return;
    auto recorded = core->storage.record_signin(account_id, message, found->code);
    if (!recorded || !*recorded)
        return; // announced before, or the store cannot say: never twice
    const std::string& code = found->code;
    bool copied = false;
    if (pref(core->storage, kCopySetting) && copy_text(*core, code)) {
        (void)core->storage.mark_signin_copied(account_id, message.id, message.thread_id,
                                               clock::iso_ago(0, core->clock));
        copied = true;
    }
    // Shown as the reading view shows it: a name that passes for an address gives way to the real one.
    const std::string sender =
        blank(message.sender_name)
            ? message.sender_address
            : readers::lookalike::shown_name(message.sender_name, message.sender_address);
    const std::string locale = core->locale();
    const auto texts = notice_texts(locale, code, sender, copied);
    host::CodeNotice notice{account_id, message.id, message.thread_id, code, sender, ""};
    if (auto account = core->storage.mail_account_by_id(account_id); account && *account)
        notice.account = (*account)->name;
    if (!core->host)
        return;
    if (!core->host->notify_code(locale, texts.title, texts.body, notice))
        core->host->notify(texts.title, texts.body);
    core->host->emit("mail:signin", nlohmann::json::parse(json::to_text(
                                        SignInEvent{account_id, message.thread_id, code, copied})));
}

// Archives the mail of codes used long enough ago, in every account.
void archive_used(const std::shared_ptr<host::Core>& core) {
    auto used = core->storage.used_signins(clock::iso_ago(kUsedSeconds, core->clock));
    if (!used)
        return;
    for (const auto& row : *used) {
        const auto verdicts = Confirmed::load(core->storage, row.account_id);
        if (verdicts.rejected(row.message_id)) {
            (void)core->storage.forget_signin_code(row.account_id, row.message_id);
            continue;
        }
        if (!row.subject)
            continue; // the message is gone
        auto found = readers::signin::detect::detect(*row.subject, row.body.value_or(""));
        if (!found) {
            (void)core->storage.forget_signin_code(row.account_id, row.message_id);
            continue;
        }
        if (!verdicts.accepts(row.message_id, found->code))
            continue;
        storage::actions::MoveRequest move;
        move.id = accounts::random_uuid();
        move.account_id = row.account_id;
        move.thread_id = row.thread_id;
        move.source = "inbox";
        move.target = "archive";
        move.anchor = row.message_id;
        move.due_at = accounts::remote_action_now(*core);
        auto queued = core->storage.queue_move(move);
        if (!queued)
            continue;
        (void)core->storage.mark_signin_archived(row.account_id, row.message_id);
        accounts::schedule_remote_actions(core, row.account_id);
        core->emit_sync(row.account_id, true);
    }
}

} // namespace

void write(json::Writer& w, const SignInEvent& event) {
    w.object([&] {
        w.member("accountId", event.account_id);
        w.member("code", event.code);
        w.member("copied", event.copied);
        w.member("threadId", event.thread_id);
    });
}

bool copy_text(host::Core& core, std::string_view text) {
    return core.host && core.host->copy_text(text);
}

void after_sync(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    asio::co_spawn(host::task_executor(), process(core, account_id), asio::detached);
}

asio::awaitable<void> process(std::shared_ptr<host::Core> core, std::string account_id) {
    bool read = false;
    if (auto service = service::Service::configured()) {
        auto fresh = fresh_mail(*core, account_id, &read);
        const auto deadline = std::chrono::steady_clock::now() + host::limits().signin_confirmation;
        // Whatever the outcome, the verdicts stored so far are what counts below.
        (void)co_await confirm(core->storage, account_id, std::move(fresh), *service, deadline);
    }
    const auto verdicts = Confirmed::load(core->storage, account_id);
    auto fresh = fresh_mail(*core, account_id, &read);
    if (read)
        for (const auto& message : fresh)
            announce(core, account_id, message, verdicts);
    if (pref(core->storage, kArchiveSetting))
        archive_used(core);
    core->emit_sync(account_id, true);
}

bool copy_from_notice(host::Core& core, const host::CodeNotice& notice) {
    const auto verdicts = Confirmed::load(core.storage, notice.account_id);
    auto thread = core.storage.thread_mail(notice.account_id, notice.thread_id);
    if (!thread)
        return false;
    auto message = std::find_if(thread->begin(), thread->end(),
                                [&](const domain::MailRecord& m) { return m.id == notice.message_id; });
    if (message == thread->end() || !eligible(*message))
        return false;
    auto found = readers::signin::detect::detect(message->subject, message->body);
    if (!found || found->code != notice.code || !verdicts.accepts(notice.message_id, found->code))
        return false;
    if (!copy_text(core, notice.code))
        return false;
    (void)core.storage.mark_signin_copied(notice.account_id, notice.message_id, notice.thread_id,
                                          clock::iso_ago(0, core.clock));
    core.emit_sync(notice.account_id, true);
    return true;
}

} // namespace corvella::ai::signin
