/*
 * Writes one account and a run of generated messages into the storage, stopping at the first step
 * that fails with its error text. The account goes in first, then the mail scope is begun, then
 * all messages are applied to that same scope as one batch. Ids, subjects and times follow from
 * the two counts alone, so tests can predict them.
 */
#include "tests/support/SeededMail.h"

#include "storage/storage.h"

#include <fmt/format.h>

namespace corvella::app::test {

std::string seedMail(const std::filesystem::path& dataDir, int messages, int threads) {
    std::error_code error;
    std::filesystem::create_directories(dataDir, error);
    if (error)
        return error.message();
    auto opened = storage::Storage::open_safely(dataDir);
    if (!opened)
        return opened.error().message();
    // A reference into `opened`, which must stay alive while the store is used.
    storage::Storage& store = opened->storage;
    const std::string now = "2025-03-01T08:00:00Z";
    if (auto added = store.upsert_account({"acc1", "email", "imap", "ana@exemplo.com.br", "Ana",
                                           "ana@exemplo.com.br", "blue", "reconnect"});
        !added)
        return added.error().message();
    if (auto begun = store.begin_mail_scope("acc1", "INBOX", "1", now); !begun)
        return begun.error().message();
    std::vector<domain::MailRecord> records;
    for (int i = 0; i < messages; ++i) {
        domain::MailRecord r;
        r.id = fmt::format("m{}", i);
        // With 3 threads, message 4 joins t1, as message 1 did; `threads` must not be 0 when there
        // are messages.
        r.thread_id = fmt::format("t{}", i % threads);
        r.remote_uid = static_cast<std::uint32_t>(i + 1);
        // One message an hour: i = 25 gives 2025-02-02T01:00:00Z. February's 28 days have room for
        // 672.
        r.sent_at = fmt::format("2025-02-{:02}T{:02}:00:00Z", 1 + i / 24, i % 24);
        r.subject = fmt::format("Pedido {}", i % threads);
        r.sender_name = "Bruno Lima";
        r.sender_address = "bruno@cliente.example";
        r.to = {{"Ana", "ana@exemplo.com.br"}};
        r.body = fmt::format("Mensagem {} do pedido {}.", i, i % threads);
        r.segments = "[]";
        records.push_back(std::move(r));
    }
    if (auto applied =
            store.apply_mail_batch("acc1", "INBOX", "1", records, static_cast<std::uint32_t>(messages), now);
        !applied)
        return applied.error().message();
    return {};
}

} // namespace corvella::app::test
