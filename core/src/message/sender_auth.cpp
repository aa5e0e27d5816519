/*
 * Reads the topmost Authentication-Results header into a Results value and judges from it whether
 * the address shown is the one the receiving server vouched for. The verdict weighs DMARC first,
 * then passing DKIM signatures, then a joint DKIM and SPF failure, and accepts a pass only when
 * the From field is unambiguous. The check for list unsubscription looks at DKIM alone, with a
 * stricter domain rule. Both parse the header afresh on each call, and no state is kept between
 * them.
 */
#include "message/sender_auth.h"

#include "base/text/unicode.h"

namespace corvella::message::sender_auth {
namespace {

using text::ascii_lower;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Removes (comments), nested to any depth, as RFC 5322 CFWS allows.
std::string strip_comments(std::string_view text) {
    // Depth can't drop below zero: a ")" without its "(" is simply left out, while a "(" that is
    // never closed drops the rest of the text. "dkim=pass (ok) header.d=a.example" keeps two
    // blanks in the middle, which tokens() reads as one gap.
    std::string out;
    std::size_t depth = 0;
    for (char c : text) {
        if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (depth == 0 && c != ')') {
            out.push_back(c);
        }
    }
    return out;
}

// The words are views into the segment, so the text behind it must outlive them.
std::vector<std::string_view> tokens(std::string_view segment) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < segment.size()) {
        while (i < segment.size() && is_space(segment[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < segment.size() && !is_space(segment[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(segment.substr(start, i - start));
        }
    }
    return out;
}

} // namespace

// The first property of that name wins. Leading "@" signs are dropped, so "header.i=@example.org"
// gives "example.org". The key is compared exactly, which works because read() has lowered the
// whole header.
std::optional<std::string> property(const Properties& properties, std::string_view key) {
    for (const auto& [name, value] : properties) {
        if (name == key) {
            std::string_view result = value;
            while (result.starts_with('@')) {
                result.remove_prefix(1);
            }
            return std::string(result);
        }
    }
    return std::nullopt;
}

// Equal domains align, and so do parent and child in either direction: "mail.example.org" with
// "example.org". The check for the dot keeps "myexample.org" from passing as a child of
// "example.org". Two siblings under one parent don't align.
bool aligned(std::string_view a, std::string_view b) {
    auto child_of = [](std::string_view child, std::string_view parent) {
        return child.size() > parent.size() && child.ends_with(parent) &&
               child[child.size() - parent.size() - 1] == '.';
    };
    return a == b || child_of(a, b) || child_of(b, a);
}

std::optional<std::string> sender_domain(std::string_view sender_address) {
    // The last "@" is taken because a quoted local part may hold one itself. An address that ends
    // in "@" gives an empty domain, not nothing.
    const std::size_t at = sender_address.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return ascii_lower(sender_address.substr(at + 1));
}

std::optional<Results> read(const message::Message& message) {
    // The topmost header is the one our own receiving server added; anything below it may have been
    // written by the sender.
    const auto header = message.first_header("Authentication-Results");
    if (!header) {
        return std::nullopt;
    }
    // Comments must go before the split at ";", since a comment may contain one.
    const std::string text = strip_comments(ascii_lower(*header));
    Results results;
    std::size_t start = 0;
    // The last segment sets start to one past the size, which ends the loop. A header ending in
    // ";" gives one more, empty segment, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const auto words = tokens(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (words.empty()) {
            continue;
        }
        const std::size_t equals = words.front().find('=');
        // The server's own name, which opens the header, has no "=" and is passed over here.
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view method = words.front().substr(0, equals);
        const std::string_view result = words.front().substr(equals + 1);
        Properties properties;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::size_t at = words[i].find('=');
            if (at != std::string_view::npos) {
                properties.emplace_back(std::string(words[i].substr(0, at)),
                                        std::string(words[i].substr(at + 1)));
            }
        }
        // A repeated DMARC or SPF result replaces the earlier one, while passing DKIM signatures
        // add up, as a message may carry several.
        if (method == "dmarc") {
            results.dmarc_seen = true;
            results.dmarc_result = std::string(result);
            results.dmarc_header_from = property(properties, "header.from");
        } else if (method == "spf") {
            results.spf_result = std::string(result);
        } else if (method == "dkim" && result == "pass") {
            if (auto domain = property(properties, "header.d")) {
                results.dkim_pass_domains.push_back(std::move(*domain));
            } else if (auto identity = property(properties, "header.i")) {
                const std::size_t at = identity->rfind('@');
                results.dkim_pass_domains.push_back(at == std::string::npos ? *identity
                                                                            : identity->substr(at + 1));
            }
        } else if (method == "dkim" && result == "fail") {
            results.dkim_failed = true;
        }
    }
    return results;
}

namespace {

// The receiving server judged the From field as it read it, so a pass speaks for the address shown
// only when the field reads one way to every reader: one From field holding one mailbox with nothing
// after its address, and that mailbox is the one shown. "<a@x.example> <b@y.example>" or
// "<a@x.example>b@y.example" may have been judged as either address.
std::size_t from_fields(const message::Message& message) {
    // Fields are counted in the raw headers because the parsed mailboxes of repeated From fields
    // are merged into one list.
    std::size_t fields = 0;
    for (const auto& [name, value] : message.headers) {
        fields += ascii_lower(name) == "from" ? 1 : 0;
    }
    return fields;
}

bool from_names_only(const message::Message& message, std::string_view sender_address) {
    return from_fields(message) == 1 && message.from.size() == 1 &&
           !message.from.front().text_after_address &&
           ascii_lower(message.from.front().address) == ascii_lower(sender_address);
}

} // namespace

// Not the exact opposite of from_names_only(): a message without a From field is false in both.
bool from_names_several(const message::Message& message) {
    return from_fields(message) > 1 || message.from.size() > 1 ||
           (message.from.size() == 1 && message.from.front().text_after_address);
}

std::optional<std::string> verdict(const message::Message& message, std::string_view sender_address) {
    const auto results = read(message);
    if (!results) {
        return std::nullopt;
    }
    const auto domain = sender_domain(sender_address);
    if (!domain) {
        return std::nullopt;
    }
    // DMARC names the From domain the server read; another domain than the one shown means the
    // server read another From, and no pass (DMARC or DKIM) is then about the address shown.
    const bool judged_shown =
        !results->dmarc_header_from || ascii_lower(*results->dmarc_header_from) == *domain;
    const bool passes_for_shown = judged_shown && from_names_only(message, sender_address);
    if (results->dmarc_seen) {
        // A failure counts more widely than a pass: header.from "example.org" lets a DMARC failure
        // stand against "mail.example.org", whereas a pass needs the very same domain.
        const bool is_aligned = !results->dmarc_header_from || aligned(*results->dmarc_header_from, *domain);
        if (passes_for_shown && results->dmarc_result == "pass") {
            return "verified";
        }
        if (is_aligned && results->dmarc_result == "fail") {
            return "failed";
        }
    }
    // Reached when DMARC is absent or settled nothing, for example "dmarc=none". One aligned
    // signature is then enough.
    for (const auto& signer : results->dkim_pass_domains) {
        if (passes_for_shown && aligned(signer, *domain)) {
            return "verified";
        }
    }
    // Any passing signature, even of an unrelated domain, prevents this failure, and so does an
    // SPF result such as "softfail".
    if (results->dkim_pass_domains.empty() && results->dkim_failed && results->spf_result == "fail") {
        return "failed";
    }
    return std::nullopt;
}

bool dkim_passed_for_sender(const message::Message& message, std::string_view sender_address) {
    const auto results = read(message);
    const auto domain = sender_domain(sender_address);
    if (!results || !domain || domain->empty()) {
        return false;
    }
    for (const auto& signer : results->dkim_pass_domains) {
        // Unlike aligned(), this works in one direction: "example.org" may sign for
        // "mail.example.org", but not the reverse. The size comparison comes first so that the
        // index of the dot can't wrap below zero.
        const bool parent = domain->size() > signer.size() && domain->ends_with(signer) &&
                            (*domain)[domain->size() - signer.size() - 1] == '.';
        // Every domain ends with the empty string, so an empty signer has to be ruled out
        // explicitly.
        if (!signer.empty() && (signer == *domain || parent)) {
            return true;
        }
    }
    return false;
}

} // namespace corvella::message::sender_auth
