/*
 * Wraps the pass and the dismissal of a folder suggestion as commands that answer with a status
 * snapshot. mail_ai_classify is mail_ai_classify_pass with its report reduced to either the
 * snapshot or the error.
 */
#include "ai/classify_commands.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "ai/classify.h"
#include "host/core.h"

namespace corvella::ai {

namespace {

Outcome<wire::snapshot::StatusSnapshot> snapshot(host::Core& core) {
    auto built = accounts::flow_snapshot(core);
    if (!built)
        return std::unexpected(accounts::ui_error(built.error()));
    return built;
}

} // namespace

asio::awaitable<Outcome<commands::ClassificationPass>>
mail_ai_classify_pass(std::shared_ptr<host::Core> core) {
    auto report = co_await classify_pass(core, snapshot_readings(core));
    // Built even when the pass ended with an error, since results saved before the failure belong
    // in the snapshot; the error then travels beside it in the reply.
    auto built = snapshot(*core);
    if (!built)
        co_return std::unexpected(std::move(built.error()));
    commands::ClassificationPass pass;
    pass.snapshot = std::move(*built);
    pass.processed = report.processed;
    pass.busy = report.busy;
    if (report.error)
        pass.error = accounts::ui_error(*report.error);
    co_return pass;
}

asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> mail_ai_classify(std::shared_ptr<host::Core> core) {
    auto pass = co_await mail_ai_classify_pass(core);
    if (!pass)
        co_return std::unexpected(std::move(pass.error()));
    // A busy pass carries no error, so the caller gets the current snapshot as if the pass had
    // run.
    if (pass->error)
        co_return std::unexpected(std::move(*pass->error));
    co_return std::move(pass->snapshot);
}

asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_ai_folder_dismiss(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id) {
    if (!core->storage.dismiss_ai_fact(account_id, message_id, storage::ai_facts::AiFactKind::folder))
        co_return std::unexpected(std::string("storage_failed"));
    co_return snapshot(*core);
}

} // namespace corvella::ai
