/*
 * Turns the list headers of a message into one MailList. The entry point squeezes each header's
 * white space, then hands the text to a reader for the identifier and name and to one for the
 * unsubscribe links; both fill the same MailList. One-click is decided from the links already
 * collected, so it has to come after them.
 */
#include "message/lists.h"

#include "base/text/unicode.h"
#include "message/encoded_words.h"
#include "message/sender_auth.h"

namespace corvella::message::lists {
namespace {

using text::ascii_lower;

// Header values with every run of white space turned into one space.
std::optional<std::string> normalised(const message::Message& message, std::string_view name) {
    // When a header is repeated, the last occurrence is the one read.
    const auto raw = message.header(name);
    if (!raw) {
        return std::nullopt;
    }
    std::string out;
    std::size_t pos = 0;
    bool pending_space = false;
    while (pos < raw->size()) {
        std::size_t next = pos;
        const char32_t c = text::next_char(*raw, next);
        const std::size_t length = next - pos;
        if (text::is_white_space(c)) {
            // The space is held back until the next visible character, so none is left at either
            // end: " a \t b " becomes "a b".
            pending_space = !out.empty();
        } else {
            if (pending_space) {
                out.push_back(' ');
                pending_space = false;
            }
            out.append(raw->substr(pos, length));
        }
        pos += length;
    }
    return out;
}

// "Team News <News.Example.org>" gives the id "news.example.org" and the name "Team News". Without
// a closed bracket pair the list stays untouched.
void read_list_id(const std::string& value, domain::MailList& list) {
    const std::size_t open = value.find('<');
    if (open == std::string::npos) {
        return;
    }
    const std::size_t close = value.find('>', open);
    if (close == std::string::npos) {
        return;
    }
    const std::string id =
        ascii_lower(text::trim(std::string_view(value).substr(open + 1, close - open - 1)));
    // An identifier over 255 bytes gives up the name too, while an empty "<>" leaves only the id
    // unset.
    if (id.size() > 255) {
        return;
    }
    if (!id.empty()) {
        list.id = id;
    }
    std::string_view name = text::trim(std::string_view(value).substr(0, open));
    // Quotes go before decoding, so those that come out of an encoded word stay in the name.
    while (name.starts_with('"')) {
        name.remove_prefix(1);
    }
    while (name.ends_with('"')) {
        name.remove_suffix(1);
    }
    const std::string decoded = message::decode_encoded_words(text::trim(name));
    name = text::trim(decoded);
    if (!name.empty()) {
        list.name = std::string(text::first_chars(name, 120));
    }
}

void read_unsubscribe(const std::string& value, domain::MailList& list) {
    std::size_t pos = 0;
    while (list.unsubscribe.size() < 4) {
        const std::size_t open = value.find('<', pos);
        if (open == std::string::npos) {
            return;
        }
        const std::size_t close = value.find('>', open + 1);
        if (close == std::string::npos) {
            return;
        }
        pos = close + 1;
        std::string link;
        // Folding a long link can leave a space inside it, which would break the address.
        for (char c : std::string_view(value).substr(open + 1, close - open - 1)) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                link.push_back(c);
            }
        }
        const std::string lower = ascii_lower(link.substr(0, 8));
        if ((lower.starts_with("https://") || lower.starts_with("mailto:")) && link.size() <= 2048) {
            list.unsubscribe.push_back(std::move(link));
        }
    }
}

} // namespace

std::optional<domain::MailList> read(const message::Message& message, std::string_view sender_address) {
    domain::MailList list;
    if (auto id = normalised(message, "List-Id")) {
        read_list_id(*id, list);
    }
    if (auto unsubscribe = normalised(message, "List-Unsubscribe")) {
        read_unsubscribe(*unsubscribe, list);
    }
    const auto post = normalised(message, "List-Unsubscribe-Post");
    const bool declared = post && ascii_lower(*post) == "list-unsubscribe=one-click";
    bool https_link = false;
    for (const auto& link : list.unsubscribe) {
        https_link = https_link || ascii_lower(link.substr(0, 8)) == "https://";
    }
    list.one_click =
        declared && https_link && message::sender_auth::dkim_passed_for_sender(message, sender_address);
    // A name alone is not enough to report a list.
    if (!list.id && list.unsubscribe.empty()) {
        return std::nullopt;
    }
    return list;
}

} // namespace corvella::message::lists
