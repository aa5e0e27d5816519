#pragma once
// The Gmail messages a pass left out because they could not be read (a payload nested too deep, bad
// Base64, a bad date). The pass goes on without them, so one bad message never stalls the account,
// but the history id then moves past them: they are remembered per account, in an app setting, and
// every later pass asks for them again, up to `kRetries` passes each. One that still cannot be read
// stays remembered and counted (the diagnostics' `gmail_left_out`) but is no longer asked for.

#include "base/outcome.h"
#include "storage/storage.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::gmail::sync {

class LeftOut {
public:
    // How many passes ask for one left-out message before it is given up.
    static constexpr std::uint32_t kRetries = 5;
    // At most this many ids are remembered per account; a flood of bad messages beyond it is only
    // left out.
    static constexpr std::size_t kRemembered = 1000;

    // The account's remembered ids; an unreadable or missing setting is an empty list.
    static Outcome<LeftOut> load(storage::Storage& storage, std::string_view account_id);

    // The ids to ask for again in this pass, in id order.
    std::vector<std::string> due() const;
    // A pass could not read `gmail_id` (again).
    void failed(const std::string& gmail_id);
    // A pass read `gmail_id`, or found it gone: it is forgotten.
    void settled(const std::string& gmail_id);
    // Writes the list when it changed; "storage_failed" when the write fails.
    Outcome<void> save(storage::Storage& storage, std::string_view account_id) const;

private:
    std::map<std::string, std::uint32_t> attempts_; // Gmail id -> passes that failed to read it
    bool changed_ = false;
};

} // namespace corvella::gmail::sync
