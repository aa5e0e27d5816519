#include "ai/signin_confirm.h"

#include "storage/storage.h"

namespace corvella::ai::signin::classify {

Confirmed Confirmed::load(storage::Storage& storage, std::string_view account_id) {
    auto facts = storage.ai_facts(account_id);
    if (!facts)
        return Confirmed{};
    return Confirmed(*facts);
}

} // namespace corvella::ai::signin::classify
