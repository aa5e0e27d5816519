#pragma once

#include <string>
#include <string_view>

// RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") in header texts. Every header
// that people read (subject, display names, list names, file names) is decoded here.
namespace corvella::message {

// The text with its encoded words decoded, as valid UTF-8:
// - each word's bytes are decoded on their own (Base64 with or without padding, or Q);
// - white space between two encoded words is dropped (RFC 2047 section 6.2), and adjacent words of
//   one charset are joined as bytes before the charset conversion, so a character split across two
//   words survives; a word of a stateful ISO-2022 charset is converted on its own unless it
//   ends inside a character;
// - a word that does not decode (a character outside Base64, an empty charset) stays as written;
// - text outside encoded words is kept when it is UTF-8, else read as windows-1252;
// - tabs and line breaks become spaces, and every other control character U+FFFD.
std::string decode_encoded_words(std::string_view value);

// UTF-8 text made one line of readable text: tabs and line breaks as spaces, every other C0 control,
// DEL and every C1 control as U+FFFD.
std::string without_controls(std::string_view text);

// A name as it may be shown (a display name, a file name): without the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which would let a sender make
// "fatura\u202Efdp.exe" read as a PDF. The characters keep their logical order.
std::string without_bidi_controls(std::string_view text);

} // namespace corvella::message
