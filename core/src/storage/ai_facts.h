#pragma once

// Answers of the hosted AI service to single questions about single messages (table mail_ai_facts)
// and the folder names each account offers as choices (table mail_folder_names). The operations are
// members of Storage (storage/storage.h), defined in ai_facts.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::ai_facts {

// Which question a fact answers; stored as its text.
enum class AiFactKind { signin, notice, bill, bill_total, tab, awaits, folder };

std::string_view kind_text(AiFactKind kind);
// The kind whose text equals `text` exactly; none for any other text.
std::optional<AiFactKind> parse_kind(std::string_view text);

struct AiFactRecord {
    std::string message_id{};
    AiFactKind kind = AiFactKind::notice;
    std::optional<std::string> answer{};
    double score = 0;
    std::string model{};
    std::uint32_t sent_chars = 0;
    bool dismissed = false; // read back only; a save always stores 0

    bool operator==(const AiFactRecord&) const = default;
};

struct FolderNames {
    std::vector<std::string> names;
    std::string fetched_at;

    bool operator==(const FolderNames&) const = default;
};

} // namespace corvella::storage::ai_facts
