#pragma once

// Turn marks (table mail_turns): the user's override of whose turn it is to reply in a thread.

#include <string>

namespace corvella::storage::mail_turns {

inline constexpr const char* kInvalidTurn = "marcação de vez inválida";

// A mark to set: `turn` is "mine", "theirs" or "none"; `anchor` names the message it refers to.
struct TurnMark {
    std::string turn;
    std::string anchor;
};

struct TurnMarkRecord {
    std::string thread_id;
    std::string turn;
    std::string anchor;

    bool operator==(const TurnMarkRecord&) const = default;
};

} // namespace corvella::storage::mail_turns
