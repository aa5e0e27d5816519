#pragma once

// What the user and the engine settle about bills: amounts and due dates entered by hand or read
// from a PDF, dismissed alerts (table mail_bills) and paid marks (table mail_bills_paid). The
// operations are members of Storage (storage/storage.h), defined in bills.cpp.

#include <optional>
#include <string>
#include <string_view>

namespace corvella::storage::bills {

// Refusal of a due date entered by hand that is not a real YYYY-MM-DD date.
inline constexpr const char* kInvalidDue = "vencimento inválido";

// True when `due` is exactly ten bytes, YYYY-MM-DD with leading zeros, and names a real calendar day.
bool valid_due(std::string_view due);

// One stored bill as the status snapshot reads it.
struct BillRecord {
    std::optional<std::string> amount;
    std::optional<std::string> due;
    bool manual = false; // source "manual" (entered by hand, or a row that only records a dismissal)
    bool dismissed = false;

    bool operator==(const BillRecord&) const = default;
};

struct PaidBill {
    std::string message_id;
    std::string paid_at;

    bool operator==(const PaidBill&) const = default;
};

} // namespace corvella::storage::bills
