#pragma once
// Confirmation of sign-in codes by the hosted AI service: the verdicts already stored for an
// account, rebuilt from the store at every use, never cached.

#include "readers/signin/verdicts.h"

#include <string_view>

namespace corvella::storage {
class Storage;
}

namespace corvella::ai::signin::classify {

// The stored "signin" verdicts of one account. It is the verdict map the message views consult.
class Confirmed : public readers::signin::Verdicts {
public:
    using Verdicts::Verdicts;

    // Every AI fact of the account, kept when of kind "signin". A failed read gives an empty map,
    // so nothing is accepted until the store answers again.
    static Confirmed load(storage::Storage& storage, std::string_view account_id);
};

} // namespace corvella::ai::signin::classify
