#pragma once

#include <string>
#include <utility>

namespace corvella::accounts {

// The failure of the connection proof: one fixed text, chosen where the failure is made and shown
// exactly as it is, with nothing added around it.
struct ProofError {
    std::string text;

    explicit ProofError(std::string fixed) : text(std::move(fixed)) {}
    const std::string& message() const { return text; }

    bool operator==(const ProofError&) const = default;
};

} // namespace corvella::accounts
