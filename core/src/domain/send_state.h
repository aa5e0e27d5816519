#pragma once

#include <optional>
#include <string_view>

namespace corvella::domain {

// The state of one queued outgoing message; the text forms are what send_operations.state and the
// command results carry.
class SendState {
public:
    enum Value { queued, pending, sent, failed, uncertain };

    constexpr SendState(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive match of one of the five text forms; anything else is none.
    static std::optional<SendState> parse(std::string_view text);
    std::string_view text() const;

private:
    Value value_;
};

} // namespace corvella::domain
