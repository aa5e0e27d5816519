#pragma once

#include <string>

// Mail nested deeper than the readers follow, as a hostile sender writes it: multiparts inside
// multiparts, and messages enclosed in messages. Each has its Subject and Message-ID at the top.
namespace corvella::testing {

// `levels` multipart/mixed parts one inside the other around one text part: 100 levels are 7 KB.
inline std::string nested_multipart(int levels, const std::string& id) {
    std::string head = "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: nested parts\r\n"
                       "Message-ID: <" +
                       id + "@example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    std::string tail;
    for (int i = 0; i < levels; ++i) {
        const std::string boundary = "b" + std::to_string(i);
        head += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
        tail = "\r\n--" + boundary + "--\r\n" + tail;
    }
    return head + "Content-Type: text/plain\r\n\r\nat the bottom" + tail;
}

// A message enclosed in `levels` message/rfc822 parts; the outermost's Subject is "level 0".
inline std::string nested_messages(int levels, const std::string& id) {
    std::string out;
    for (int i = 0; i < levels; ++i) {
        out += "From: bob@example.org\r\nSubject: level " + std::to_string(i) + "\r\n";
        if (i == 0)
            out += "To: alice@example.org\r\nMessage-ID: <" + id +
                   "@example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n";
        out += "MIME-Version: 1.0\r\nContent-Type: message/rfc822\r\n\r\n";
    }
    return out + "From: bob@example.org\r\nSubject: inside\r\n\r\nat the bottom\r\n";
}

} // namespace corvella::testing
