#pragma once
// The command table: every command the application can send, with the argument keys it reads in
// reading order. A wired row is made from its handler: the handler's C++ parameters are the
// command's arguments, read from the row's keys in the row's order, and its return type decides
// how the answer is written, so a row and its handler cannot disagree at run time: a row that
// names more or fewer keys than its handler takes does not compile. Handlers live with their
// subsystems; a row without one answers Command "unsupported" after reading its arguments, so
// argument faults are answered as they will be once it is wired.

#include "base/json/fields.h"
#include "commands/result.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::commands {

struct Command;

// Reads the arguments of `command` out of `args` and runs it.
using Runner = asio::awaitable<Answer> (*)(std::shared_ptr<host::Core> core, const Command* command,
                                           nlohmann::json args);
// Reads the arguments of `command` out of `args` without running anything: the fault, or none.
using ArgumentCheck = std::optional<EngineError> (*)(const Command* command, const nlohmann::json& args);

struct Command {
    std::string_view name;
    std::vector<std::string_view> keys; // in reading order, one per argument
    Runner run;
    ArgumentCheck check;
    bool wired = false;
    bool answers_snapshot = false; // the answer is the status snapshot
};

// Every command, in the table's order.
std::span<const Command> command_table();

// The row named exactly `name` (byte for byte, case-sensitive), or none.
const Command* find_command(std::string_view name);

// The commands whose operation is not wired yet; each answers Command "unsupported".
std::vector<std::string_view> unwired_commands();

// An argument that takes a string and reads anything else, a missing key included, as none,
// never as a fault (base/json/fields.h).
using json::LenientText;

// The answer of a row whose handler is not written yet: its type comes with the handler.
struct Pending {};

using Snapshot = wire::snapshot::StatusSnapshot;

namespace rows {

template <class T> struct Reader {
    static json::Read<T> read(const nlohmann::json& value) {
        using json::decode; // records bring their own readers, found by argument-dependent lookup
        return decode(value, std::type_identity<T>{});
    }
};

template <class T> struct Unwrap { using type = T; };
template <class T> struct Unwrap<Outcome<T>> { using type = T; };
template <class R> inline constexpr bool is_snapshot = std::is_same_v<typename Unwrap<R>::type, Snapshot>;

// The shape every handler has: the engine's shared state first, then the command's arguments.
template <class F> struct Handler;
template <class R, class... A> struct Handler<asio::awaitable<R> (*)(std::shared_ptr<host::Core>, A...)> {
    using result = R;
    using arguments = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};
template <class S> struct Signature;
template <class R, class... A> struct Signature<R(A...)> {
    using result = R;
    using arguments = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};

const nlohmann::json& lookup(const nlohmann::json& args, std::string_view key);

// Reads every argument in order and stops at the first fault, answered as "key: reason".
template <class Tuple, std::size_t... I>
std::expected<Tuple, EngineError> read_arguments(const nlohmann::json& args,
                                                 std::span<const std::string_view> keys,
                                                 std::index_sequence<I...>) {
    std::tuple<std::optional<std::tuple_element_t<I, Tuple>>...> read;
    std::optional<EngineError> fault;
    auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        if (fault)
            return;
        auto value = Reader<std::tuple_element_t<K, Tuple>>::read(lookup(args, keys[K]));
        if (value)
            std::get<K>(read).emplace(std::move(*value));
        else
            fault = EngineError::invalid_arguments(std::string(keys[K]) + ": " + value.error());
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
    (void)one; // a command without arguments never calls it
    if (fault)
        return std::unexpected(std::move(*fault));
    return Tuple(std::move(*std::get<I>(read))...);
}

template <class Tuple>
std::expected<Tuple, EngineError> read_arguments(const nlohmann::json& args,
                                                 std::span<const std::string_view> keys) {
    return read_arguments<Tuple>(args, keys, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class R> Answer to_answer(R result) {
    if constexpr (std::is_same_v<R, Answer>)
        return result;
    else
        return write_result(result);
}

template <auto F>
asio::awaitable<Answer> run_handler(std::shared_ptr<host::Core> core, const Command* command,
                                    nlohmann::json args) {
    using H = Handler<decltype(F)>;
    auto read = read_arguments<typename H::arguments>(args, command->keys);
    if (!read)
        co_return std::unexpected(std::move(read.error()));
    // Built before the co_await: g++ 12 mishandles temporaries made inside a co_await expression.
    auto operation = std::apply(
        [&core](auto&&... values) { return F(std::move(core), std::forward<decltype(values)>(values)...); },
        std::move(*read));
    co_return to_answer(co_await std::move(operation));
}

template <class Arguments>
std::optional<EngineError> check_arguments(const Command* command, const nlohmann::json& args) {
    auto read = read_arguments<Arguments>(args, command->keys);
    if (!read)
        return std::move(read.error());
    return std::nullopt;
}

template <class S>
asio::awaitable<Answer> run_unwired(std::shared_ptr<host::Core>, const Command* command,
                                    nlohmann::json args) {
    auto read = read_arguments<typename Signature<S>::arguments>(args, command->keys);
    if (!read)
        co_return std::unexpected(std::move(read.error()));
    co_return std::unexpected(EngineError::command("unsupported"));
}

} // namespace rows

// The row of a wired command: `handler` is `asio::awaitable<R>(std::shared_ptr<host::Core>, A...)`,
// `keys` one key per argument A. R is the answer (an `Answer`), an `Outcome<T>` or a value T.
template <auto handler, class... Keys> Command row(std::string_view name, Keys... keys) {
    using H = rows::Handler<decltype(handler)>;
    static_assert(sizeof...(Keys) == H::arity,
                  "a command row names exactly one key per argument of its handler");
    static_assert((std::is_convertible_v<Keys, std::string_view> && ...), "argument keys are texts");
    return Command{name,
                   {std::string_view(keys)...},
                   &rows::run_handler<handler>,
                   &rows::check_arguments<typename H::arguments>,
                   true,
                   rows::is_snapshot<typename H::result>};
}

// The row of a command whose handler is not written yet, with the signature it will have:
// `S` is `R(A...)`, `keys` one key per argument A.
template <class S, class... Keys> Command unwired(std::string_view name, Keys... keys) {
    using Sig = rows::Signature<S>;
    static_assert(sizeof...(Keys) == Sig::arity,
                  "a command row names exactly one key per argument of its handler");
    return Command{name,
                   {std::string_view(keys)...},
                   &rows::run_unwired<S>,
                   &rows::check_arguments<typename Sig::arguments>,
                   false,
                   rows::is_snapshot<typename Sig::result>};
}

} // namespace corvella::commands
