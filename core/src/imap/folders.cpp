/*
 * Turns the server's LIST answer into the folders the application shows and uses, converts names
 * between modified UTF-7 and UTF-8, and checks, flags, copies or moves messages by UID.
 * `Folders::load` fetches the list and `from_list` derives everything else from it: special
 * folders first, then the visible rest, then prefix and delimiter. Names stay raw in these results
 * because they go back to the server as they are; the decoded form serves only sorting and
 * display. `carrying` and `carried` ask the server which UIDs hold known messages, and
 * `vouched_only` narrows a UID list with the first of them. `move_messages` needs the set that
 * `capabilities` returns to choose its way of moving.
 */
#include "imap/folders.h"

#include "base/text/unicode.h"
#include "imap/commands.h"

#include <algorithm>
#include <openssl/sha.h>
#include <span>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utility>

namespace corvella::imap::folders {
namespace {

using imap::response::iequals;
using imap::response::ListEntry;

// `is_app_label` recognises the application's folder by this name and `state_name` builds it, so
// the two change together.
constexpr std::string_view app_name = "Corvella";

using text::append_utf8;

constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One run of UTF-16BE bytes as "&" modified Base64 "-": no padding, "," in place of "/".
void append_run(std::string& out, std::string_view bytes) {
    // The caller passes whole UTF-16 units. Old bits fall off the top of `bits` as it shifts,
    // which is harmless because only the lowest `count` bits are still due.
    out += '&';
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = (bits << 8) | static_cast<std::uint8_t>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            const char digit = base64_alphabet[(bits >> count) & 0x3F];
            out += digit == '/' ? ',' : digit;
        }
    }
    // Fills the last digit with zero bits on the right. For U+00F4 (bytes 00 F4) two digits are
    // out and four bits, 0100, remain; shifted by two they make 16, "Q", so the run is "&APQ-".
    if (count > 0) {
        const char digit = base64_alphabet[(bits << (6 - count)) & 0x3F];
        out += digit == '/' ? ',' : digit;
    }
    out += '-';
}

// Modified Base64 of one "&...-" run ("," already in place of "/"): no padding, and the bits left
// over after the last whole byte must be zero.
std::optional<std::string> decode_run(std::string_view run) {
    constexpr std::string_view alphabet = base64_alphabet;
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : run) {
        if (c == ',')
            c = '/';
        const auto v = alphabet.find(c);
        // One character outside the alphabet discards the whole run instead of yielding half a
        // name.
        if (v == std::string_view::npos)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // `count` is below 8 here and tells how many bits were not used. "AOk" carries 18 bits: the
    // bytes 00 E9 and two zero bits, so it passes and decodes to U+00E9.
    if ((bits & ((1u << count) - 1)) != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = (std::uint8_t(bytes[i]) << 8) | std::uint8_t(bytes[i + 1]);
        // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 skips the low half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = (std::uint8_t(bytes[i + 2]) << 8) | std::uint8_t(bytes[i + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner is no character and cannot be written as UTF-8, so the
        // replacement character stands in for it.
        append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? U'\uFFFD' : unit);
    }
    return out;
}

bool has_attribute(const ListEntry& e, std::string_view attribute) {
    return std::any_of(e.attributes.begin(), e.attributes.end(),
                       [&](const std::string& a) { return iequals(a, attribute); });
}

// An attribute anywhere in the list beats every fallback name. Among the fallbacks the order is a
// ranking: the outer loop runs over the names, so "archive" wins over "arquivo" even when the
// server lists "arquivo" first.
std::optional<std::string> special(const std::vector<ListEntry>& list, std::string_view attribute,
                                   std::initializer_list<std::string_view> fallbacks) {
    for (const auto& e : list)
        if (has_attribute(e, attribute))
            return e.name;
    for (const auto name : fallbacks)
        for (const auto& e : list)
            if (iequals(e.name, name))
                return e.name;
    return std::nullopt;
}

// Sorts by the decoded name; in raw form an accented letter would sort as "&", ahead of all
// letters. The root locale keeps the order the same for every user language.
std::string sort_key(std::string_view raw) {
    const auto name = display_name(raw);
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

asio::awaitable<imap::session::Result<std::vector<ListEntry>>> list_all(imap::Session& session) {
    std::vector<ListEntry> entries;
    // Entries are gathered as they arrive but returned only when the command succeeds, so a list
    // that broke off midway is never taken for the whole.
    auto gather = [&](imap::response::Response& r) {
        if (auto* e = std::get_if<ListEntry>(&r))
            entries.push_back(std::move(*e));
        return true;
    };
    // RFC 3501 section 6.3.8: every name, from the root of the hierarchy.
    auto done = co_await session.run_ok(Command("LIST").string("").string("*"), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return entries;
}

// RFC 6851 section 3.
asio::awaitable<imap::session::Result<void>> uid_move(imap::Session& session, std::vector<std::uint32_t> uids,
                                                      std::string target) {
    co_return co_await session.run_ok(Command("UID MOVE").set(uids).mailbox(target));
}

// "UID STORE {set} +FLAGS.SILENT ({flags})" (RFC 3501 section 6.4.6).
Command store(std::span<const std::uint32_t> uids, const FlagChange& change) {
    Command command("UID STORE");
    // SILENT asks the server not to echo the new flags as FETCH answers, which nobody here reads.
    command.set(uids)
        .atom(change.sign == FlagChange::Sign::add ? "+FLAGS.SILENT" : "-FLAGS.SILENT")
        .flags(change.flags);
    return command;
}

} // namespace

// Turns "Lixo eletr&APQ-nico" into "Lixo eletrônico". It is the counterpart of `folder_key`, but
// for display only: a malformed name still gives a result, so the raw name cannot always be
// recovered from it.
std::string display_name(std::string_view raw) {
    std::string out;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const auto amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out += raw.substr(pos);
            break;
        }
        out += raw.substr(pos, amp - pos);
        const auto dash = raw.find('-', amp + 1);
        // An "&" without a closing "-" starts no run, so the rest is shown as it stands.
        if (dash == std::string_view::npos) {
            out += raw.substr(amp);
            break;
        }
        // "&-" is the escaped form of a plain "&". A run that does not decode adds nothing to the
        // name.
        if (dash == amp + 1)
            out += '&';
        else if (auto decoded = decode_run(raw.substr(amp + 1, dash - amp - 1)))
            out += *decoded;
        pos = dash + 1;
    }
    return out;
}

// Printable ASCII is copied and everything else, control characters included, collects in `run`,
// so neighbouring characters share one "&...-" as modified UTF-7 requires.
std::string folder_key(std::string_view name) {
    std::string out;
    std::string run; // UTF-16BE bytes waiting for their "&...-"
    for (const char32_t c : text::decode(name)) {
        if (c >= 0x20 && c <= 0x7E) {
            // The pending run has to be written before this character to keep the order;
            // `std::exchange` empties it for the next one.
            if (!run.empty())
                append_run(out, std::exchange(run, {}));
            if (c == U'&')
                out += "&-";
            else
                out += static_cast<char>(c);
            continue;
        }
        const auto unit = [&](char32_t u) {
            run += static_cast<char>(u >> 8);
            run += static_cast<char>(u & 0xFF);
        };
        // Characters beyond U+FFFF need two units: 0x1F600 less 0x10000 is 0xF600, which splits
        // into 0x3D and 0x200 and gives D83D DE00.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    // A name that ends in a non-ASCII character still has its last run waiting.
    if (!run.empty())
        append_run(out, run);
    return out;
}

asio::awaitable<std::expected<std::set<std::string>, std::string>> capabilities(imap::Session& session) {
    auto names = co_await imap::capabilities("CAPABILITY falhou", session);
    if (!names)
        co_return std::unexpected(names.error());
    std::set<std::string> kept;
    // Only these names survive, so other capabilities cannot be looked up in the returned set.
    // `move_messages` reads MOVE and UIDPLUS from it.
    for (const auto* name : {"MOVE", "UIDPLUS", "UTF8=ACCEPT"})
        if (names->contains(name))
            kept.insert(name);
    co_return kept;
}

// Accepts the name at the root or directly under INBOX with a dot. The length test makes the match
// exact: 6 + 8 = 14 characters for the nested form, so "INBOX.Corvella.x" is not the label.
bool is_app_label(std::string_view name) {
    return iequals(name, app_name) ||
           (name.size() == 6 + app_name.size() && iequals(name.substr(0, 6), "INBOX.") &&
            iequals(name.substr(6), app_name));
}

std::vector<std::string> visible_folders(const std::vector<ListEntry>& list, const SpecialNames& special) {
    constexpr std::string_view hiding[] = {"\\Noselect", "\\All",  "\\Archive", "\\Drafts",   "\\Flagged",
                                           "\\Junk",     "\\Sent", "\\Trash",   "\\Important"};
    constexpr std::string_view mailless[] = {"tasks",
                                             "notas",
                                             "notes",
                                             "outbox",
                                             "journal",
                                             "contacts",
                                             "calendar",
                                             "rss feeds",
                                             "sync issues",
                                             "deleted messages",
                                             "conversation history"};
    std::vector<std::string> out;
    for (const auto& e : list) {
        if (std::any_of(std::begin(hiding), std::end(hiding), [&](auto a) { return has_attribute(e, a); }))
            continue;
        if (iequals(e.name, "INBOX") || is_app_label(e.name))
            continue;
        // One leading INBOX level is dropped before the comparison, so "INBOX.notes" is hidden
        // just like "notes".
        std::string_view rest = e.name;
        if (rest.starts_with("INBOX."))
            rest.remove_prefix(6);
        else if (rest.starts_with("INBOX/"))
            rest.remove_prefix(6);
        if (std::any_of(std::begin(mailless), std::end(mailless), [&](auto n) { return iequals(rest, n); }))
            continue;
        // A special folder found by its fallback name carries no attribute for the first test to
        // catch, so the chosen names are compared too. A folder with a similar name that was not
        // chosen stays visible.
        const std::optional<std::string>* names[] = {&special.archive, &special.trash, &special.drafts,
                                                     &special.sent, &special.spam};
        if (std::any_of(std::begin(names), std::end(names), [&](auto* n) { return *n && **n == e.name; }))
            continue;
        out.push_back(e.name);
    }
    return out;
}

Folders Folders::from_list(const std::vector<ListEntry>& list) {
    Folders f;
    f.archive = special(list, "\\Archive",
                        {"archive", "archives", "arquivo", "arquivos", "inbox.archive", "inbox.archives"});
    f.trash = special(list, "\\Trash",
                      {"trash", "deleted items", "deleted messages", "lixeira", "bin", "inbox.trash"});
    f.drafts = special(list, "\\Drafts", {"drafts", "rascunhos", "draft", "inbox.drafts"});
    f.sent = special(list, "\\Sent",
                     {"sent", "sent messages", "sent items", "enviados", "itens enviados", "inbox.sent"});
    // Fallbacks are compared with raw names, hence the encoded "&apq-", which is the run "&APQ-"
    // for "ô" in lower case.
    f.spam = special(list, "\\Junk",
                     {"junk", "spam", "junk e-mail", "junk email", "lixo eletr&apq-nico", "bulk mail",
                      "inbox.junk", "inbox.spam"});
    // Has no fallback names, so it is set only by the attribute. That is why `visible_folders`
    // need not compare its name: the attribute hides it already.
    f.all = special(list, "\\All", {});
    for (const auto& e : list)
        if (is_app_label(e.name)) {
            f.label = e.name;
            break;
        }
    // Must follow the lookups above, since these names decide what is hidden.
    f.folders = visible_folders(list, SpecialNames{f.archive, f.trash, f.drafts, f.sent, f.spam});
    if (f.folders.size() >= 2) {
        std::vector<std::pair<std::string, std::string>> keyed;
        // The key is computed once per name rather than at every comparison. `std::move` is only a
        // cast here; the name is moved from when the pair is built, after `sort_key` has returned.
        for (auto& name : f.folders)
            keyed.emplace_back(sort_key(name), std::move(name));
        // A stable sort keeps the server's order for names that differ only in case.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            f.folders[i] = std::move(keyed[i].second);
    }
    // True when every folder lives under INBOX, as with INBOX and INBOX.Sent; a single "Trash" at
    // the root makes it false. A lone INBOX proves nothing about the layout, hence the minimum of
    // two entries.
    const bool nested = list.size() >= 2 && std::all_of(list.begin(), list.end(), [](const ListEntry& e) {
                            return iequals(e.name, "INBOX") || e.name.starts_with("INBOX.");
                        });
    f.prefix = nested ? "INBOX." : "";
    // Entries may come without a delimiter, so the first real one counts for the whole list. If
    // there is none, the member keeps its initial value.
    for (const auto& e : list)
        if (e.delimiter && *e.delimiter != '\0') {
            f.delimiter = *e.delimiter;
            break;
        }
    return f;
}

// With prefix "INBOX." and delimiter ".", "INBOX.Work.2024" is shown as "Work/2024". The prefix is
// removed only when something remains after it.
std::string Folders::title(std::string_view raw) const {
    std::string_view own = raw;
    if (!prefix.empty() && own.size() > prefix.size() && iequals(own.substr(0, prefix.size()), prefix))
        own.remove_prefix(prefix.size());
    std::string shown = display_name(own);
    if (delimiter != '/')
        std::replace(shown.begin(), shown.end(), delimiter, '/');
    return shown;
}

asio::awaitable<std::expected<Folders, std::string>> Folders::load(imap::Session& session) {
    auto list = co_await network(session, "LIST falhou", list_all(session));
    if (!list)
        co_return std::unexpected(list.error());
    co_return from_list(*list);
}

// Gives "INBOX.Corvella" on a nested server and "Corvella" otherwise, both of which `is_app_label`
// recognises.
std::string Folders::state_name(const Folders& folders) {
    return folders.prefix + std::string(app_name);
}

namespace {

// Whether a Message-ID can go into a search as it stands (no quoting, no literal).
bool plainly_searchable(std::string_view id) {
    // The ID is expected without its angle brackets, which the callers add; "<" and ">" are not in
    // the accepted set, nor are spaces, quotes and backslashes.
    return !id.empty() && id.size() <= 250 && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._@$+=%!#&*/?^`{|}~'").find(c) != std::string_view::npos;
    });
}

} // namespace

// An empty `Vouched` means that no check was made, while one holding an empty set means that the
// server found none of the messages. Callers must keep the two apart.
asio::awaitable<std::expected<Vouched, std::string>>
carrying(imap::Session& session, std::optional<std::set<std::string>> message_ids,
         std::vector<std::uint32_t> uids) {
    // A single ID that cannot be searched cancels the whole check: leaving it out would make its
    // message look absent.
    if (!message_ids || message_ids->empty() || message_ids->size() > max_checked_ids || uids.empty() ||
        !std::ranges::all_of(*message_ids, plainly_searchable))
        co_return Vouched{};
    imap::SearchKeys keys;
    keys.atom("UID").set(uids);
    // OR is a prefix operator with exactly two operands, so n keys need n - 1 of them in front.
    // Three IDs give "OR OR a b c", read as (a or b) or c. The UID key before them is joined by an
    // implied AND.
    for (std::size_t i = 1; i < message_ids->size(); ++i)
        keys.atom("OR");
    for (const auto& id : *message_ids)
        keys.atom("HEADER").atom("Message-ID").string("<" + id + ">");
    auto found = co_await imap::uid_search("busca IMAP falhou", session, std::move(keys));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    co_return Vouched{std::move(*found)};
}

// Identifies a message by a SHA-256 over its size, internal date and header. Witnesses are
// compared as plain text, so any change to the layout hashed here stops earlier ones from
// matching.
std::optional<std::string> witness(std::optional<std::uint32_t> size,
                                   const std::optional<std::string>& internal_date,
                                   std::string_view message) {
    if (!size || !internal_date)
        return std::nullopt;
    // The header ends at the first empty line (RFC 5322 section 2.1); its line ends are left out,
    // as a BODY[HEADER] answer carries the empty line and a message without a body may not.
    std::size_t end = 0;
    for (;;) {
        const auto line_end = message.find('\n', end);
        if (line_end == std::string_view::npos) {
            // No empty line was found. If fewer bytes are present than the stated size, the header
            // may be incomplete and its hash would mislead; otherwise the message is all header.
            if (message.size() < *size) // cut off inside the header
                return std::nullopt;
            end = message.size();
            break;
        }
        const auto line = message.substr(end, line_end - end);
        // The "\n" is already cut off, so an empty line is either nothing or a single "\r".
        if (line.empty() || line == "\r")
            break;
        end = line_end + 1;
    }
    std::string_view header = message.substr(0, end);
    while (!header.empty() && (header.back() == '\n' || header.back() == '\r'))
        header.remove_suffix(1);
    // The line breaks keep the fields apart, so that digits of the size cannot run into the date.
    std::string text = std::to_string(*size) + "\n" + *internal_date + "\n";
    text.append(header);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Two digits per byte, high half first: 0xAF becomes "af", and the whole text has 64
    // characters.
    for (unsigned char byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

asio::awaitable<std::expected<Carried, std::string>>
carried(imap::Session& session, std::vector<StoredMessage> stored, std::vector<std::uint32_t> uids) {
    Carried out;
    if (stored.empty() || uids.empty())
        co_return out;
    // Set once there is something to compare, so a caller can tell "nothing found" from "nothing
    // asked".
    out.checked = true;
    std::vector<std::string> ids;
    std::set<std::string> witnesses;
    for (auto& message : stored) {
        // A searchable Message-ID comes first because the server can look it up itself; the
        // witness is the substitute that costs a header fetch. A message with neither cannot be
        // recognised, which `unsure` passes on to the caller.
        if (message.message_id && plainly_searchable(*message.message_id))
            ids.push_back(std::move(*message.message_id));
        else if (message.witness)
            witnesses.insert(std::move(*message.witness));
        else
            out.unsure = true;
    }
    // Duplicates have to be adjacent for `std::unique` to drop them; each would otherwise take a
    // place in a batch.
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Each batch asks about all the UIDs but at most `max_checked_ids` IDs, and the answers are
    // merged. A failed batch fails the whole call, so no partial result gets out.
    for (std::size_t first = 0; first < ids.size(); first += max_checked_ids) {
        const std::size_t last = std::min(ids.size(), first + max_checked_ids);
        imap::SearchKeys keys;
        keys.atom("UID").set(uids);
        for (std::size_t i = first + 1; i < last; ++i)
            keys.atom("OR");
        for (std::size_t i = first; i < last; ++i)
            keys.atom("HEADER").atom("Message-ID").string("<" + ids[i] + ">");
        auto found = co_await imap::uid_search("busca IMAP falhou", session, std::move(keys));
        if (!found)
            co_return std::unexpected(std::move(found.error()));
        out.uids.insert(found->begin(), found->end());
    }
    // Messages already matched by ID need no header, which keeps the fetch below small.
    std::vector<std::uint32_t> rest;
    for (std::uint32_t uid : uids)
        if (!out.uids.contains(uid))
            rest.push_back(uid);
    if (witnesses.empty() || rest.empty())
        co_return out;
    std::vector<imap::response::Fetch> answers;
    auto gather = [&answers](imap::response::Response& r) {
        if (auto* f = std::get_if<imap::response::Fetch>(&r))
            answers.push_back(std::move(*f));
        return true;
    };
    // PEEK reads the header without setting \Seen. The first three items besides the header give
    // the UID and the size and date that `witness` needs.
    const std::vector<std::string> items = {"UID", "RFC822.SIZE", "INTERNALDATE", "BODY.PEEK[HEADER]"};
    Command fetch("UID FETCH");
    fetch.set(rest).fetch_items(items);
    auto done = co_await network(session, "busca IMAP falhou", session.run_ok(std::move(fetch), gather));
    if (!done)
        co_return std::unexpected(std::move(done.error()));
    // The server may add FETCH answers for other messages, which must not enter the result.
    const std::set<std::uint32_t> asked(rest.begin(), rest.end());
    for (const auto& answer : answers) {
        if (!answer.uid || !asked.contains(*answer.uid))
            continue;
        const auto header = std::ranges::find_if(answer.sections, [](const imap::response::BodySection& s) {
            return iequals(s.section, "HEADER");
        });
        if (header == answer.sections.end() || !header->data)
            continue;
        // An answer without size or date gives no witness and so counts as no match.
        if (auto seen = witness(answer.size, answer.internal_date, *header->data);
            seen && witnesses.contains(*seen))
            out.uids.insert(*answer.uid);
    }
    co_return out;
}

asio::awaitable<std::expected<std::vector<std::uint32_t>, std::string>>
vouched_only(imap::Session& session, std::optional<std::set<std::string>> message_ids,
             std::vector<std::uint32_t> uids) {
    // `uids` is copied here because it is filtered, or returned as it is, further down.
    auto found = co_await carrying(session, std::move(message_ids), uids);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    // When no check was possible, the list comes back whole rather than empty; a caller that needs
    // proof for each UID cannot rely on this result alone.
    if (!*found)
        co_return uids;
    std::erase_if(uids, [&](std::uint32_t uid) { return !(*found)->contains(uid); });
    co_return uids;
}

asio::awaitable<std::expected<void, std::string>> move_messages(imap::Session& session,
                                                                std::set<std::string> capabilities,
                                                                UidAction action,
                                                                std::vector<std::uint32_t> uids) {
    // Besides saving a command, this guarantees that the `max_element` below has an element to
    // point to.
    if (uids.empty())
        co_return std::expected<void, std::string>{};
    if (auto* change = std::get_if<Store>(&action)) {
        // The server assigns UIDs in ascending order, so the highest one belongs to the message
        // added last.
        const std::vector<std::uint32_t> newest = {*std::max_element(uids.begin(), uids.end())};
        // Built before the co_await: g++ 12 mishandles temporaries of a conditional inside one.
        auto flags = store(change->newest_only ? newest : uids, change->flags);
        co_return co_await command("store_failed", session, std::move(flags));
    }
    if (auto* copy = std::get_if<Copy>(&action))
        co_return co_await uid_copy("copy_failed", session, uids, copy->target);
    const auto& target = std::get<Move>(action).target;
    if (capabilities.contains("MOVE"))
        co_return co_await network(session, "move_failed", uid_move(session, uids, target));
    // Tested before anything is copied. Without UIDPLUS there is no UID EXPUNGE, and a plain
    // EXPUNGE would also remove messages that others marked \Deleted.
    if (!capabilities.contains("UIDPLUS"))
        co_return std::unexpected(std::string("move_unsupported"));
    // The copy has to succeed before the originals are marked, so a failure here leaves the source
    // folder as it was. If a later step fails, the messages exist in both folders.
    if (auto copied = co_await uid_copy("copy_failed", session, uids, target); !copied)
        co_return copied;
    // g++ 12 cannot copy string literals of a braced list into a coroutine's frame: name it first.
    const FlagChange deleted{FlagChange::Sign::add, {std::string("\\Deleted")}};
    if (auto stored = co_await command("store_failed", session, store(uids, deleted)); !stored)
        co_return stored;
    // RFC 4315 section 2.1: only these UIDs, not whatever else is marked \Deleted.
    co_return co_await command("expunge_failed", session, Command("UID EXPUNGE").set(uids));
}

// Tells failures that stay the same on another attempt from those that may pass. The comparison is
// exact, so a code such as "move_failed" or a text such as "LIST falhou" counts as not permanent.
bool permanent(std::string_view failure) {
    for (const auto* code : {"move_unsupported", "folder_missing", "trash_missing", "spam_missing",
                             "message_moved", "message_unverified"})
        if (failure == code)
            return true;
    return false;
}

} // namespace corvella::imap::folders
