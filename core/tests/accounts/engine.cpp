/*
 * Gives a test an engine core on a real database in a folder of its own, with helpers to fill it
 * and to run commands through the bus. The constructor opens the database and builds the core
 * without a host; the destructor takes both down and deletes the folder. Helpers that return
 * nothing stop at a failed assertion, but the calling test runs on.
 */
#include "engine.h"

#include "../support/command_bus.h"
#include "commands/dispatch.h"
#include "storage/lock.h"
#include "sync/watchers.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace corvella::testing {

namespace {

std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvella-accounts-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer, and the same string then holds the path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

Engine::Engine() : folder(make_temp_dir()) {
    auto connection =
        storage::open_connection((folder / "corvella.sqlite3").string(), storage::kReadWriteFlags);
    // Failures are thrown because the fatal GoogleTest assertions cannot be used in a constructor.
    if (!connection)
        throw std::runtime_error(connection.error().message());
    auto opened = storage::Storage::from_connection(std::move(*connection));
    if (!opened)
        throw std::runtime_error(opened.error().message());
    core = std::make_shared<host::Core>(storage::LockFile(-1), std::move(*opened), folder, folder / "cache",
                                        folder / "downloads", nullptr);
}

Engine::~Engine() {
    // Watchers started by the account commands hold the core until they are stopped.
    sync::watchers(*core).stop_all();
    // The core is dropped before the folder is deleted, so that the database is not removed from
    // under it. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    core.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

commands::Answer Engine::call(const std::string& name, nlohmann::json args) {
    return corvella::testing::dispatch(core, name, std::move(args));
}

nlohmann::json Engine::ok(const std::string& name, nlohmann::json args) {
    auto answer = call(name, std::move(args));
    if (!answer) {
        ADD_FAILURE() << name << " failed: " << answer.error().field;
        return nullptr;
    }
    return nlohmann::json::parse(*answer);
}

// The mirror image of ok(): here an answer is the failure, and the empty text returned with it
// matches no error code.
std::string Engine::code(const std::string& name, nlohmann::json args) {
    auto answer = call(name, std::move(args));
    if (answer) {
        ADD_FAILURE() << name << " answered " << *answer;
        return {};
    }
    return answer.error().field;
}

void Engine::sql(const std::string& batch) {
    auto done = store().with_connection([&](storage::Connection& db) { return db.exec(batch.c_str()); });
    ASSERT_TRUE(done) << done.error().message() << "\n" << batch;
}

std::string Engine::scalar(const std::string& query) {
    auto value = store().with_connection([&](storage::Connection& db) {
        return db.query_row(query, [](const storage::Row& row) -> storage::StorageResult<std::string> {
            if (row.is_null(0))
                return std::string("NULL");
            if (auto text = row.text(0))
                return text;
            auto number = row.integer<std::int64_t>(0);
            if (!number)
                return std::unexpected(number.error());
            return std::to_string(*number);
        });
    });
    if (!value) {
        ADD_FAILURE() << value.error().message();
        return {};
    }
    return value->value_or("<none>");
}

void Engine::add_account(const std::string& id, const std::string& provider, const std::string& address,
                         const std::string& state) {
    domain::AccountRecord account{id, "email", provider, address, "Conta " + id, address, "mata", state};
    ASSERT_TRUE(store().upsert_account(account));
}

// The scope is begun before the batch is applied, and both calls must name the same account,
// folder and "7".
void Engine::add_inbox(const std::string& account, const std::vector<domain::MailRecord>& messages) {
    ASSERT_TRUE(store().begin_mail_scope(account, "INBOX", "7", "1700000000"));
    ASSERT_TRUE(store().apply_mail_batch(account, "INBOX", "7", messages, std::nullopt, "1700000000"));
}

// All messages of one call get the same labels; different labels take separate calls.
void Engine::add_gmail(const std::string& account, const std::vector<domain::MailRecord>& messages,
                       const std::vector<std::string>& labels) {
    std::vector<storage::gmail_api::FetchedMessage> fetched;
    for (const auto& message : messages)
        fetched.push_back({message, labels});
    ASSERT_TRUE(store().apply_gmail_api(account, fetched, {}, std::string("100")));
}

domain::MailRecord mail(const std::string& id, const std::string& thread, const std::string& sent_at,
                        const std::string& subject, const std::string& body) {
    domain::MailRecord record;
    record.id = id;
    record.thread_id = thread;
    record.subject = subject;
    record.sender_name = "Ana";
    record.sender_address = "ana@exemplo.com.br";
    record.to = {{"", "eu@exemplo.com.br"}};
    record.sent_at = sent_at;
    record.body = body;
    // The number is derived from the id, so the same id gets the same one again within a run. The
    // remainder plus one lies between 1 and 100000 and is never 0.
    record.remote_uid = static_cast<std::uint32_t>(std::hash<std::string>{}(id) % 100000 + 1);
    return record;
}

} // namespace corvella::testing
