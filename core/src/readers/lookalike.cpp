/*
 * Decides whether a sender's domain imitates one the user knows, and which display names may stand
 * beside an address. Guard::build enters the own, written and brand domains in that order and then
 * the trusted ones, which go into known_ only. Guard::check answers from the kept answers or
 * through compare, which reads the host as it shows, settles known domains first and then tests
 * the entries one by one. Entry and sender both pass through split_host and skeleton, so they are
 * compared in the same form.
 */
#include "readers/lookalike.h"

#include "base/text/shown.h"
#include "base/text/unicode.h"
#include "storage/storage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <idn2.h>

namespace corvella::readers::lookalike {

namespace {

// Well-known domains that phishing imitates, for users in Brazil: mail providers, payment services
// and banks, government services, shops, social networks, work and software services.
constexpr std::array<std::string_view, 50> brand_list = {
    "gmail.com",
    "google.com",
    "outlook.com",
    "hotmail.com",
    "live.com",
    "microsoft.com",
    "yahoo.com",
    "icloud.com",
    "apple.com",
    "uol.com.br",
    "paypal.com",
    "mercadopago.com.br",
    "picpay.com",
    "pagseguro.com.br",
    "nubank.com.br",
    "itau.com.br",
    "bradesco.com.br",
    "santander.com.br",
    "bb.com.br",
    "caixa.gov.br",
    "bancointer.com.br",
    "c6bank.com.br",
    "btgpactual.com",
    "sicredi.com.br",
    "sicoob.com.br",
    "gov.br",
    "fazenda.gov.br",
    "inss.gov.br",
    "correios.com.br",
    "serasa.com.br",
    "mercadolivre.com.br",
    "amazon.com.br",
    "amazon.com",
    "shopee.com.br",
    "magazineluiza.com.br",
    "americanas.com.br",
    "aliexpress.com",
    "ifood.com.br",
    "netflix.com",
    "spotify.com",
    "facebook.com",
    "instagram.com",
    "whatsapp.com",
    "linkedin.com",
    "tiktok.com",
    "github.com",
    "dropbox.com",
    "docusign.com",
    "zoom.us",
    "adobe.com",
};

// Public suffixes of two labels (second label and country code); only membership matters.
constexpr std::array<std::string_view, 34> two_label_suffixes = {
    "com.br", "net.br", "org.br", "gov.br", "edu.br", "art.br", "adv.br", "eng.br", "med.br",
    "ind.br", "co.uk",  "org.uk", "ac.uk",  "gov.uk", "com.au", "net.au", "org.au", "co.jp",
    "ne.jp",  "co.nz",  "co.za",  "co.in",  "co.kr",  "co.il",  "com.mx", "com.ar", "com.pt",
    "com.co", "com.pe", "com.cl", "com.cn", "com.tr", "com.sg", "com.hk",
};

// `from` has to be lower case, because skeleton looks characters up after lower-casing them. Each
// character is replaced once and the result is not looked up again, so `to` must already be the
// final letter: the Cyrillic letter that looks like "i" maps straight to "l", as "i" itself does.
struct Confusable {
    char32_t from;
    std::u32string_view to; // empty: removed
};

// Characters read as the Latin letter they resemble; applied after lower-casing.
constexpr std::array<Confusable, 37> confusables = {{
    {U'-', U""},       {U'_', U""},       {U'0', U"o"},      {U'1', U"l"},      {U'i', U"l"},
    {U'|', U"l"},      {U'3', U"e"},      {U'4', U"a"},      {U'5', U"s"},      {U'8', U"b"},
    {U'9', U"g"},      {U'\u03b1', U"a"}, {U'\u0430', U"a"}, {U'\u03b3', U"y"}, {U'\u0443', U"y"},
    {U'\u03b5', U"e"}, {U'\u0435', U"e"}, {U'\u03b9', U"l"}, {U'\u0456', U"l"}, {U'\u04cf', U"l"},
    {U'\u03ba', U"k"}, {U'\u043a', U"k"}, {U'\u03bd', U"v"}, {U'\u03bf', U"o"}, {U'\u043e', U"o"},
    {U'\u03c1', U"p"}, {U'\u0440', U"p"}, {U'\u03c4', U"t"}, {U'\u0442', U"t"}, {U'\u03c7', U"x"},
    {U'\u0445', U"x"}, {U'\u03f2', U"c"}, {U'\u0441', U"c"}, {U'\u0432', U"b"}, {U'\u043c', U"m"},
    {U'\u043d', U"h"}, {U'\u0455', U"s"},
}};

// Names this short or shorter are only compared through their skeleton: one changed letter of a
// short name gives too many unrelated real domains.
constexpr std::size_t min_name_for_distance = 5;
// Counted after folding. "bb" from bb.com.br has two characters and is therefore skipped by every
// test in compare; "uol" has three and takes part.
constexpr std::size_t min_skeleton_length = 3;

// Steps by whole characters from both ends, so a multi-byte white-space character is never cut in
// half. The result is a view into the argument and lives only as long as that text does.
std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        std::size_t length = 0;
        if (!text::is_white_space(text::char_at(s, 0, &length))) {
            break;
        }
        s.remove_prefix(length);
    }
    while (!s.empty()) {
        std::size_t start = text::floor_boundary(s, s.size() - 1);
        if (!text::is_white_space(text::char_at(s, start))) {
            break;
        }
        s = s.substr(0, start);
    }
    return s;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

// Trimmed, without trailing dots, ASCII letters lower-cased.
std::string normal_host(std::string_view host) {
    // White space goes first, since a dot before a trailing space would otherwise not be at the
    // end: "itau.com.br. " becomes "itau.com.br".
    host = trim(host);
    while (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    return ascii_lower(host);
}

// The labels are views into `host`, so the caller must keep that text alive while using them.
// Empty labels are dropped: "a..b" gives "a" and "b", and a trailing dot adds nothing.
std::vector<std::string_view> labels(std::string_view host) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!label.empty()) {
            out.push_back(label);
        }
        if (dot == std::string_view::npos) {
            return out;
        }
        start = dot + 1;
    }
}

// Optimal string alignment distance over characters.
std::size_t osa_distance(std::u32string_view a, std::u32string_view b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. Row
    // and column 0 stand for the empty prefix, hence the extra one in each dimension.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring characters swapped count as one edit, not two: "payapl" is at
            // distance 1 from "paypal". Both indexes must be past 1, or the look back by two would
            // leave the table.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// A domain that libidn2 can't convert comes back unchanged, so compare always has some text to
// work with. The converted string is allocated by the library and has to be released with
// idn2_free after it is copied.
std::string to_unicode(const std::string& ascii_domain) {
    char* converted = nullptr;
    if (idn2_to_unicode_8z8z(ascii_domain.c_str(), &converted, 0) != IDN2_OK || converted == nullptr) {
        return ascii_domain;
    }
    std::string out(converted);
    idn2_free(converted);
    return out;
}

// Characters, not UTF-8 bytes: a name with accented or Greek letters would seem longer by its byte
// size.
std::size_t char_count(std::string_view s) {
    return text::decode(s).size();
}

} // namespace

std::span<const std::string_view> brand_domains() {
    return brand_list;
}

namespace {

// The looser test, for what follows an "@": one label is enough and it may hold digits anywhere.
// Bytes from 0x80 up are accepted so that UTF-8 letters pass.
bool is_host_label(std::string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::ranges::all_of(label, [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return std::isalnum(byte) || c == '-' || byte >= 0x80;
           });
}

bool is_domain_name(std::string_view text) {
    std::size_t labels = 0;
    std::string_view last;
    while (!text.empty()) {
        const std::size_t dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes of UTF-8 letters count as letters: "itaú.com.br" is shown as a domain too.
            if (!std::isalnum(byte) && c != '-' && byte < 0x80) {
                return false;
            }
        }
        ++labels;
        last = label;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return labels >= 2 && last.size() >= 2 && std::ranges::none_of(last, [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || c == '-';
           });
}

} // namespace

std::optional<std::string> domain_in_name(std::string_view shown) {
    // Read as it shows: dot look-alikes as dots, fullwidth letters as plain ones, nothing invisible.
    const std::string seen = text::as_seen(shown);
    const std::string_view name = seen;
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t start = name.find_first_not_of(" \t<>()[]\"',;:", at);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = name.find_first_of(" \t<>()[]\"',;:", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        std::string_view word = name.substr(start, end - start);
        at = end;
        // Written as an address ("Bcc: x@y"), a single label is host enough.
        bool address = false;
        // The last "@" counts, and whatever stands before it is dropped. With nothing before it,
        // as in "@team", the word is no address and must pass the full domain test, which a single
        // label fails.
        if (const std::size_t sign = word.rfind('@'); sign != std::string_view::npos) {
            address = sign > 0;
            word.remove_prefix(sign + 1);
        }
        // A sentence may end right after the domain: "paypal.com." is reported as "paypal.com".
        while (word.ends_with('.')) {
            word.remove_suffix(1);
        }
        if (is_domain_name(word) || (address && is_host_label(word))) {
            return text::ascii_lower(word);
        }
    }
    return std::nullopt;
}

bool hides_itself(std::string_view name) {
    return !name.empty() && text::trim(text::as_seen(name)).empty();
}

std::string shown_name(std::string_view name, std::string_view address) {
    if (name.empty())
        return {};
    // Without an address there is nothing to put in the name's place, so even a name that shows a
    // domain goes on to the last line.
    if (!address.empty() && (hides_itself(name) || domain_in_name(name)))
        return std::string(address);
    return text::shown_on_one_line(name);
}

std::optional<std::pair<std::string, std::string>> split_host(std::string_view host) {
    // `parts` holds views into this string, so it has to stay a named local until the results are
    // copied out.
    std::string normal = normal_host(host);
    std::vector<std::string_view> parts = labels(normal);
    const std::size_t n = parts.size();
    if (n < 2) {
        return std::nullopt;
    }
    if (n >= 3) {
        std::string suffix = std::string(parts[n - 2]) + "." + std::string(parts[n - 1]);
        if (std::find(two_label_suffixes.begin(), two_label_suffixes.end(), suffix) !=
            two_label_suffixes.end()) {
            return std::pair{std::string(parts[n - 3]), suffix};
        }
    }
    return std::pair{std::string(parts[n - 2]), std::string(parts[n - 1])};
}

// Applying it to its own result changes nothing, so add can split the stored base domain again and
// get the same name and suffix.
std::optional<std::string> base_domain(std::string_view host) {
    auto split = split_host(host);
    if (!split) {
        return std::nullopt;
    }
    return split->first + "." + split->second;
}

// Lower-cases, folds single characters, then joins pairs; the order matters because the tables and
// pairs are written in lower case. "rnicrosoft" folds to "rnlcrosoft" and then "mlcrosoft", the
// same skeleton "microsoft" gets. The result is only for comparing, never for showing.
std::string skeleton(std::string_view text) {
    std::u32string lowered;
    for (char32_t c : text::decode(text)) {
        text::append_lower(lowered, c);
    }
    std::u32string folded;
    for (char32_t c : lowered) {
        auto it = std::find_if(confusables.begin(), confusables.end(),
                               [&](const Confusable& x) { return x.from == c; });
        if (it == confusables.end()) {
            folded.push_back(c);
        } else {
            folded.append(it->to);
        }
    }
    // Reads from left to right and moves past both characters of a pair, so pairs don't overlap:
    // "vvv" becomes "wv".
    auto replace_pass = [](std::u32string_view in, std::u32string_view pair, char32_t with) {
        std::u32string out;
        for (std::size_t i = 0; i < in.size();) {
            if (in.substr(i, 2) == pair) {
                out.push_back(with);
                i += 2;
            } else {
                out.push_back(in[i++]);
            }
        }
        return out;
    };
    return text::encode(replace_pass(replace_pass(folded, U"rn", U'm'), U"vv", U'w'));
}

// The order of the calls is part of the result. The first entry for a base domain keeps its
// reason, so an own domain that is also a brand is reported as "own", and compare returns the
// first entry that matches.
Guard Guard::build(std::string_view account_address, std::span<const std::string> written_domains,
                   std::span<const std::string> trusted_domains) {
    Guard guard;
    // An address without "@" simply adds no own domain.
    if (std::size_t at = account_address.rfind('@'); at != std::string_view::npos) {
        guard.add(account_address.substr(at + 1), "own");
    }
    for (const std::string& domain : written_domains) {
        guard.add(domain, "written");
    }
    for (std::string_view domain : brand_list) {
        guard.add(domain, "brand");
    }
    // Trusted domains come last on purpose of order: trusting "paypal.com" before the brands were
    // added would make add find it known and leave it out of the entries, and its imitations would
    // no longer be reported.
    for (const std::string& domain : trusted_domains) {
        guard.trust(domain);
    }
    return guard;
}

storage::StorageResult<Guard> Guard::load(storage::Storage& storage, std::string_view account_id,
                                          std::string_view account_address) {
    // Either failed read ends the load, so a guard is never built from half of the stored domains.
    auto written = storage.written_domains(account_id);
    if (!written)
        return std::unexpected(written.error());
    auto trusted = storage.trusted_domains(account_id);
    if (!trusted)
        return std::unexpected(trusted.error());
    // Both sets come in ascending byte order, which fixes the order of the written entries.
    const std::vector<std::string> written_list(written->begin(), written->end());
    const std::vector<std::string> trusted_list(trusted->begin(), trusted->end());
    return build(account_address, written_list, trusted_list);
}

// The kept answers are replaced, not cleared, because copies of this guard may share the old ones
// and those are still right for them. The mutex guards only the answers, so a guard must not be
// changed while another thread is calling check on it.
void Guard::add(std::string_view domain, std::string_view reason) {
    answers_ = std::make_shared<Answers>();
    std::optional<std::string> base = base_domain(domain);
    // A host of one label has no base domain and is ignored; a base domain already known, even
    // through trust, gets no second entry.
    if (base && known_.insert(*base).second) {
        entries_.emplace_back(*base, std::string(reason));
        std::optional<Compared> compared;
        if (auto split = split_host(*base)) {
            compared =
                Compared{split->first, split->second, text::decode(split->first), skeleton(split->first), 0};
            compared->skeleton_length = char_count(compared->skeleton);
        }
        // Exactly one element goes in for each entry, because compare reads entries_ and compared_
        // with the same index.
        compared_.push_back(std::move(compared));
    }
}

// A newly trusted domain can turn an earlier match into none, so the kept answers are dropped here
// too.
void Guard::trust(std::string_view domain) {
    answers_ = std::make_shared<Answers>();
    if (std::optional<std::string> base = base_domain(domain)) {
        known_.insert(*base);
    }
}

std::optional<Match> Guard::check(std::string_view sender_address) const {
    // Enough for every sender of a large snapshot; past it the answers start over.
    constexpr std::size_t kKeptAnswers = 4096;
    if (!answers_) // a guard moved from
        return compare(sender_address);
    std::string key(sender_address);
    {
        std::lock_guard lock(answers_->mutex);
        if (auto found = answers_->by_address.find(key); found != answers_->by_address.end())
            return found->second;
    }
    // Worked out without the lock, so a slow comparison doesn't hold up other threads. Two threads
    // may compute the same address at once; both get the same answer and emplace keeps the first.
    auto answer = compare(sender_address);
    std::lock_guard lock(answers_->mutex);
    if (answers_->by_address.size() >= kKeptAnswers)
        answers_->by_address.clear();
    answers_->by_address.emplace(std::move(key), answer);
    return answer;
}

std::optional<Match> Guard::compare(std::string_view sender_address) const {
    std::string_view address = trim(sender_address);
    std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = trim(address.substr(at + 1));
    while (host.ends_with('>')) {
        host.remove_suffix(1);
    }
    // The domain as it reads: "paypal。com", "paypal․com", "paypal‧com", "paypal·com" and
    // "paypal.com" followed by a zero-width space all read as paypal.com, which is what they are
    // compared as.
    const std::string written = ascii_lower(host);
    const std::string ascii_domain = ascii_lower(text::domain_as_seen(host));
    // Punycode labels are turned into Unicode, since the confusable table can only fold the real
    // letters and not their "xn--" spelling.
    const std::string unicode_domain = to_unicode(ascii_domain);

    std::optional<std::string> own_base = base_domain(ascii_domain);
    if (!own_base) {
        return std::nullopt;
    }
    if (known_.contains(*own_base)) {
        // Only written differently from a known domain, it imitates that domain exactly.
        if (written == ascii_domain) {
            return std::nullopt;
        }
        // Only entries can be reported. A trusted domain that is no entry isn't found here, so the
        // answer is none.
        for (const auto& [base_b, reason] : entries_) {
            if (base_b == *own_base) {
                return Match{to_unicode(written), base_b, reason};
            }
        }
        return std::nullopt;
    }
    auto sender = split_host(unicode_domain);
    if (!sender) {
        return std::nullopt;
    }
    const auto& [name_a, suffix_a] = *sender;
    const std::string skeleton_a = skeleton(name_a);

    // The labels in front of the sender's registrable domain ("itau" in itau.example.com).
    const std::string normal = normal_host(unicode_domain);
    std::string_view prefix;
    // The base is joined from labels without empty ones, so it may not be the literal end of the
    // host: "x.a..com" has the base "a.com". The prefix then stays empty instead of being cut at a
    // wrong place.
    if (std::optional<std::string> unicode_base = base_domain(normal);
        unicode_base && normal.ends_with(*unicode_base)) {
        prefix = std::string_view(normal).substr(0, normal.size() - unicode_base->size());
    }

    const std::u32string a = text::decode(name_a);
    std::vector<std::string> prefix_skeletons;
    for (std::string_view label : labels(prefix)) {
        prefix_skeletons.push_back(skeleton(label));
    }

    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& [base_b, reason] = entries_[i];
        if (!compared_[i]) {
            continue;
        }
        const Compared& known = *compared_[i];
        const std::string& name_b = known.name;
        const std::string& suffix_b = known.suffix;
        // The lookup in known_ used the domain before to_unicode. An entry stored with its Unicode
        // letters equals the sender only here, and a domain doesn't imitate itself.
        if (name_a == name_b && suffix_a == suffix_b) {
            continue;
        }
        const std::string& skeleton_b = known.skeleton;
        if (known.skeleton_length < min_skeleton_length) {
            continue;
        }
        // Different names with one skeleton match under any suffix, as "paypa1.net" does for
        // paypal.com. Equal names don't count here, so "paypal.net" is no match by this test.
        bool match = name_a != name_b && skeleton_a == skeleton_b;
        // Names under five characters stop here: "live" can match by skeleton but never by
        // distance, hyphen or prefix. A name of exactly five goes on.
        if (!match && known.name_chars.size() < min_name_for_distance) {
            continue;
        }
        if (!match && suffix_a == suffix_b) {
            // The distance is at least the difference in length, so a sender name much longer
            // than the known one is settled without filling the whole table.
            const std::u32string& b = known.name_chars;
            const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
            match = gap <= 1 && osa_distance(a, b) == 1;
        }
        // The known name set off by a hyphen at either end, as in "paypal-login" or
        // "login-paypal". Without the hyphen, "paypalette" would match too.
        if (!match && name_a != name_b) {
            match = name_a.starts_with(name_b + "-") || name_a.ends_with("-" + name_b);
        }
        // A whole label in front must fold to the known name: "paypal.example.com" and
        // "paypa1.example.com" match paypal.com, "mypaypal.example.com" doesn't.
        if (!match) {
            match = std::find(prefix_skeletons.begin(), prefix_skeletons.end(), skeleton_b) !=
                    prefix_skeletons.end();
        }
        if (match) {
            return Match{written == ascii_domain ? unicode_domain : to_unicode(written), base_b, reason};
        }
    }
    return std::nullopt;
}

} // namespace corvella::readers::lookalike
