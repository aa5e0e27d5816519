/*
 * Opens an authenticated IMAP session and then runs Gmail identifier fetches and IDLE on it.
 * `connect` checks the login before touching the network, then goes through TCP, TLS, greeting and
 * authentication in that order, each step under its own copy of the same limit, and hands the
 * session to the caller. `net::within` gives two layers of result: the outer one is empty when the
 * limit ran out, the inner one holds the step's own outcome, so both are tested after each step.
 * `gmail_ids` does the work for `thread_ids` and `message_ids`. `idle` differs from the rest in
 * reporting a `session::Failure` instead of a text, and keeps one `news` flag that its two helpers
 * share by reference.
 */
#include "imap/connect.h"

#include "base/text/utf8.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvella::imap {
namespace {

using response::Response;
using response::Status;
using response::StatusResponse;

constexpr std::string_view unavailable_text = "conexão IMAP indisponível";
constexpr std::string_view tls_setup_text = "TLS indisponível";
constexpr std::string_view tls_text = "certificado/conexão TLS IMAP inválido";
constexpr std::string_view greeting_text = "saudação IMAP inválida";
constexpr std::string_view closed_text = "servidor IMAP encerrou a conexão";
constexpr std::string_view refused_text = "servidor IMAP recusou a sessão";
// Serves both a LOGIN that got no usable answer and, through `login_refusal`, a temporary refusal,
// so neither is taken for a wrong password.
constexpr std::string_view login_failed_text = "autenticação IMAP falhou";
constexpr std::string_view xoauth2_text =
    "autenticação IMAP recusada; confira conta, escopo e políticas Workspace";
// Covers both size limits (100 in `gmail_ids`, 20 in `thread_ids`) and a zero UID.
constexpr std::string_view batch_text = "lote de UIDs inválido";
constexpr std::string_view fetch_text = "leitura de X-GM-THRID falhou";

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// SASL XOAUTH2: the initial response goes out once, on the first continuation request; a server
// that reports an error in a further challenge waits for an empty line before its tagged NO.
// RFC 7628 over RFC 3501 section 6.2.2.
asio::awaitable<session::Result<bool>> xoauth2(Session& session, std::string address, std::string token) {
    // The result has three outcomes: true for a tagged OK, false for any other tagged status, and
    // a failure when the exchange itself broke. `connect` folds the last two into one text.
    auto exchange = co_await session.begin(Command("AUTHENTICATE").atom("XOAUTH2"));
    if (!exchange)
        co_return std::unexpected(exchange.error());
    // "\x01" stays a literal of its own because a hex escape takes every hex digit after it:
    // "\x01auth" would read the "a" as part of the escape.
    std::string initial = "user=" + address + "\x01" + "auth=Bearer " + token + "\x01\x01";
    bool handed_out = false;
    while (true) {
        auto r = co_await exchange->read();
        if (!r)
            co_return std::unexpected(r.error());
        if (auto* k = std::get_if<response::Continuation>(&*r)) {
            // The challenge only has to be valid Base64; its decoded content is not used, since
            // the tagged status alone decides the outcome.
            if (!net::decode_base64(k->text)) {
                session.close(); // the server waits for an answer we will not give
                co_return std::unexpected(session::Failure::protocol);
            }
            // g++ 12 destroys temporaries of a conditional inside co_await twice: build the line first.
            std::string answer;
            // The first request gets the credentials. A later one finds `handed_out` set and gets
            // the empty line, so the token is not sent twice.
            if (!handed_out)
                answer = net::encode_base64(initial);
            auto written = co_await exchange->write_line(std::move(answer));
            handed_out = true;
            if (!written)
                co_return std::unexpected(written.error());
            continue;
        }
        if (auto* s = std::get_if<StatusResponse>(&*r); s && s->tag) {
            // A status with another command's tag says nothing about this exchange, so reading
            // goes on.
            if (*s->tag != exchange->tag())
                continue;
            // The exchange is marked complete only on its own tagged answer; the other ways out
            // leave the command unfinished.
            exchange->complete();
            co_return s->status == Status::ok;
        }
    }
}

// Puts the parsed status back into the "[CODE arguments] text" form that `login_refusal` takes
// apart. A code LIMIT without arguments gives "[LIMIT] " before the text, with no stray space
// inside the brackets.
std::string refusal_text(const StatusResponse& r) {
    std::string text;
    if (r.code) {
        text = "[" + r.code->name + (r.code->arguments.empty() ? "" : " " + r.code->arguments) + "] ";
    }
    return text + r.text;
}

bool atext(unsigned char c) {
    if (c >= 0x80)
        return true; // RFC 6531 UTF-8 in addresses
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Leading, trailing and doubled dots are refused up front, so the character test can simply let
// "." through without meeting an empty atom.
bool dot_atom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos)
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return c == '.' || atext(static_cast<unsigned char>(c)); });
}

// Checks only the quoting; control characters are left to `validate_address`.
bool quoted_local(std::string_view s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return false;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') {
            // The escaped character must lie before the closing quote. In "a\" (four characters,
            // quotes included) the backslash is at 2, so `i` becomes 3 and 3 + 1 >= 4 refuses it:
            // the final quote is escaped and closes nothing.
            if (++i + 1 >= s.size())
                return false;
        } else if (s[i] == '"') {
            return false;
        }
    }
    return true;
}

// Shares its name with the `domain` namespace used below. That works because a name before "::" is
// looked up only among namespaces and types, so this function does not hide it.
bool domain(std::string_view s) {
    // The search starts after the opening bracket and must first hit the closing one, which rules
    // out nested brackets and backslashes in an address literal.
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']')
        return s.find_first_of("[]\\", 1) == s.size() - 1;
    if (s.empty() || s.size() > 255)
        return false;
    std::size_t start = 0;
    while (true) {
        // Takes one label per turn. A trailing dot leaves `start` at the end of the text, which
        // gives an empty label and a refusal, as "a..b" does.
        const auto dot = s.find('.', start);
        const auto label = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (const char ch : label) {
            const auto c = static_cast<unsigned char>(ch);
            if (!(c >= 0x80 || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9')))
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

bool is_bare_address(std::string_view text) {
    // A quoted local part may itself contain "@", as in "a@b"@example.org, so the last one is the
    // separator.
    const auto at = text.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const auto local = text.substr(0, at);
    return (dot_atom(local) || quoted_local(local)) && local.size() <= 64 && domain(text.substr(at + 1));
}

std::expected<void, std::string> validate_address(std::string_view text) {
    // This must come before the ICU conversion, which replaces malformed bytes with U+FFFD and
    // would hide them from the checks that follow.
    if (!text::is_valid_utf8(text))
        return fail(invalid_address_text);
    const auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (int32_t i = 0; i < unicode.length();) {
        const auto c = unicode.char32At(i);
        // The address grammar accepts every byte from 0x80 up, so C1 controls such as U+0085
        // (bytes C2 85) have to be caught here, on whole code points.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return fail(invalid_address_text);
        // Steps over two units for a character outside the basic plane, so a surrogate pair is
        // read once.
        i += U16_LENGTH(c);
    }
    if (!is_bare_address(text))
        return fail(invalid_address_text);
    return {};
}

std::string login_refusal(std::string_view text) {
    // RFC 5530 section 3: these codes say the server could not check the credentials at all
    // (its back-end is down, the account is busy, a limit was hit, a bug). Reading them as a wrong
    // password would send the user to type a correct one again and stop the account's mail.
    if (text.starts_with('[')) {
        // The code ends at "]" or at the space before its arguments. For "[UNAVAILABLE] down"
        // `end` is 12, and the 11 characters from position 1 are the code. Without either
        // delimiter the rest of the text is taken.
        const auto end = text.find_first_of("] ", 1);
        const auto code = text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        for (const auto* temporary : {"UNAVAILABLE", "INUSE", "LIMIT", "SERVERBUG"})
            if (response::iequals(code, temporary))
                return std::string(login_failed_text);
    }
    // The root locale keeps the result independent of the user's language: under Turkish rules the
    // "I" of "IMAP" would not become a plain "i" and the search below would miss it.
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    // Both "imap" and one of the words below are needed. "IMAP access is disabled" gives
    // "imap_disabled", while "account disabled" stays "password_rejected". "habilit" is a stem
    // that matches "habilitado" as well as "desabilitado".
    if (lower.find("imap") == std::string::npos)
        return "password_rejected";
    for (const auto* word : {"enable", "disabled", "not allowed", "not permitted", "habilit", "desativ"})
        if (lower.find(word) != std::string::npos)
            return "imap_disabled";
    return "password_rejected";
}

asio::awaitable<std::expected<Session, std::string>> connect(domain::server::Login login,
                                                             net::Settings settings) {
    // These three checks come before any connection, so a login that fails them causes no traffic.
    if (login.has_access_token() && login.gmail_api)
        co_return fail("unsupported_provider");
    if (auto valid = validate_address(login.address); !valid)
        co_return std::unexpected(valid.error());
    if (auto valid = domain::server::Server::validate(login.server); !valid)
        co_return fail("invalid_server");

    const auto limit = settings.limits.network;
    // A reference into `login`, which is a by-value parameter and so lives in the coroutine frame
    // across every suspension below.
    const auto& host = login.server.imap_host;
    auto socket = co_await net::within(limit, net::connect_tcp(host, login.server.imap_port));
    if (!socket)
        co_return fail(timeout_text);
    if (!*socket)
        co_return fail(unavailable_text);

    auto context = net::client_context(host, settings);
    if (!context)
        co_return fail(tls_setup_text);
    Session session(std::move(**socket), std::move(*context), settings);

    auto handshake = co_await net::within(limit, session.handshake(host));
    if (!handshake)
        co_return fail(timeout_text);
    if (!*handshake)
        co_return fail(tls_text);

    auto greeting = co_await net::within(limit, session.read());
    if (!greeting)
        co_return fail(timeout_text);
    // A server that hung up is told apart from one that answered something unreadable; the other
    // steps do not make this distinction.
    if (!*greeting)
        co_return fail(greeting->error() == session::Failure::closed ? closed_text : greeting_text);
    const auto* hello = std::get_if<StatusResponse>(&**greeting);
    // Only an untagged OK lets the login go ahead; a BYE, for example, ends here before any
    // credentials are sent.
    if (!hello || hello->tag || hello->status != Status::ok)
        co_return fail(refused_text);
    // An OK greeting may carry a CAPABILITY code, so the session gets to see it before the first
    // command.
    session.note_capabilities(**greeting);

    if (const auto* password = std::get_if<domain::server::Password>(&login.secret)) {
        // RFC 3501 section 6.2.3.
        Command command("LOGIN");
        command.line(login.username).line(password->password);
        auto done = co_await net::within(limit, session.run(std::move(command), {}));
        if (!done)
            co_return fail(timeout_text);
        if (!*done)
            co_return fail(login_failed_text);
        // A server's NO arrives as a completed command with its status, not as a failure, so it
        // has to be tested apart. This is the one place where the server's words influence the
        // error returned.
        if ((*done)->status != Status::ok)
            co_return std::unexpected(login_refusal(refusal_text(**done)));
    } else {
        const auto& token = std::get<domain::server::AccessToken>(login.secret).token;
        // One limit spans the whole exchange, including the extra round after a refused token.
        auto done = co_await net::within(limit, xoauth2(session, login.address, token));
        if (!done)
            co_return fail(timeout_text);
        if (!*done || !**done)
            co_return fail(xoauth2_text);
    }
    co_return std::move(session);
}

asio::awaitable<std::expected<std::vector<ThreadRecord>, std::string>>
gmail_ids(Session& session, std::vector<std::uint32_t> uids, std::vector<std::string> items) {
    // Nothing to ask means no command is sent; an IMAP sequence set cannot be empty.
    if (uids.empty())
        co_return std::vector<ThreadRecord>{};
    if (uids.size() > 100 || std::find(uids.begin(), uids.end(), 0u) != uids.end())
        co_return fail(batch_text);
    std::vector<ThreadRecord> records;
    auto collect = [&](Response& r) {
        if (auto* s = std::get_if<StatusResponse>(&r))
            return s->status != Status::bye;
        auto* f = std::get_if<response::Fetch>(&r);
        // Servers may send FETCH answers nobody asked for, such as flag changes of other messages.
        // Those, and answers without a UID, are passed over. A UID that no longer exists gives no
        // record, so callers must match by `uid`, not by position.
        if (!f || !f->uid || std::find(uids.begin(), uids.end(), *f->uid) == uids.end())
            return true;
        ThreadRecord record{*f->uid, f->gmail_message_id, f->gmail_thread_id, false};
        // Without labels in the answer, as when `thread_ids` did not request them, `draft` stays
        // false.
        if (f->gmail_labels)
            record.draft = std::any_of(f->gmail_labels->begin(), f->gmail_labels->end(),
                                       [](const std::string& l) { return response::iequals(l, "\\Draft"); });
        records.push_back(std::move(record));
        return true;
    };
    Command command("UID FETCH");
    command.set(uids).fetch_items(items);
    auto done =
        co_await net::within(session.settings().limits.network, session.run_ok(std::move(command), collect));
    if (!done)
        co_return fail(timeout_text);
    if (!*done)
        co_return fail(fetch_text);
    co_return records;
}

asio::awaitable<std::expected<std::vector<ThreadRecord>, std::string>>
thread_ids(Session& session, std::vector<std::uint32_t> uids) {
    // Tighter than the limit of 100 in `gmail_ids`, so it has to be tested before delegating.
    if (uids.size() > 20)
        co_return fail(batch_text);
    // g++ 12 cannot copy string literals of a braced list into a coroutine's frame: name it first.
    std::vector<std::string> items = {"UID", "X-GM-THRID"};
    co_return co_await gmail_ids(session, std::move(uids), std::move(items));
}

asio::awaitable<std::expected<std::vector<ThreadRecord>, std::string>>
message_ids(Session& session, std::vector<std::uint32_t> uids) {
    std::vector<std::string> items = {"UID", "X-GM-MSGID", "X-GM-THRID", "X-GM-LABELS"};
    co_return co_await gmail_ids(session, std::move(uids), std::move(items));
}

namespace {

// An untagged OK, which some servers send as a keep-alive, is not news and does not end the wait.
bool is_news(const Response& r) {
    return std::holds_alternative<response::Count>(r) || std::holds_alternative<response::Fetch>(r);
}

// IDLE up to the server's "+", collecting news that arrives before it.
asio::awaitable<session::Result<Exchange>> idle_begin(Session& session, bool& news) {
    auto exchange = co_await session.begin(Command("IDLE"));
    if (!exchange)
        co_return exchange;
    while (true) {
        auto r = co_await exchange->read();
        if (!r)
            co_return std::unexpected(r.error());
        if (std::holds_alternative<response::Continuation>(*r))
            co_return exchange;
        // A tagged answer before the "+" means the server did not enter IDLE, so there is nothing
        // to end with DONE.
        if (auto* s = std::get_if<StatusResponse>(&*r); s && s->tag && *s->tag == exchange->tag()) {
            exchange->complete();
            co_return std::unexpected(session::Failure::refused);
        }
        news = news || is_news(*r);
    }
}

asio::awaitable<session::Result<void>> idle_end(Exchange& exchange, bool& news) {
    if (auto written = co_await exchange.write_line("DONE"); !written)
        co_return written;
    while (true) {
        auto r = co_await exchange.read();
        if (!r)
            co_return std::unexpected(r.error());
        // Reports may still arrive between DONE and the tagged answer, so reading continues up to
        // that tag and any news on the way is kept.
        if (auto* s = std::get_if<StatusResponse>(&*r); s && s->tag && *s->tag == exchange.tag()) {
            exchange.complete();
            if (s->status != Status::ok)
                co_return std::unexpected(session::Failure::refused);
            co_return session::Result<void>{};
        }
        news = news || is_news(*r);
    }
}

} // namespace

asio::awaitable<session::Result<bool>> idle(Session& session, net::Duration silence) {
    const auto limit = session.settings().limits.network;
    bool news = false;
    auto begun = co_await net::within(limit, idle_begin(session, news));
    if (!begun || !*begun) {
        session.close();
        // `session::Failure` is given as `io` when the limit ran out, because the inner result
        // that would hold a cause does not exist then.
        co_return std::unexpected(begun ? begun->error() : session::Failure::io);
    }
    auto& exchange = **begun;
    // News that came before the "+" skips the wait and goes straight to DONE. The timer starts
    // again with each read, so `silence` counts from the server's last response, not from the
    // start of IDLE.
    while (!news) {
        // A read abandoned by the silence timer loses nothing; the IDLE goes on to DONE.
        auto r = co_await net::within(silence, exchange.read());
        if (!r)
            break;
        if (!*r)
            co_return std::unexpected(r->error());
        // After a BYE no completion will follow, so DONE is not sent.
        if (auto* s = std::get_if<StatusResponse>(&**r); s && s->status == Status::bye) {
            session.close();
            co_return std::unexpected(session::Failure::closed);
        }
        news = is_news(**r);
    }
    // Needed after a quiet wait too, since the connection takes no other command until IDLE has
    // ended. It can still turn `news` true.
    auto done = co_await net::within(limit, idle_end(exchange, news));
    if (!done || !*done) {
        session.close();
        co_return std::unexpected(done ? done->error() : session::Failure::io);
    }
    co_return news;
}

} // namespace corvella::imap
