#pragma once

#include "storage/error.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvella::storage {
class Storage;
}

// Warns when a message comes from a domain that imitates one the user knows: the account's own
// domain, a domain the user has written to, or a well-known brand.
namespace corvella::readers::lookalike {

struct Match {
    std::string domain;    // the sender's domain in Unicode form
    std::string resembles; // the base domain it imitates
    std::string reason;    // "own", "written" or "brand"

    bool operator==(const Match&) const = default;
};

class Guard {
public:
    // The guard of an account from its address, the domains it has written to (in ascending byte
    // order) and its trusted domains. Loading these from storage is the job of the caller.
    static Guard build(std::string_view account_address, std::span<const std::string> written_domains,
                       std::span<const std::string> trusted_domains);

    // The guard of an account from the domains stored for it: the domains it has written to, then
    // those the user trusted. A failed read is the answer.
    static storage::StorageResult<Guard> load(storage::Storage& storage, std::string_view account_id,
                                              std::string_view account_address);

    // Adds the base domain of `domain` with `reason` unless that base domain is already known.
    void add(std::string_view domain, std::string_view reason);
    // Adds the base domain of `domain` to the known domains only; it is never compared with.
    void trust(std::string_view domain);

    // The entry the sender's domain imitates, if any. A snapshot asks once per shown message, and
    // most of them share a few senders: each address's answer is kept until the guard changes.
    std::optional<Match> check(std::string_view sender_address) const;

    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    const std::set<std::string>& known() const { return known_; }

private:
    std::optional<Match> compare(std::string_view sender_address) const;

    // The answers `check` gave, by address; shared by copies until one of them changes.
    struct Answers {
        std::mutex mutex;
        std::unordered_map<std::string, std::optional<Match>> by_address;
    };
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();

    // What `check` compares of an entry, worked out once when the entry is added: a snapshot checks
    // every shown message against every entry.
    struct Compared {
        std::string name;
        std::string suffix;
        std::u32string name_chars;
        std::string skeleton;
        std::size_t skeleton_length = 0;
    };

    std::vector<std::pair<std::string, std::string>> entries_; // (base domain, reason), first insertion wins
    std::vector<std::optional<Compared>> compared_;            // one per entry; none when it has no name
    std::set<std::string> known_;
};

// The built-in brand domains, in the order they are compared.
std::span<const std::string_view> brand_domains();

// (name, suffix) of a host: "itau.com.br" gives ("itau", "com.br"); nothing for a single label.
std::optional<std::pair<std::string, std::string>> split_host(std::string_view host);

// "name.suffix" of a host, its registrable part.
std::optional<std::string> base_domain(std::string_view host);

// The domain a display name shows, lower case: of the first word that is an address
// ("service@paypal.com") or a domain name ("PayPal.com", "www.itau.com.br"): labels of letters,
// digits and hyphens, at least two, the last of letters only; after an "@" one label is enough
// ("Bcc: x@y"). Nothing when the name shows none.
// The name is read as it shows (`text::as_seen`): "bancoseguro․com" with a one-dot leader,
// "bancoseguro・com" with a katakana middle dot (any dot of Unicode's confusables but the Catalan
// middle dot), a fullwidth "ｐａｙｐａｌ．ｃｏｍ" and "paypal\u200B.com" all show a domain.
std::optional<std::string> domain_in_name(std::string_view shown);

// A display name as it may be shown beside `address`: the address itself when the name is blank
// once what draws nothing is taken away (Hangul fillers, tag characters, zero-width spaces) or
// when it shows an address or a domain (`domain_in_name`), which would pass for the sender; else
// the name on one line (`text::shown_on_one_line`). An empty name stays empty.
std::string shown_name(std::string_view name, std::string_view address);

// Whether a name that is not empty shows nothing once what draws nothing is taken away.
bool hides_itself(std::string_view name);

// The folded form that makes lookalike names equal: lower case, digits and Greek or Cyrillic
// letters read as the Latin letters they resemble, "rn" as "m", "vv" as "w", "-" and "_" dropped.
std::string skeleton(std::string_view text);

} // namespace corvella::readers::lookalike
