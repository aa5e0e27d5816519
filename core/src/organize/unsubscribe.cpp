/*
 * Lists the newsletters of all mail accounts and carries out unsubscribe requests, by a one-click
 * POST, by a mail built from a mailto link, or by noting that the web page was opened.
 * `mail_unsubscribe` looks up the stored subscription, picks its link, records the attempt as
 * uncertain before any network traffic, and overwrites that with the real result. Each road ends
 * in an `Attempt`: "requested" when the other side accepted, "failed" when it did not go through,
 * and "uncertain" when it may have. Link texts are decoded and checked before they reach a mail
 * header or an envelope.
 */
#include "organize/unsubscribe.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/identities.h"
#include "accounts/login.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "gmail/send.h"
#include "host/core.h"
#include "message/addresses.h"
#include "net/http_client.h"
#include "sync/reading_limits.h"

#include <algorithm>
#include <gmime/gmime.h>
#include <mutex>

namespace corvella::organize::unsubscribe {
namespace {

// Bounds on what a mailto link may put into the mail. Longer text is cut, not refused.
constexpr std::size_t subject_chars = 200;
constexpr std::size_t body_chars = 2000;

// The bare error converts to an `Outcome` of any value type, so functions with different results
// can share it.
std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

// Only `text` is lower-cased, so `prefix` must be given in lower case.
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// The value of a form-encoded pair: "+" is a blank, "%XY" the byte XY; a "%" without two hex
// digits stays as it is. Ill-formed UTF-8 is repaired.
std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Both digits must lie inside the text. "a+b%4" therefore becomes "a b%4", while "%41"
            // gives 4 * 16 + 1 = 65, the letter A.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && text::hex_digit_value(text[i + 1]) >= 0 &&
                   text::hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(text::hex_digit_value(text[i + 1]) * 16 +
                                     text::hex_digit_value(text[i + 2]));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            out += c;
        }
    }
    // Repaired at the end and not per escape, because one character can span several: "%C3%A9" is
    // the two bytes of "é".
    return text::to_valid_utf8(out);
}

// Control characters (C0, DEL, C1) and the Unicode line and paragraph separators become blanks:
// a subject is one header line, whatever the link's escapes spelt.
std::string one_line(std::string_view value) {
    std::string out;
    for (char32_t c : text::decode(value)) {
        // Each such character is replaced by one blank, so "Stop%0D%0ANow", once decoded, ends up
        // as "Stop  Now" with two blanks and cannot begin a second header line.
        const bool breaks = text::is_control(c) || c == 0x2028 || c == 0x2029;
        text::append_utf8(out, breaks ? U' ' : c);
    }
    return out;
}

// Exactly one mailbox with an address of the form local@domain.
std::optional<message::Mailbox> one_mailbox(std::string_view value) {
    // The cast matters: bytes of non-ASCII UTF-8 may be negative as plain char and would otherwise
    // count as control characters.
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return std::nullopt;
    auto boxes = message::read_mailboxes(value);
    // An empty text and a list of several addresses are both refused.
    if (boxes.size() != 1)
        return std::nullopt;
    const auto& address = boxes.front().address;
    // The last "@" divides the address, since a quoted local part may contain one itself.
    // Something must stand on both sides of it.
    const auto at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        std::ranges::any_of(address, [](char c) { return c == ' ' || c == ',' || c == '<' || c == '>'; }))
        return std::nullopt;
    return boxes.front();
}

// GMime has to be initialised before its other calls. The flag makes this happen once per process,
// and a second thread waits until the first has finished.
void ensure_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Gives back the one reference the pointer holds. GMime objects are reference-counted, so an
// object added to a message lives on after the local pointer is gone.
template <class T> struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <class T> using GPtr = std::unique_ptr<T, Unref<T>>;

// The caller owns the returned reference. A blank name is passed as null, which produces a bare
// address without an empty display name.
InternetAddress* mailbox_address(const message::Mailbox& box) {
    const std::string name(text::trim(box.name));
    InternetAddress* address =
        internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), box.address.c_str());
    internet_address_set_charset(address, "UTF-8");
    return address;
}

// The one place an unsubscribe mail leaves: the account's own road (the Gmail REST send for REST
// accounts, SMTP for every other), as the outbox's delivery sends any message.
asio::awaitable<std::expected<std::string, smtp::SendFailure>>
deliver(host::Core& core, domain::server::Login login, smtp::OutgoingMessage message) {
    const auto network = sync::reading_limits(core).network;
    co_return co_await smtp::send_message(std::move(login), std::move(message), network,
                                          gmail::send::rest_send(sync::rest_options(core)));
}

asio::awaitable<Attempt> one_click(host::Core& core, std::string link) {
    auto client = net::http_client(sync::reading_limits(core).network);
    // Without a client nothing can have been sent, so this is a plain failure.
    if (!client)
        co_return Attempt{"failed", "unreachable"};
    net::HttpRequest request;
    request.method = "POST";
    request.url = std::move(link);
    request.headers.push_back({"Content-Type", std::string(one_click_type)});
    request.body = std::string(one_click_body);
    request.body_limit = 1024 * 1024;
    request.report_connect = true;
    auto answer = co_await client->send(std::move(request));
    // Any HTTP answer is judged by its status alone; the body is not looked at.
    if (answer)
        co_return http_outcome(answer->status);
    // The line between the states is whether the request can have arrived. Without a connection it
    // cannot, but after a timeout or a broken exchange the server may already have acted on it.
    switch (answer.error()) {
    case net::HttpFailure::connect:
        co_return Attempt{"failed", "unreachable"};
    case net::HttpFailure::timeout:
        co_return Attempt{"uncertain", "timeout"};
    default:
        co_return Attempt{"uncertain", "network"};
    }
}

// Everything up to `deliver` happens before the mail leaves, so errors there are "failed". The
// parameters are taken by value because the coroutine outlives the call that starts it.
asio::awaitable<Attempt> by_mail(std::shared_ptr<host::Core> core, std::string account_id, std::string link) {
    auto mail = mailto(link);
    if (!mail)
        co_return Attempt{"failed", "invalid_recipient"};
    auto accounts = core->storage.mail_accounts();
    if (!accounts)
        co_return Attempt{"failed", "storage_failed"};
    auto account = std::ranges::find(*accounts, account_id, &domain::AccountRecord::id);
    if (account == accounts->end())
        co_return Attempt{"failed", "not_connected"};
    auto login = co_await accounts::login::load(core, *account, sync::reading_limits(*core).network);
    if (!login)
        co_return Attempt{"failed", login.error()};
    // The sender is the account's own address and name; the link supplies just recipient, subject
    // and body.
    auto message =
        compose_mailto(account->address, account->name, mail->recipient, mail->subject, mail->body);
    if (!message)
        co_return Attempt{"failed", "invalid_recipient"};
    auto sent = co_await deliver(*core, std::move(*login), std::move(*message));
    if (sent)
        co_return Attempt{"requested", std::nullopt};
    // A temporary failure is reported as "unreachable" and not tried again here; the user has to
    // start a new attempt. An unclear delivery keeps its own code and stays "uncertain", since the
    // mail may have gone out.
    switch (sent.error().kind) {
    case smtp::SendFailure::Kind::failed:
        co_return Attempt{"failed", sent.error().code};
    case smtp::SendFailure::Kind::retry:
        co_return Attempt{"failed", "unreachable"};
    case smtp::SendFailure::Kind::uncertain:
        co_return Attempt{"uncertain", sent.error().code};
    }
    co_return Attempt{"uncertain", sent.error().code};
}

} // namespace

std::optional<std::string> https(const SubscriptionRecord& record) {
    // The scheme is case-insensitive (RFC 3986 section 3.1), but the HTTPS client accepts only the
    // canonical lower case: the link is normalised here, once, where it is read.
    for (const auto& link : record.unsubscribe_links)
        if (starts_with_ascii_ci(link, "https://"))
            return "https://" + link.substr(8);
    return std::nullopt;
}

// Returns the first mailto link unparsed; whether its recipient is usable is decided by `mailto`.
std::optional<std::string> mailto_uri(const SubscriptionRecord& record) {
    for (const auto& link : record.unsubscribe_links)
        if (starts_with_ascii_ci(link, "mailto:"))
            return link;
    return std::nullopt;
}

std::optional<MailtoMail> mailto(std::string_view link) {
    if (!starts_with_ascii_ci(link, "mailto:"))
        return std::nullopt;
    std::string_view rest = link.substr(7);
    // The fragment is cut off before the query is split, so it cannot end up in the last value.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view path = rest, query;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        path = rest.substr(0, question);
        query = rest.substr(question + 1);
    }
    // "+" is part of an address ("list+unsub@..."), not a blank.
    std::string escaped;
    // `form_decode` would turn "+" into a blank, so it is escaped first and comes back as "+" from
    // the decoding.
    for (char c : path)
        escaped += c == '+' ? std::string("%2B") : std::string(1, c);
    // Decoded before the split, so an escaped comma (%2C) separates recipients just like a plain
    // one.
    const std::string recipients = form_decode(escaped);
    // Further recipients are dropped, and the mail goes to the first alone. Without a comma the
    // whole text is taken.
    const std::string first(text::trim(std::string_view(recipients).substr(0, recipients.find(','))));
    if (!one_mailbox(first))
        return std::nullopt;

    // Both texts have a default, so a link that names just an address still gives a complete mail.
    MailtoMail mail{first, "unsubscribe", "unsubscribe"};
    // Takes one pair per round. For "subject=Stop+it&body=&cc=x" the subject becomes "Stop it",
    // the empty body keeps its default and the unknown key is ignored, so a link cannot add
    // recipients through its query.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // After the last pair the rest becomes empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // A pair without "=" is all key with an empty value, and is skipped below.
        const auto eq = pair.find('=');
        const std::string key = text::ascii_lower(form_decode(pair.substr(0, eq)));
        const std::string value =
            eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
        if (text::trim(value).empty())
            continue;
        // If a key is repeated, the last non-blank value counts. The subject is flattened to one
        // line, while the body may keep its line breaks.
        if (key == "subject")
            mail.subject = one_line(text::prefix(value, subject_chars));
        else if (key == "body")
            mail.body = text::prefix(value, body_chars);
    }
    return mail;
}

Outcome<smtp::OutgoingMessage> compose_mailto(std::string_view sender_address, std::string_view sender_name,
                                              std::string_view recipient, std::string_view subject,
                                              std::string_view body) {
    // Both sides are checked again because this function takes plain strings and cannot rely on
    // `mailto` having run.
    auto from = one_mailbox(sender_address);
    auto to = one_mailbox(recipient);
    if (!from || !to)
        return fail("invalid_recipient");
    // Replaces any display name that was parsed out of the address.
    from->name = std::string(sender_name);
    ensure_gmime();

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    {
        // The address list takes its own reference, so the local one can be dropped at the end of
        // the block.
        GPtr<InternetAddress> address(mailbox_address(*from));
        internet_address_list_add(g_mime_message_get_from(message.get()), address.get());
    }
    {
        GPtr<InternetAddress> address(mailbox_address(*to));
        internet_address_list_add(g_mime_message_get_to(message.get()), address.get());
    }
    // Flattened here as well, so the header stays one line for any caller's subject.
    const std::string line = one_line(subject);
    g_mime_message_set_subject(message.get(), line.c_str(), "UTF-8");
    const auto at = from->address.rfind('@');
    const std::string domain = at == std::string::npos ? "localhost" : from->address.substr(at + 1);
    // The random part makes the id unique and the sender's domain completes it, as in
    // "<uuid>@example.org".
    const std::string id = accounts::random_uuid() + "@" + domain;
    g_mime_message_set_message_id(message.get(), id.c_str());
    GDateTime* now = g_date_time_new_now_utc();
    g_mime_message_set_date(message.get(), now);
    // The message holds its own reference to the date, so this one has to be released.
    g_date_time_unref(now);

    // The UTF-8 bytes as they are: g_mime_text_part_set_text would convert them to ISO-8859-1
    // whenever every character fits, which the utf-8 label set after it would then misname.
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(part.get(), "utf-8");
    {
        const std::string text = text::to_valid_utf8(body);
        // The stream copies the buffer, so `text` may end with the block while the part keeps its
        // content.
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
        GPtr<GMimeDataWrapper> content(
            g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    }
    // Must come after the content is set, because the choice depends on the bytes. The 7-bit limit
    // makes GMime pick a transfer encoding for non-ASCII text, so the mail also passes servers
    // that accept only 7-bit lines.
    g_mime_part_set_content_encoding(
        GMIME_PART(part.get()),
        g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(part.get()));

    // A clone of the defaults, so the change below does not reach other GMime users in the
    // process. The DOS format writes CRLF, the line ending SMTP requires.
    GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    // The string belongs to the caller and is released with `g_free` once its bytes are in
    // `outgoing`.
    char* bytes = g_mime_object_to_string(GMIME_OBJECT(message.get()), options);
    g_mime_format_options_free(options);
    if (!bytes)
        return fail("invalid_recipient");
    smtp::OutgoingMessage outgoing;
    // The envelope takes the parsed addresses without display names, so it agrees with the headers
    // written above.
    outgoing.envelope.sender = from->address;
    outgoing.envelope.recipients = {to->address};
    outgoing.bytes = bytes;
    g_free(bytes);
    return outgoing;
}

Attempt http_outcome(int status) {
    if (status >= 200 && status <= 299)
        return {"requested", std::nullopt};
    // A redirect does not say whether the request was processed, so 302 gives "uncertain" with
    // "http_302", while 404 gives "failed" with "http_404".
    if (status >= 300 && status <= 399)
        return {"uncertain", "http_" + std::to_string(status)};
    return {"failed", "http_" + std::to_string(status)};
}

// All or nothing: if one account cannot be read, the whole list fails instead of looking complete
// without it. `now` is a parameter, so the caller decides which moment the storage query is based
// on.
Outcome<std::vector<Subscription>> list(storage::Storage& storage,
                                        std::chrono::system_clock::time_point now) {
    auto accounts = storage.mail_accounts();
    if (!accounts)
        return fail("storage_failed");
    std::vector<Subscription> views;
    for (const auto& account : *accounts) {
        auto records = storage.subscriptions(account.id, now);
        if (!records)
            return fail("storage_failed");
        for (auto& r : *records) {
            const auto page = https(r);
            const auto mail_link = mailto_uri(r);
            Subscription view;
            view.account_id = account.id;
            view.key = r.key;
            view.list_id = r.list_id;
            view.list_name = r.list_name;
            view.sender = r.sender_name;
            view.sender_address = r.sender_address;
            view.total = r.total;
            view.last_30_days = r.last_30_days;
            view.last_at = r.last_at;
            view.threads = r.threads;
            // Needs both the stored flag and an https link, the same test `mail_unsubscribe`
            // makes, so the screen does not offer a method that would be refused.
            view.one_click = r.one_click && page.has_value();
            // The link is parsed in full here, so a mailto link without a usable recipient is not
            // offered.
            view.mailto = mail_link && mailto(*mail_link);
            view.page = page;
            view.organized = r.organized;
            view.not_newsletter = r.not_newsletter;
            view.unsubscribe_state = r.unsubscribe_state;
            view.unsubscribe_method = r.unsubscribe_method;
            view.unsubscribe_at = r.unsubscribe_at;
            // An attempt without a detail is stored with an empty one.
            if (r.unsubscribe_detail && !r.unsubscribe_detail->empty())
                view.unsubscribe_detail = r.unsubscribe_detail;
            views.push_back(std::move(view));
        }
    }
    return views;
}

asio::awaitable<Outcome<std::vector<Subscription>>> mail_subscriptions(std::shared_ptr<host::Core> core) {
    co_return list(core->storage, core->clock());
}

asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_subscription_mark(std::shared_ptr<host::Core> core, std::string account_id, std::string key,
                       std::optional<bool> organized, std::optional<bool> not_newsletter) {
    if (!core->storage.mark_subscription(account_id, key, organized, not_newsletter))
        co_return fail("storage_failed");
    // Taken after the mark is stored, so the snapshot is built on the new state.
    auto snapshot = accounts::flow_snapshot(*core);
    if (!snapshot)
        co_return fail(accounts::ui_error(snapshot.error()));
    co_return std::move(*snapshot);
}

asio::awaitable<Outcome<std::vector<Subscription>>> mail_unsubscribe(std::shared_ptr<host::Core> core,
                                                                     std::string account_id, std::string key,
                                                                     std::string method) {
    // The links come from storage by account and key, not from the caller, who names just the
    // method.
    auto records = core->storage.subscriptions(account_id, core->clock());
    if (!records)
        co_return fail("storage_failed");
    auto record = std::ranges::find(*records, key, &SubscriptionRecord::key);
    if (record == records->end())
        co_return fail("not_connected");
    // "unsupported" is no code of the screens: it reaches them as "network_failed".
    const auto unsupported = fail(accounts::ui_error("unsupported"));

    Attempt attempt;
    if (method == "page") {
        // Nothing is sent for this method; the attempt is merely recorded as "opened", provided
        // there is a page to open.
        if (!https(*record))
            co_return unsupported;
        attempt = {"opened", std::nullopt};
    } else if (method == "oneClick" || method == "mailto") {
        // The stored flag is required as well as the link: an https link alone may be an ordinary
        // page that does not expect the POST.
        const auto link =
            method == "oneClick" ? (record->one_click ? https(*record) : std::nullopt) : mailto_uri(*record);
        if (!link)
            co_return unsupported;
        // Written before the request leaves. If the program stops midway, the record then says
        // "uncertain" and not that nothing was tried; if it cannot be written, nothing is sent.
        if (!core->storage.record_unsubscribe(account_id, key, "uncertain", method, "in_progress"))
            co_return fail("storage_failed");
        // Separate statements: g++ 12 mishandles a co_await inside a conditional expression.
        if (method == "oneClick")
            attempt = co_await one_click(*core, *link);
        else
            attempt = co_await by_mail(core, account_id, *link);
    } else {
        // An unknown method ends here, before anything has been recorded or sent.
        co_return unsupported;
    }
    // Replaces the "in_progress" entry. A failed attempt is no error of this command: it is stored
    // like a success, and the caller finds it in the returned list.
    if (!core->storage.record_unsubscribe(account_id, key, attempt.state, method,
                                          attempt.detail.value_or("")))
        co_return fail("storage_failed");
    auto views = list(core->storage, core->clock());
    if (!views)
        co_return fail(views.error());
    co_return std::move(*views);
}

} // namespace corvella::organize::unsubscribe
