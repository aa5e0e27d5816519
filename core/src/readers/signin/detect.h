#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Finds the one-time code of a sign-in, verification or password-reset mail. Pure text work: the
// same subject and body always give the same answer. The folding here is also what the alert and
// deadline readers use to compare texts without case and Portuguese accents.
namespace corvella::readers::signin::detect {

// A code as shown and copied; `copied` is always false from detection.
struct SignInCode {
    std::string code;
    bool copied = false;

    bool operator==(const SignInCode&) const = default;
};

// One candidate token of a masked body; offsets are characters of the masked body.
struct Candidate {
    std::string code;
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const Candidate&) const = default;
};

// A candidate that survived the context rules, with its distance score (lower is likelier).
struct ScoredCandidate {
    Candidate candidate;
    std::size_t score = 0;

    bool operator==(const ScoredCandidate&) const = default;
};

using Span = std::pair<std::size_t, std::size_t>; // [start, end) in characters

// Maps one already lower-cased character: Portuguese accented vowels and ç lose their accent.
char32_t fold_char(char32_t lowered);

// Full Unicode lower case of every character, then fold_char.
std::u32string fold(std::string_view text);

// The body's characters with every web link (http://, https://, www.) blanked to spaces up to
// the next white space; the length is kept so offsets stay valid.
std::u32string mask_links(std::string_view body);

// Every token of the masked body that has the shape of a code and no disqualifying neighbour.
std::vector<Candidate> candidates(std::u32string_view masked);

// Code words of a folded text that lie outside every excluding phrase.
std::vector<Span> keyword_hits(std::u32string_view folded);

// Excluding phrases ("codigo de rastreio", "error code", ...) of a folded text.
std::vector<Span> excluded_phrases(std::u32string_view folded);

// The surviving candidates in text order, each with its score.
std::vector<ScoredCandidate> scored_candidates(std::string_view subject, std::string_view body);

// The likeliest code of the message, or nothing.
std::optional<SignInCode> detect(std::string_view subject, std::string_view body);

} // namespace corvella::readers::signin::detect
