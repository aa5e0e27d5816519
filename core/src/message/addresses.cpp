/*
 * Scans an address list once from left to right, gathering words, an angle address and a comment
 * into one pending mailbox. A comma, a semicolon or the end of the value hands it to `finish`,
 * which decides what is address and what is name, appends the mailbox and resets the pending
 * state. Once an angle address has been read, later words just set a flag and cannot alter the
 * mailbox. A colon before that point discards what is pending as a group's name.
 */
#include "message/addresses.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "message/encoded_words.h"

#include <optional>

namespace corvella::message {
namespace {

bool is_space(char c) {
    // Without the cast, the bytes of non-ASCII UTF-8 text would be negative where char is signed
    // and count as white space.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

struct Word {
    std::string text;
    // An "@" inside quotes does not mark an address, and the quotes go back on when the word is
    // part of one.
    bool quoted = false;
};

// One mailbox as it is being read.
struct Pending {
    std::vector<Word> words;
    std::optional<std::string> angle; // the text between "<" and ">"
    std::string comment;              // the last comment's text
    bool closed = false;              // the ">" of the address was read
    bool text_after_address = false;
    bool empty() const { return words.empty() && !angle && comment.empty(); }
};

std::string without_spaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (!is_space(c)) {
            out.push_back(c);
        }
    }
    return out;
}

std::string joined(const std::vector<Word>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.append(word.text);
    }
    return out;
}

std::string display_name(std::string_view raw) {
    // Decoding goes first because an encoded word can itself hold direction controls or outer
    // blanks, which the later steps remove.
    return std::string(text::trim(without_bidi_controls(decode_encoded_words(raw))));
}

void finish(Pending& pending, std::vector<Mailbox>& out) {
    if (pending.empty()) {
        return;
    }
    Mailbox mailbox;
    if (pending.angle) {
        std::string address = without_spaces(*pending.angle);
        // An obsolete source route ("<@relay.example:ana@x.example>") is dropped.
        if (address.starts_with('@')) {
            const std::size_t colon = address.find(':');
            address = colon == std::string::npos ? std::string{} : address.substr(colon + 1);
        }
        mailbox.address = text::to_valid_utf8(address);
        mailbox.name = display_name(joined(pending.words));
    } else {
        // Without angle brackets, an unquoted "@" or a single unquoted word makes the words an
        // address: "root" is an address, while "MAILER DAEMON" and a lone quoted word are names.
        bool has_at = false;
        for (const auto& word : pending.words) {
            has_at = has_at || (!word.quoted && word.text.find('@') != std::string::npos);
        }
        if (has_at || (pending.words.size() == 1 && !pending.words.front().quoted)) {
            std::string address;
            for (const auto& word : pending.words) {
                address.append(word.quoted ? "\"" + word.text + "\"" : word.text);
            }
            mailbox.address = text::to_valid_utf8(address);
        } else {
            mailbox.name = display_name(joined(pending.words));
        }
    }
    if (mailbox.name.empty() && !pending.comment.empty()) {
        mailbox.name = display_name(pending.comment);
    }
    mailbox.text_after_address = pending.text_after_address;
    if (!mailbox.name.empty() || !mailbox.address.empty()) {
        out.push_back(std::move(mailbox));
    }
    pending = Pending{};
}

} // namespace

std::vector<Mailbox> read_mailboxes(std::string_view value) {
    std::vector<Mailbox> out;
    Pending pending;
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (is_space(c)) {
            ++i;
        } else if (c == '"') {
            Word word{{}, true};
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                word.text.push_back(is_space(value[i]) ? ' ' : value[i]);
            }
            // Without one, `i` ends one past the size, and the outer loop's test still stops
            // there.
            ++i; // the closing quote, when there is one
            if (pending.closed) {
                pending.text_after_address = true;
            } else {
                pending.words.push_back(std::move(word));
            }
        } else if (c == '(') {
            // Comments nest (RFC 5322 section 3.2.2).
            std::string comment;
            // Outer parentheses are dropped and inner ones kept, so "(Ana (work))" gives "Ana
            // (work)".
            int depth = 0;
            for (; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    comment.push_back(value[++i]);
                    continue;
                }
                if (value[i] == '(') {
                    if (depth++ == 0) {
                        continue;
                    }
                } else if (value[i] == ')') {
                    if (--depth == 0) {
                        ++i;
                        break;
                    }
                }
                comment.push_back(is_space(value[i]) ? ' ' : value[i]);
            }
            if (!pending.closed) {
                pending.comment = std::move(comment);
            }
        } else if (c == '<') {
            // Commas and quotes inside the brackets are plain text here, and a missing ">" takes
            // the rest of the value. A second address is skipped whole, so a comma in it starts no
            // mailbox.
            const std::size_t close = value.find('>', i + 1);
            const std::size_t end = close == std::string_view::npos ? value.size() : close;
            if (pending.closed) {
                pending.text_after_address = true;
            } else {
                pending.angle = std::string(value.substr(i + 1, end - i - 1));
                pending.closed = true;
            }
            i = close == std::string_view::npos ? value.size() : close + 1;
        } else if (c == ',') {
            finish(pending, out);
            ++i;
        } else if (c == ':' && !pending.angle) {
            // A group's name is not a mailbox; its members follow.
            pending = Pending{};
            ++i;
        } else if (c == ';') {
            // Ends a group's last member; an empty group such as "undisclosed:;" has nothing
            // pending and adds nothing.
            finish(pending, out);
            ++i;
        } else {
            Word word;
            // Stops at a colon under the same condition as the group branch, so that branch gets
            // to see it. After an angle address the colon is ordinary text.
            while (i < value.size() && !is_space(value[i]) && value[i] != '"' && value[i] != '(' &&
                   value[i] != '<' && value[i] != ',' && value[i] != ';' &&
                   !(value[i] == ':' && !pending.angle)) {
                word.text.push_back(value[i++]);
            }
            if (word.text.empty()) {
                word.text.push_back(value[i++]); // a lone ">" or ":" after an address
            }
            if (pending.closed) {
                pending.text_after_address = true;
            } else {
                pending.words.push_back(std::move(word));
            }
        }
    }
    finish(pending, out);
    return out;
}

} // namespace corvella::message
