#pragma once
// The one normaliser between the engine's failure texts and the codes the screens word. Most
// command handlers pass their failure through it, some twice (once in the job, once in the
// command's arm), so it is idempotent: a code it answers is a code it keeps.

#include <span>
#include <string>
#include <string_view>

namespace corvella::accounts {

// The code the screens know for any failure text: a kept code unchanged, the two provider refusal
// texts mapped, "text_..." and "ai_..." texts unchanged, everything else (the empty text included)
// "network_failed". Comparison is byte for byte and case-sensitive.
std::string ui_error(std::string_view failure);

// The codes answered unchanged, in byte order.
std::span<const std::string_view> kept_codes();

} // namespace corvella::accounts
