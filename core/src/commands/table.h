#pragma once
// The command table: every command the application can send, with the argument keys it reads in
// reading order, the operation it runs and the answer it writes. A command is one row here and
// one handler.

#include "commands/result.h"
#include "domain/outbox.h"
#include "domain/password.h"
#include "domain/rule.h"
#include "domain/task.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::commands {

// One argument as read, before the operation runs.
using Value =
    std::variant<std::string, std::optional<std::string>, bool, std::optional<bool>, std::uint64_t,
                 std::optional<std::vector<std::string>>, domain::outbox::SendRequest,
                 domain::outbox::NewMessageRequest, domain::outbox::DraftInput, domain::outbox::Draft,
                 domain::password::PasswordRequest, domain::task::TaskInput, domain::rule::RuleView>;

// Reads the value found under a key (null when the key is missing) or answers the fault's reason.
using ReadArgument = std::expected<Value, std::string> (*)(const nlohmann::json& value);

struct Argument {
    std::string_view key;
    ReadArgument read;
};

// What a handler gets: the engine's shared state and the arguments in the row's order.
struct Call {
    std::shared_ptr<host::Core> core;
    std::vector<Value> values;

    template <class T> T take(std::size_t index) { return std::get<T>(std::move(values.at(index))); }
};

using Handler = asio::awaitable<Answer> (*)(Call call);

// The answer a command writes on success (a failure code or a storage error's text aside).
enum class Writes {
    snapshot,
    move_reply,          // {action, snapshot}
    classification_pass, // {snapshot, processed, busy, error}
    null,
    flag,
    count,
    text,
    texts,
    messages,            // array of message views
    folder_reply,        // {role, messages, failed}
    server_search_reply, // {messages, failed}
    search_hits,
    mail_rich_or_null,
    folder_hints,
    draft_input_or_null,
    draft_or_null,
    returned_send,
    prepared_mail,
    remote_drafts_reply,
    staged_file,
    forward_files,
    tasks,
    contacts,
    aliases,
    templates,
    signatures,
    sign_in_prefs,
    ai_status,
    rules,
    subscriptions,
};

struct Command {
    std::string_view name;
    std::vector<Argument> arguments;
    std::string_view operation;
    Writes writes;
    Handler handler;
};

// Every command, in the table's order.
std::span<const Command> command_table();

// The row named exactly `name` (byte for byte, case-sensitive), or none.
const Command* find_command(std::string_view name);

// The commands whose operation is not wired yet; each answers Command "unsupported".
std::vector<std::string_view> unwired_commands();

// Argument kinds of the table.
Argument text(std::string_view key);
Argument text_opt(std::string_view key);
Argument flag(std::string_view key);
Argument flag_opt(std::string_view key);
Argument count(std::string_view key);
Argument text_list_opt(std::string_view key);
// A string is taken; anything else, a missing key included, reads as none, never as a fault.
Argument lenient_text(std::string_view key);
template <class R> Argument record(std::string_view key);

} // namespace corvella::commands
