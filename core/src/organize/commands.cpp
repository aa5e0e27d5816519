#include "organize/commands.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/identities.h"
#include "base/clock.h"
#include "base/text/unicode.h"
#include "gmail/search.h"
#include "host/core.h"
#include "organize/queue.h"
#include "readers/alert.h"
#include "sync/listing.h"
#include "sync/server_search.h"
#include "sync/snooze_sync.h"

namespace corvella::organize {
namespace {

using storage::StorageResult;

Outcome<StatusSnapshot> snapshot(host::Core& core) {
    auto built = accounts::flow_snapshot(core);
    if (!built)
        return std::unexpected(accounts::ui_error(built.error()));
    return built;
}

std::unexpected<std::string> failure(const storage::StorageError& error) {
    return std::unexpected(accounts::ui_error(error_code(error)));
}

// The common shape: one storage call, then the snapshot.
template <class T> Outcome<StatusSnapshot> answer(host::Core& core, const StorageResult<T>& stored) {
    if (!stored)
        return failure(stored.error());
    return snapshot(core);
}

std::string iso_now(const host::Core& core) {
    return clock::iso_ago(0, core.clock);
}

} // namespace

std::string error_code(const storage::StorageError& error) {
    if (error.kind == storage::StorageErrorKind::invalid_state) {
        if (error.detail == storage::actions::kBusy)
            return "action_busy";
        if (error.detail == storage::organize::kTagTaken)
            return "tag_taken";
        return "invalid_tag";
    }
    return "storage_failed";
}

asio::awaitable<Outcome<StatusSnapshot>> tag_create(std::shared_ptr<host::Core> core, std::string id,
                                                    std::string name) {
    co_return answer(*core, core->storage.create_tag(id, name));
}

asio::awaitable<Outcome<StatusSnapshot>> tag_rename(std::shared_ptr<host::Core> core, std::string id,
                                                    std::string name) {
    co_return answer(*core, core->storage.rename_tag(id, name));
}

asio::awaitable<Outcome<StatusSnapshot>> tag_delete(std::shared_ptr<host::Core> core, std::string id) {
    co_return answer(*core, core->storage.delete_tag(id));
}

asio::awaitable<Outcome<StatusSnapshot>> tag_conversation(std::shared_ptr<host::Core> core,
                                                          std::string tag_id, std::string account_id,
                                                          std::string thread_id, bool on) {
    co_return answer(*core, core->storage.tag_conversation(tag_id, account_id, thread_id, on));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_snooze(std::shared_ptr<host::Core> core, std::string account_id,
                                                     std::string thread_id, std::string anchor,
                                                     std::optional<std::string> until) {
    std::optional<std::string_view> wake;
    if (until)
        wake = *until;
    auto stored = core->storage.set_snooze(account_id, thread_id, anchor, wake, iso_now(*core));
    if (!stored)
        co_return failure(stored.error());
    sync::snooze_sync::schedule(core, account_id);
    co_return snapshot(*core);
}

asio::awaitable<Outcome<StatusSnapshot>> mail_archive(std::shared_ptr<host::Core> core,
                                                      std::string account_id, std::string thread_id,
                                                      std::optional<std::string> anchor) {
    co_return answer(*core, core->storage.set_archived(account_id, thread_id, anchor));
}

// A plain IMAP thread still marked out of the inbox whose move has already reached the server: its
// mail is in the mark's folder now, so it comes back by a move of its own from there, which only a
// listing of that folder in this run can place. The mark stays until that move is done, so the
// inbox shows the thread when the server has it. None when nothing of the thread is marked.
Outcome<std::optional<std::string>> move_back_from_server(host::Core& core,
                                                          storage::actions::MoveRequest request) {
    auto marks = core.storage.archive_marks(request.account_id);
    if (!marks)
        return failure(marks.error());
    auto mark = std::ranges::find(*marks, request.thread_id, &storage::organize::ArchiveMarkRecord::thread_id);
    if (mark == marks->end())
        return std::optional<std::string>();
    if (mark->destination != "archive" && mark->destination != "trash")
        return std::unexpected(std::string("message_moved"));
    auto place = sync::listing::thread_place(request.account_id, mark->destination, request.thread_id);
    if (!place)
        return std::unexpected(std::string("message_moved"));
    request.source = mark->destination;
    request.place = storage::actions::ThreadPlace{place->folder, place->uids, place->uidvalidity};
    request.anchor.reset();
    auto queued = core.storage.queue_move(request);
    if (!queued)
        return failure(queued.error());
    return *queued;
}

// The source the interface sends for a conversation of the server search.
constexpr std::string_view kFoundSource = "found";

asio::awaitable<Outcome<commands::MoveReply>>
mail_move(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id, std::string source,
          std::string target, std::optional<std::string> anchor, std::optional<std::string> subject) {
    storage::actions::MoveRequest request;
    request.id = accounts::random_uuid();
    request.account_id = account_id;
    request.thread_id = thread_id;
    request.source = source;
    request.target = target;
    request.subject = text::prefix(subject.value_or(""), kSubjectChars);
    request.anchor = anchor;
    request.due_at = queue::now(*core) + queue::timing().move_delay_seconds;

    // A move of the thread that a batch has claimed is on its way to the server: until it reports,
    // where the thread's mail lies there is not known, and no road (a folder's listing, the search,
    // the inbox's rows) may place a second move.
    auto busy = core->storage.move_sending(account_id, thread_id);
    if (!busy)
        co_return failure(busy.error());
    if (*busy)
        co_return std::unexpected(std::string("action_busy"));

    if (source == kFoundSource) {
        // A conversation of the server search: the interface names no folder, the search's own
        // listings (remembered under "search:" and the folder) say where it was found, and the move
        // starts from that folder. A REST account's hits are whole conversations, moved by label.
        auto place =
            sync::listing::thread_place_under(account_id, sync::server_search::listing_prefix, thread_id);
        if (!place)
            co_return std::unexpected(std::string("message_moved"));
        request.place = storage::actions::ThreadPlace{place->folder, place->uids, place->uidvalidity};
        request.source = place->folder == gmail::search::rest_folder ? "archive" : "folder:" + place->folder;
    } else if (source != "inbox") {
        // Only a folder listed in this run tells where the thread's messages are on the server.
        auto place = sync::listing::thread_place(account_id, source, thread_id);
        if (!place)
            co_return std::unexpected(std::string("message_moved"));
        request.place = storage::actions::ThreadPlace{place->folder, place->uids, place->uidvalidity};
    }

    std::optional<std::string> action;
    if (source == "inbox" && target == "inbox") {
        // Bringing a conversation back into the inbox.
        auto account = core->storage.mail_account_by_id(account_id);
        if (!account)
            co_return std::unexpected(std::string("storage_failed"));
        if (!*account)
            co_return std::unexpected(std::string("not_connected"));
        if ((*account)->is_gmail()) {
            // Gmail threads carry labels, not places: the move back goes out on the thread.
            auto marks = core->storage.archive_marks(account_id);
            if (!marks)
                co_return failure(marks.error());
            request.source = "archive";
            for (const auto& mark : *marks)
                if (mark.thread_id == thread_id && mark.destination == "trash")
                    request.source = "trash";
            request.place = storage::actions::ThreadPlace{"Gmail thread", {}, 1};
            request.anchor.reset();
            auto queued = core->storage.queue_move(request);
            if (!queued)
                co_return failure(queued.error());
            action = *queued;
        } else {
            // A plain IMAP thread never left the inbox on the server while its move is queued.
            auto restored = core->storage.restore_hidden(account_id, thread_id);
            if (!restored)
                co_return failure(restored.error());
            if (!*restored) {
                auto back = move_back_from_server(*core, request);
                if (!back)
                    co_return std::unexpected(std::move(back.error()));
                action = *back;
            }
        }
    } else {
        auto queued = core->storage.queue_move(request);
        if (!queued)
            co_return failure(queued.error());
        action = *queued;
    }
    if (action)
        queue::schedule(core, account_id);
    auto built = snapshot(*core);
    if (!built)
        co_return std::unexpected(built.error());
    co_return commands::MoveReply{action, std::move(*built)};
}

asio::awaitable<Outcome<StatusSnapshot>> mail_star(std::shared_ptr<host::Core> core, std::string account_id,
                                                   std::string thread_id, bool on) {
    const std::int64_t due = queue::now(*core) + queue::timing().star_delay_seconds;
    auto stored = core->storage.queue_star(accounts::random_uuid(), account_id, thread_id, on, due);
    if (!stored)
        co_return failure(stored.error());
    queue::schedule(core, account_id);
    co_return snapshot(*core);
}

asio::awaitable<Outcome<StatusSnapshot>> mail_undo(std::shared_ptr<host::Core> core, std::string action_id) {
    auto cancelled = core->storage.cancel_action(action_id);
    if (!cancelled)
        co_return std::unexpected(std::string("storage_failed"));
    if (!*cancelled)
        co_return std::unexpected(std::string("too_late"));
    co_return snapshot(*core);
}

asio::awaitable<Outcome<StatusSnapshot>> mail_action_dismiss(std::shared_ptr<host::Core> core,
                                                             std::string action_id) {
    co_return answer(*core, core->storage.dismiss_action(action_id));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_bill_set(std::shared_ptr<host::Core> core,
                                                       std::string account_id, std::string message_id,
                                                       std::optional<std::string> amount,
                                                       std::optional<std::string> due) {
    if (amount)
        amount = std::string(text::trim(*amount));
    co_return answer(*core,
                     core->storage.set_manual_bill(account_id, message_id, amount, due, iso_now(*core)));
}

asio::awaitable<Outcome<StatusSnapshot>>
mail_bill_paid(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id, bool paid) {
    co_return answer(*core, core->storage.set_bill_paid(account_id, message_id, paid, iso_now(*core)));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_bill_dismiss(std::shared_ptr<host::Core> core,
                                                           std::string account_id, std::string message_id,
                                                           bool dismissed) {
    co_return answer(*core, core->storage.dismiss_bill(account_id, message_id, dismissed, iso_now(*core)));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_bill_from_text(std::shared_ptr<host::Core> core,
                                                             std::string account_id, std::string message_id,
                                                             std::string sent_at, std::string text) {
    const auto reading = readers::alert::bill_from_text(text, sent_at);
    // The store writes nothing for a reading without amount and due date.
    co_return answer(*core, core->storage.set_pdf_bill(account_id, message_id, reading.amount, reading.due,
                                                       iso_now(*core)));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_followup_set(std::shared_ptr<host::Core> core,
                                                           std::string account_id, std::string thread_id,
                                                           std::string message_id, std::string due_at) {
    co_return answer(
        *core, core->storage.followup_after_send(account_id, thread_id, message_id, due_at, iso_now(*core)));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_followup_clear(std::shared_ptr<host::Core> core,
                                                             std::string account_id, std::string message_id) {
    co_return answer(*core, core->storage.clear_followup(account_id, message_id));
}

asio::awaitable<Outcome<StatusSnapshot>> mail_set_turn(std::shared_ptr<host::Core> core,
                                                       std::string account_id, std::string thread_id,
                                                       std::optional<std::string> turn, std::string anchor) {
    std::optional<storage::mail_turns::TurnMark> mark;
    if (turn)
        mark = storage::mail_turns::TurnMark{*turn, anchor};
    if (!core->storage.set_turn(account_id, thread_id, mark))
        co_return std::unexpected(std::string("storage_failed"));
    co_return snapshot(*core);
}

} // namespace corvella::organize
