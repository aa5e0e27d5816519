#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

// The engine's answer to "mail_block_sender", "mail_unblock_sender" and "mail_blocked_senders": a
// JSON array of address texts (the whole blocked list) or null.
namespace corvella::app {

struct BlockedList {
    std::optional<QStringList> addresses; // none: the engine answered null
};

// Strict: anything but an array of strings or null is refused (none).
std::optional<BlockedList> decodeBlockedList(const QByteArray& reply);

} // namespace corvella::app
