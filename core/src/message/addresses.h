#pragma once

#include <string>
#include <string_view>
#include <vector>

// Address lists of header fields (From, To, Cc, Reply-To), read leniently: mail in the wild has
// empty angle brackets, stray control bytes and unquoted specials, and whatever can be read of a
// mailbox is kept.
namespace corvella::message {

struct Mailbox {
    std::string name; // decoded display name, untrimmed; empty when none
    std::string address;
    // Words or a second angle address followed the closing ">" and were left out: readers differ on
    // such a field, so what it names is not certain.
    bool text_after_address = false;

    bool operator==(const Mailbox&) const = default;
};

// The mailboxes of an unfolded address-list value (RFC 5322 section 3.4), in order, with the members
// of every group in place of the group. A display name has its encoded words decoded; a mailbox
// without a name takes the text of its comment ("a@x.example (Ana)"). A mailbox whose address
// cannot be read keeps its name with an empty address ("MAILER DAEMON <>"). Control bytes count as
// white space. A mailbox ends at its closing ">": what follows up to the next "," is never its name
// or its address ("<a@x.example> <b@y.example>" is a@x.example, as receiving servers and most
// readers take it).
std::vector<Mailbox> read_mailboxes(std::string_view value);

} // namespace corvella::message
