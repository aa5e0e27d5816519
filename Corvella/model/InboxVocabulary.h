#pragma once

#include <QStringView>
#include <optional>

namespace corvella::app {

// The inbox tab of a conversation.
enum class MailCategory { primary, updates, promotions };

// Exact, case-sensitive match of the raw value ("primary", "updates", "promotions").
inline std::optional<MailCategory> mailCategoryFromRaw(QStringView raw) {
    if (raw == u"primary")
        return MailCategory::primary;
    if (raw == u"updates")
        return MailCategory::updates;
    if (raw == u"promotions")
        return MailCategory::promotions;
    return std::nullopt;
}

} // namespace corvella::app
