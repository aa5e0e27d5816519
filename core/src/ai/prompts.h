#pragma once
// The wording of the writing help that the on-device model answers: summaries, quick replies,
// drafted replies and rewrites. Every builder answers an instruction text and a prompt text in
// Brazilian Portuguese and names the language the answer must be written in; the answer comes back
// through `tidy` (or `parse_quick_replies`). All functions are pure.
//
// Prompts stay small for an on-device model: the conversation text holds at most 5000 bytes of
// message pieces (the newest message always), each body at most 1800 characters, notes at most 600
// characters and a text to rewrite at most 4000.

#include "domain/mail.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::ai::prompts {

inline constexpr std::string_view kPortuguese = "português do Brasil";
inline constexpr std::string_view kEnglish = "English";

struct Prompt {
    std::string instructions;
    std::string prompt;

    bool operator==(const Prompt&) const = default;
};

using Messages = std::vector<domain::MailRecord>; // oldest first

// "en" or "pt" when the text clearly uses one of two short lists of common words; none otherwise.
std::optional<std::string> guess_language(std::string_view text);
// "English" when the locale begins with "en" (exactly), else "português do Brasil".
std::string locale_language(std::string_view locale);
// The language of the newest message from someone else when it can be guessed, else the locale's.
std::string reply_language(const Messages& messages, std::string_view account_address,
                           std::string_view locale);
// The messages as "{author} escreveu:" pieces, oldest first, newest kept within 5000 bytes.
std::string conversation(const Messages& messages, std::string_view account_address,
                         std::string_view owner_label);

Prompt summary(const Messages& messages, std::string_view account_address, std::string_view locale);
Prompt quick_replies(const Messages& messages, std::string_view account_address, std::string_view owner_name,
                     std::string_view locale);
Prompt draft(const Messages& messages, std::string_view account_address, std::string_view owner_name,
             std::string_view notes, std::string_view tone, std::string_view locale);
Prompt translate_notes(std::string_view notes, std::string_view language);
// None for a style other than "fix", "softer", "formal", "shorter", "english" and "portuguese".
std::optional<Prompt> rewrite(std::string_view text, std::string_view style, std::string_view locale);
// Whether the notes (not blank) are in another language than the reply.
bool notes_need_translation(std::string_view notes, std::string_view reply_language, std::string_view locale);

// A "De:", "Para:", "Data:", "Assunto:" line or its English twin.
bool header_line(std::string_view line);
// The answer without bold marks, leading blank and header lines, and runs of blank lines.
std::string tidy(std::string_view answer);
// At most three distinct reply lines out of the model's answer, list marks and quotes removed.
std::vector<std::string> parse_quick_replies(std::string_view answer);

} // namespace corvella::ai::prompts
