/*
 * Runs IMAP commands over a session and gathers the server's answers into plain results. The
 * public functions wrap an inner coroutine in `network`, passing along the caller's context; the
 * inner coroutine hands a Command to `run_ok`. Those that return data collect it in locals while
 * the command runs and give it back only on success, so a failed command yields its error and no
 * partial result. The session is held by reference and must outlive the awaitable.
 */
#include "imap/commands.h"

#include <algorithm>
#include <charconv>

namespace corvella::imap {
namespace {

using imap::session::Result;
namespace response = imap::response;

// Accepts only text that is a number from end to end: "42" parses, while "", "42x" and a value too
// large for T all give nothing.
template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> flag_list(std::string_view text) {
    std::vector<std::string> out;
    // Text without its parentheses gives an empty list, the same as "()".
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return out;
    text = text.substr(1, text.size() - 2);
    while (!text.empty()) {
        const auto space = text.find(' ');
        // A space at position 0 comes from a leading or doubled space and yields no flag. When no
        // space is left, `space` is npos and the substr takes the whole remainder.
        if (space != 0)
            out.emplace_back(text.substr(0, space));
        if (space == std::string_view::npos)
            break;
        text.remove_prefix(space + 1);
    }
    return out;
}

// SELECT or EXAMINE (RFC 3501 sections 6.3.1 and 6.3.2).
asio::awaitable<Result<SelectResult>> open_folder(imap::Session& session, std::string verb,
                                                  std::string folder) {
    SelectResult result;
    // A plain lambda, not a coroutine, so it may capture: `result` lives in this coroutine's frame
    // and stays valid while `run_ok` is awaited. A repeated answer replaces the earlier value.
    auto gather = [&](response::Response& r) {
        if (auto* f = std::get_if<response::Flags>(&r)) {
            result.flags = std::move(f->flags);
        } else if (auto* c = std::get_if<response::Count>(&r)) {
            if (c->kind == response::Count::Kind::exists)
                result.exists = c->number;
            else if (c->kind == response::Count::Kind::recent)
                result.recent = c->number;
        } else if (auto* s = std::get_if<response::StatusResponse>(&r); s && s->code) {
            const auto& code = *s->code;
            // For the numeric codes, an argument that does not parse stores an empty value and
            // does not fail the command.
            if (code.name == "UNSEEN")
                result.unseen = number<std::uint32_t>(code.arguments);
            else if (code.name == "UIDNEXT")
                result.uid_next = number<std::uint32_t>(code.arguments);
            else if (code.name == "UIDVALIDITY")
                result.uid_validity = number<std::uint32_t>(code.arguments);
            else if (code.name == "HIGHESTMODSEQ")
                result.highest_modseq = number<std::uint64_t>(code.arguments);
            else if (code.name == "PERMANENTFLAGS")
                result.permanent_flags = flag_list(code.arguments);
        }
        return true;
    };
    // `mailbox` returns a reference to the temporary Command, which lives until this whole
    // expression, the await included, has ended.
    auto done = co_await session.run_ok(Command(verb).mailbox(folder), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return result;
}

// Does the work of `search` below with a vector: UIDs are appended as they arrive and sorted once
// at most, without a tree node for each.
asio::awaitable<Result<std::vector<std::uint32_t>>> sorted_search(imap::Session& session, SearchKeys criteria,
                                                                  bool esearch) {
    std::vector<std::uint32_t> uids;
    auto gather = [&](response::Response& r) {
        if (auto* s = std::get_if<response::Search>(&r))
            uids.insert(uids.end(), s->numbers.begin(), s->numbers.end());
        return true;
    };
    Command command("UID SEARCH");
    if (esearch) {
        const std::string all[] = {"ALL"}; // "(ALL)": a parenthesised list of one atom
        // Has to come before the criteria are added, giving for example "UID SEARCH RETURN (ALL)
        // UNSEEN".
        command.atom("RETURN").fetch_items(all);
    }
    auto done = co_await session.run_ok(std::move(command.parts(criteria)), gather);
    if (!done)
        co_return std::unexpected(done.error());
    // Both answers come ascending from the servers we know, so the sort finds its work done.
    if (!std::ranges::is_sorted(uids))
        std::ranges::sort(uids);
    // `unique` drops only equal neighbours, so it needs the order established above: answers {3,
    // 5} and {5, 9} are gathered as 3, 5, 5, 9 and end as 3, 5, 9.
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    co_return uids;
}

asio::awaitable<Result<std::set<std::uint32_t>>> search(imap::Session& session, SearchKeys criteria) {
    // The set keeps the UIDs ascending and free of duplicates, also across several answers.
    std::set<std::uint32_t> uids;
    auto gather = [&](response::Response& r) {
        if (auto* s = std::get_if<response::Search>(&r))
            uids.insert(s->numbers.begin(), s->numbers.end());
        return true;
    };
    auto done = co_await session.run_ok(Command("UID SEARCH").parts(criteria), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return uids;
}

asio::awaitable<Result<std::set<std::string>>> capability(imap::Session& session) {
    std::set<std::string> names;
    auto gather = [&](response::Response& r) {
        // Names from several answers are merged. They are compared exactly as the reader delivers
        // them, with no case folding here.
        if (auto* c = std::get_if<response::Capability>(&r))
            names.insert(c->names.begin(), c->names.end());
        return true;
    };
    auto done = co_await session.run_ok(Command("CAPABILITY"), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return names;
}

// For commands whose only result is success or failure. The command is taken by value so that this
// coroutine's frame owns it once the caller's temporary is gone.
asio::awaitable<Result<void>> plain(imap::Session& session, Command command) {
    co_return co_await session.run_ok(std::move(command));
}

} // namespace

// An empty `uids` makes `set` refuse the command, so a caller with nothing to copy gets an error,
// not a silent success.
asio::awaitable<Outcome<void>> uid_copy(std::string context, imap::Session& session,
                                        std::vector<std::uint32_t> uids, std::string folder) {
    co_return co_await network(session, std::move(context),
                               plain(session, Command("UID COPY").set(uids).mailbox(folder)));
}

asio::awaitable<Outcome<std::set<std::uint32_t>>> uid_search(std::string context, imap::Session& session,
                                                             SearchKeys criteria) {
    // An Asio awaitable does not start until it is awaited, so calling `search` here sends nothing
    // by itself; `network` receives it unstarted.
    co_return co_await network(session, std::move(context), search(session, std::move(criteria)));
}

// RETURN is extension syntax, so `esearch` may be true only for a server that announces ESEARCH.
asio::awaitable<Outcome<std::vector<std::uint32_t>>>
uid_search_sorted(std::string context, imap::Session& session, SearchKeys criteria, bool esearch) {
    co_return co_await network(session, std::move(context),
                               sorted_search(session, std::move(criteria), esearch));
}

// Takes a command the caller has built; its untagged answers are not handed back.
asio::awaitable<Outcome<void>> command(std::string context, imap::Session& session, Command command) {
    co_return co_await network(session, std::move(context), plain(session, std::move(command)));
}

// RFC 3501 section 6.3.3.
asio::awaitable<Outcome<void>> create(std::string context, imap::Session& session, std::string folder) {
    co_return co_await network(session, std::move(context),
                               plain(session, Command("CREATE").mailbox(folder)));
}

asio::awaitable<Outcome<SelectResult>> select(std::string context, imap::Session& session,
                                              std::string folder) {
    co_return co_await network(session, std::move(context),
                               open_folder(session, "SELECT", std::move(folder)));
}

// Gathers the same answers as `select`, but EXAMINE opens the folder read-only.
asio::awaitable<Outcome<SelectResult>> examine(std::string context, imap::Session& session,
                                               std::string folder) {
    co_return co_await network(session, std::move(context),
                               open_folder(session, "EXAMINE", std::move(folder)));
}

asio::awaitable<Outcome<std::set<std::string>>> capabilities(std::string context, imap::Session& session) {
    co_return co_await network(session, std::move(context), capability(session));
}

// Sends the command only; the Session object remains the caller's to dispose of.
asio::awaitable<Outcome<void>> logout(std::string context, imap::Session& session) {
    co_return co_await network(session, std::move(context), plain(session, Command("LOGOUT")));
}

} // namespace corvella::imap
