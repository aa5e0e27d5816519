/*
 * Delivers one mail message over an authenticated SMTP connection, or hands it to a REST callback
 * when the login calls for that. open_smtp builds a State in stages (dial, optional STARTTLS
 * upgrade, sign-in) and wraps it in an SmtpConnection; send_message then runs the transaction,
 * QUIT and close on it, while check_smtp leaves the transaction out. The stages share the State's
 * stream, receive buffer and extension set, so commands must run one at a time, with the reply
 * read before the next command. Failures are sorted by how far the exchange got, because that
 * decides whether sending again could deliver the message twice.
 */
#include "smtp/client.h"

#include <algorithm>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <openssl/ssl.h>

namespace corvella::smtp {

// The hello name: the IPv4 loopback as an address literal, so no local host name leaks out.
constexpr std::string_view hello = "EHLO [127.0.0.1]";
// At most this many 334 challenges are answered in one AUTH exchange.
constexpr int max_challenges = 10;
// Checked while the buffer holds no complete line, so it can be passed by up to one 4096-byte read
// before the connection is given up.
constexpr std::size_t max_reply_line = 64 * 1024;
// Together with the line limit this bounds the memory a server can take by sending continuation
// lines without end.
constexpr std::size_t max_reply_lines = 1000;

// A Reply handed out by State::reply has at least one entry in lines, possibly an empty text;
// transaction relies on that when it takes the front one.
struct Reply {
    int code = 0;
    std::vector<std::string> lines; // texts after "ddd-" / "ddd "
};

// A socket or TLS error, including the peer closing, is failed; bytes that arrive but break the
// reply format or its limits are unreadable.
enum class Io { failed, unreadable };

struct SmtpConnection::State {
    State(asio::ip::tcp::socket socket, asio::ssl::context ctx)
        : context(std::move(ctx)), stream(std::move(socket), context) {}

    // Declared before stream because members are initialized in declaration order and the stream
    // is built from this context.
    asio::ssl::context context;
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    // Chooses between the TLS stream and the bare socket under it for reads and writes. It turns
    // true after a completed handshake and stays so.
    bool tls = false;
    // Received bytes not yet consumed as lines. One read may bring several lines, so the rest
    // waits here for the next call of line.
    std::string buffer;
    std::set<std::string> extensions;

    // The text is taken by value so that it lives in the coroutine frame until the whole write is
    // done; asio::buffer merely points at it.
    asio::awaitable<std::expected<void, Io>> write(std::string bytes) {
        std::error_code ec;
        if (tls)
            co_await asio::async_write(stream, asio::buffer(bytes),
                                       asio::redirect_error(asio::use_awaitable, ec));
        else
            co_await asio::async_write(stream.next_layer(), asio::buffer(bytes),
                                       asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return std::unexpected(Io::failed);
        co_return std::expected<void, Io>{};
    }

    // Hands out one line without its CRLF, reading more when the buffer has no complete one. With
    // "250 a\r\n250 b\r\n" buffered, two calls return "250 a" and "250 b" without touching the
    // socket.
    asio::awaitable<std::expected<std::string, Io>> line() {
        while (true) {
            const auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                auto out = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                co_return out;
            }
            if (buffer.size() > max_reply_line)
                co_return std::unexpected(Io::unreadable);
            char chunk[4096];
            std::error_code ec;
            std::size_t n = 0;
            if (tls)
                n = co_await stream.async_read_some(asio::buffer(chunk),
                                                    asio::redirect_error(asio::use_awaitable, ec));
            else
                n = co_await stream.next_layer().async_read_some(
                    asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
            // Appended before the error test, with n being 0 when nothing was read; after an error
            // the line is abandoned even if part of it arrived.
            buffer.append(chunk, n);
            if (ec)
                co_return std::unexpected(Io::failed);
        }
    }

    // One reply, single or multi-line (RFC 5321 section 4.2).
    asio::awaitable<std::expected<Reply, Io>> reply() {
        Reply r;
        while (true) {
            auto l = co_await line();
            if (!l)
                co_return std::unexpected(l.error());
            const auto& s = *l;
            // A line needs three digits, the first from 2 to 5, then nothing, a space or a hyphen.
            // "250", "250 ok" and "250-SIZE" pass; "199 x" and "250ok" do not.
            if (s.size() < 3 ||
                !std::all_of(s.begin(), s.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) ||
                s[0] < '2' || s[0] > '5' || (s.size() > 3 && s[3] != ' ' && s[3] != '-'))
                co_return std::unexpected(Io::unreadable);
            const int code = (s[0] - '0') * 100 + (s[1] - '0') * 10 + (s[2] - '0');
            // The lines of a multi-line reply must repeat one code; a change means that the
            // replies can no longer be told apart.
            if (!r.lines.empty() && code != r.code)
                co_return std::unexpected(Io::unreadable);
            r.code = code;
            r.lines.push_back(s.size() > 4 ? s.substr(4) : "");
            if (r.lines.size() > max_reply_lines)
                co_return std::unexpected(Io::unreadable);
            // A space or a bare code marks the last line, a hyphen announces another one.
            if (s.size() == 3 || s[3] == ' ')
                co_return r;
        }
    }

    // Adds the line end itself, so the text must hold exactly one command without CRLF. An empty
    // text sends a blank line, which authenticate uses as an answer to a challenge.
    asio::awaitable<std::expected<Reply, Io>> command(std::string text) {
        if (auto w = co_await write(text + "\r\n"); !w)
            co_return std::unexpected(w.error());
        co_return co_await reply();
    }

    asio::awaitable<std::expected<void, Io>> handshake(std::string host) {
        std::error_code ec;
        // Used as a test: an error means that the host is a name and not an IP address.
        asio::ip::make_address(host, ec);
        if (ec) // RFC 6066: SNI carries host names only
            SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
        ec.clear();
        co_await stream.async_handshake(asio::ssl::stream_base::client,
                                        asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // Called while the stream still holds the failed session, from whose handle the
            // certificate details can be read.
            net::note_refused_certificate("SMTP", host, stream.native_handle());
            co_return std::unexpected(Io::failed);
        }
        tls = true;
        co_return std::expected<void, Io>{};
    }

    // EHLO, keeping the keywords of its reply (the first line is the server's greeting name).
    asio::awaitable<bool> ehlo() {
        auto r = co_await command(std::string(hello));
        if (!r || r->code != 250)
            co_return false;
        // Replaced as a whole, so after STARTTLS nothing announced in the clear is kept, as RFC
        // 3207 requires.
        extensions.clear();
        for (std::size_t i = 1; i < r->lines.size(); ++i) {
            std::string line = r->lines[i];
            // ASCII only: std::toupper is undefined for the negative chars of UTF-8 bytes and
            // follows the process locale, where EHLO keywords are plain ASCII (RFC 5321 4.1.1.1).
            std::transform(line.begin(), line.end(), line.begin(), [](char c) {
                return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            });
            const auto space = line.find(' ');
            extensions.insert(line.substr(0, space));
            // Records the mechanisms as separate entries: "AUTH PLAIN LOGIN" gives "AUTH",
            // "AUTH=PLAIN" and "AUTH=LOGIN". The first pass starts at the space at index 4 and
            // takes five characters up to the one at 10; the second finds no further space and
            // takes the rest.
            if (line.starts_with("AUTH "))
                for (std::size_t p = space; p != std::string::npos;) {
                    const auto next = line.find(' ', p + 1);
                    extensions.insert("AUTH=" +
                                      line.substr(p + 1, next == std::string::npos ? next : next - p - 1));
                    p = next;
                }
        }
        co_return true;
    }

    // Errors are dropped because the peer may already have closed. The TCP socket is shut
    // directly, without a TLS closing message.
    void close() {
        std::error_code ignored;
        stream.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        stream.lowest_layer().close(ignored);
    }
};

// The special members are defined here because State is complete at this point; the header has
// just its declaration, which unique_ptr cannot delete.
SmtpConnection::SmtpConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
SmtpConnection::SmtpConnection(SmtpConnection&&) noexcept = default;
SmtpConnection& SmtpConnection::operator=(SmtpConnection&&) noexcept = default;
SmtpConnection::~SmtpConnection() = default;
const std::set<std::string>& SmtpConnection::extensions() const {
    return state_->extensions;
}

namespace {

using State = SmtpConnection::State;

// Connects, performs the handshake first if TLS starts with the first byte, then reads the
// greeting and sends EHLO. With STARTTLS the greeting and this EHLO travel in the clear, and
// open_smtp upgrades afterwards. The TCP connect has its own limit inside the one open_smtp sets
// for the whole stage.
asio::awaitable<std::expected<std::unique_ptr<State>, OpenFailure>>
dial(domain::server::Login login, net::Settings settings, asio::ssl::context context) {
    const auto& server = login.server;
    auto socket = co_await net::within(settings.limits.smtp_tcp_connect,
                                       net::connect_tcp(server.smtp_host, server.smtp_port));
    // The outer test catches the expired limit, the inner one a failed connection.
    if (!socket || !*socket)
        co_return std::unexpected(OpenFailure{});
    auto state = std::make_unique<State>(std::move(**socket), std::move(context));
    if (server.smtp_security == domain::server::Security::tls && !co_await state->handshake(server.smtp_host))
        co_return std::unexpected(OpenFailure{});
    auto greeting = co_await state->reply();
    if (!greeting || greeting->code != 220 || !co_await state->ehlo())
        co_return std::unexpected(OpenFailure{});
    co_return std::move(state);
}

asio::awaitable<bool> upgrade(State& state, std::string host) {
    // A server that does not offer STARTTLS is not used in the clear.
    if (!state.extensions.contains("STARTTLS"))
        co_return false;
    auto r = co_await state.command("STARTTLS");
    if (!r || r->code != 220 || !state.buffer.empty()) // bytes before the handshake would be injected
        co_return false;
    // The second EHLO, now under TLS, is needed because the first list was dropped from trust;
    // servers often offer AUTH just after the upgrade.
    co_return co_await state.handshake(host) && co_await state.ehlo();
}

// The SASL exchange. Challenges are decoded by nobody: for LOGIN the prompts are fixed ("Username:",
// "Password:"), and XOAUTH2's error challenge only asks for an empty line before the final reply.
asio::awaitable<std::expected<void, OpenFailure>> authenticate(State& state, domain::server::Login login) {
    std::string first;
    std::vector<std::string> answers;
    // A token signs in through XOAUTH2 alone; a password takes PLAIN if offered, else LOGIN. When
    // the server offers no fitting mechanism nothing secret is sent and the failure is not marked
    // as refused.
    if (const auto* token = std::get_if<domain::server::AccessToken>(&login.secret)) {
        if (!state.extensions.contains("AUTH=XOAUTH2"))
            co_return std::unexpected(OpenFailure{});
        first = "AUTH XOAUTH2 " + net::encode_base64("user=" + login.username + "\x01" + "auth=Bearer " +
                                                     token->token + "\x01\x01");
    } else {
        const auto& password = std::get<domain::server::Password>(login.secret).password;
        if (state.extensions.contains("AUTH=PLAIN")) {
            // PLAIN is an empty authorization identity, NUL, user name, NUL, password. The leading
            // NUL is built as a one-character string because a literal would end at it.
            first =
                "AUTH PLAIN " + net::encode_base64(std::string(1, '\0') + login.username + '\0' + password);
        } else if (state.extensions.contains("AUTH=LOGIN")) {
            first = "AUTH LOGIN";
            // Given out in order, one for each challenge; further challenges get an empty line.
            answers = {net::encode_base64(login.username), net::encode_base64(password)};
        } else {
            co_return std::unexpected(OpenFailure{});
        }
    }
    auto r = co_await state.command(first);
    std::size_t answered = 0;
    while (r && r->code == 334) {
        // Ten challenges are answered; an eleventh ends the attempt.
        if (static_cast<int>(answered) >= max_challenges)
            co_return std::unexpected(OpenFailure{});
        // g++ 12 destroys temporaries of a conditional inside co_await twice: build the line first.
        std::string answer;
        if (answered < answers.size())
            answer = answers[answered];
        r = co_await state.command(std::move(answer));
        ++answered;
    }
    if (!r)
        co_return std::unexpected(OpenFailure{});
    if (r->code == 235)
        co_return std::expected<void, OpenFailure>{};
    // 535 sets refused, so callers stop using the secret; 454 leaves it false and the attempt may
    // be repeated.
    co_return std::unexpected(OpenFailure{r->code >= 500 && r->code < 600});
}

asio::awaitable<bool> starttls_stage(State& state, std::string host) {
    co_return co_await upgrade(state, host);
}

bool non_ascii(std::string_view s) {
    // char may be signed, so without the cast a UTF-8 byte would compare as negative and be
    // missed.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '<' || c == '>';
    });
}

// RFC 5321 section 4.5.2: a line that begins with "." gets one more; the data ends with CRLF "." CRLF.
std::string dot_stuffed(std::string_view bytes) {
    std::string out;
    // The final five bytes are the CRLF that may be missing plus the closing dot line; the 64th
    // part leaves room for added dots.
    out.reserve(bytes.size() + bytes.size() / 64 + 5);
    // The first byte also starts a line. ".a\r\n" becomes "..a\r\n.\r\n", and "a" becomes
    // "a\r\n.\r\n".
    bool line_start = true;
    for (const char c : bytes) {
        if (line_start && c == '.')
            out += '.';
        out += c;
        line_start = c == '\n';
    }
    if (!out.ends_with("\r\n"))
        out += "\r\n";
    out += ".\r\n";
    return out;
}

// Counts characters by the lead byte of each UTF-8 sequence, so the cut does not split one: a byte
// below 0x80 is one long, 0xC3 starts two, 0xE2 three. A sequence cut off at the end can push the
// index past the text, hence the final min.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t i = 0, seen = 0;
    while (i < text.size() && seen < count) {
        const auto c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++seen;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

// 550 gives "rejected" and 451 "temporary"; a reply of an unexpected class below 500 also counts
// as temporary.
std::unexpected<SendFailure> failed_by(int code) {
    return std::unexpected(SendFailure{SendFailure::Kind::failed, code >= 500 ? "rejected" : "temporary"});
}

// Used for any lost or unreadable reply once MAIL FROM has been attempted, even before the data is
// sent.
const std::unexpected<SendFailure> no_confirmation{
    SendFailure{SendFailure::Kind::uncertain, "no_confirmation"}};

// Runs MAIL, RCPT, DATA and the message bytes in the order SMTP demands. Extension needs and
// addresses are checked before the first command, so "invalid" means that the server has seen
// nothing of this message.
asio::awaitable<std::expected<std::string, SendFailure>> transaction(State& state, OutgoingMessage message) {
    const auto& envelope = message.envelope;
    bool utf8 = envelope.sender && non_ascii(*envelope.sender);
    for (const auto& r : envelope.recipients)
        utf8 = utf8 || non_ascii(r);
    const bool eight_bit = non_ascii(message.bytes);
    const std::unexpected<SendFailure> invalid{SendFailure{SendFailure::Kind::failed, "invalid"}};
    if ((utf8 && !state.extensions.contains("SMTPUTF8")) ||
        (eight_bit && !state.extensions.contains("8BITMIME")))
        co_return invalid;
    // A line break or bracket inside an address would let it write commands of its own.
    if ((envelope.sender && has_control(*envelope.sender)) ||
        std::any_of(envelope.recipients.begin(), envelope.recipients.end(), has_control))
        co_return invalid;

    std::string mail = "MAIL FROM:<" + envelope.sender.value_or("") + ">";
    if (utf8)
        mail += " SMTPUTF8";
    if (eight_bit)
        mail += " BODY=8BITMIME";
    auto r = co_await state.command(mail);
    if (!r)
        co_return no_confirmation;
    if (r->code / 100 != 2)
        co_return failed_by(r->code);
    // One refused recipient fails the whole message: DATA is not sent, so the recipients accepted
    // before it receive nothing either.
    for (const auto& recipient : envelope.recipients) {
        r = co_await state.command("RCPT TO:<" + recipient + ">");
        if (!r)
            co_return no_confirmation;
        if (r->code / 100 != 2)
            co_return failed_by(r->code);
    }
    r = co_await state.command("DATA");
    if (!r)
        co_return no_confirmation;
    if (r->code != 354)
        co_return failed_by(r->code);
    // Written without command because dot_stuffed already supplies the ending, and the server
    // replies after the lone dot.
    if (!co_await state.write(dot_stuffed(message.bytes)))
        co_return no_confirmation;
    r = co_await state.reply();
    if (!r)
        co_return no_confirmation;
    if (r->code / 100 != 2)
        co_return failed_by(r->code);
    const auto text = first_characters(r->lines.front(), 200);
    co_return text.empty() ? std::string("OK") : text;
}

asio::awaitable<bool> quit(State& state) {
    auto r = co_await state.command("QUIT");
    co_return r.has_value();
}

} // namespace

asio::awaitable<std::expected<SmtpConnection, OpenFailure>> open_smtp(domain::server::Login login,
                                                                      net::Settings settings) {
    auto context = net::client_context(login.server.smtp_host, settings);
    if (!context)
        co_return std::unexpected(OpenFailure{});
    const auto& limits = settings.limits;
    auto dialed = co_await net::within(limits.smtp_connect, dial(login, settings, std::move(*context)));
    if (!dialed || !*dialed)
        co_return std::unexpected(OpenFailure{});
    // Takes the State out of the nested results; from here its owner is this coroutine, and an
    // early return closes the socket through the destructors.
    auto state = std::move(**dialed);
    if (login.server.smtp_security == domain::server::Security::starttls) {
        auto upgraded =
            co_await net::within(limits.smtp_starttls, starttls_stage(*state, login.server.smtp_host));
        if (!upgraded || !*upgraded)
            co_return std::unexpected(OpenFailure{});
    }
    auto signed_in = co_await net::within(limits.smtp_sign_in, authenticate(*state, login));
    // An expired limit says nothing about the secret, so refused stays false; the case below
    // passes on what authenticate found.
    if (!signed_in)
        co_return std::unexpected(OpenFailure{});
    if (!*signed_in)
        co_return std::unexpected(signed_in->error());
    co_return SmtpConnection(std::move(state));
}

asio::awaitable<std::expected<std::string, SendFailure>> send_message(domain::server::Login login,
                                                                      OutgoingMessage message,
                                                                      net::Settings settings,
                                                                      RestSend rest_send) {
    // Such accounts do not fall back to SMTP: without a callback the message is left for a later
    // try.
    if (login.has_access_token() && login.gmail_api) {
        if (!rest_send)
            co_return std::unexpected(SendFailure{SendFailure::Kind::retry, ""});
        co_return co_await rest_send(login, message);
    }
    auto connection = co_await open_smtp(login, settings);
    if (!connection) {
        if (connection.error().refused)
            co_return std::unexpected(SendFailure{SendFailure::Kind::failed, "auth_failed"});
        co_return std::unexpected(SendFailure{SendFailure::Kind::retry, ""});
    }
    auto& state = connection->state();
    auto outcome =
        co_await net::within(settings.limits.smtp_transaction, transaction(state, std::move(message)));
    // Runs whatever the transaction gave, under its own limit, and its result is ignored because
    // the outcome is already fixed.
    co_await net::within(settings.limits.smtp_quit, quit(state));
    state.close();
    // No inner result means that the limit expired mid-transaction, when the server may already
    // have taken the message.
    if (!outcome)
        co_return std::unexpected(SendFailure{SendFailure::Kind::uncertain, "timeout"});
    co_return std::move(*outcome);
}

asio::awaitable<std::expected<void, std::string>> check_smtp(domain::server::Login login,
                                                             net::Settings settings) {
    auto connection = co_await open_smtp(login, settings);
    if (!connection)
        co_return std::unexpected(
            std::string(connection.error().refused ? "smtp_rejected" : "smtp_unreachable"));
    co_await net::within(settings.limits.smtp_quit, quit(connection->state()));
    connection->state().close();
    co_return std::expected<void, std::string>{};
}

} // namespace corvella::smtp
