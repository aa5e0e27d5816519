#pragma once

#include "model/mail/Conversation.h"

#include <QString>
#include <optional>

// Which actions the conversation's toolbar offers, and how they read: local conversations get every
// control, those opened from a folder view lose the ones that only make sense in the local mailbox,
// and a server search result keeps only forwarding, the new task and the web link.
namespace corvella::app::reading {

struct ToolbarLabel {
    QString text;
    QString symbol;
    QString help;
};

struct ToolbarItems {
    bool star = false; // also the turn menu, snooze and tags
    ToolbarLabel starLabel;
    bool starTinted = false; // drawn in the star colour
    bool archive = false;
    ToolbarLabel archiveLabel;
    bool trash = false;
    bool move = false;
    bool more = false;
    bool forwardEnabled = false;
    bool newTask = false;
    bool gmail = false;
    // The "Mais" menu
    QString muteEntry;  // "Silenciar conversa" or "Reativar conversa"
    QString blockEntry; // "Bloquear " and the counterpart
};
ToolbarItems toolbarItems(const Conversation& conversation, bool offersNewTask, bool hasGmailLink);

// The summary button, first of all: offered only while the on-device text model reports
// "available", and disabled while the summary card is writing one ("loading").
struct SummarizeButton {
    bool shown = false;
    bool enabled = false;
    ToolbarLabel label;
};
SummarizeButton summarizeButton(const QString& textModelStatus, const QString& summaryKind);

// The rule the "Criar regra" entry opens: archive everything from the counterpart, in every account.
struct RuleDraft {
    QString name;
    QString fromContains;
    QString action;
    bool enabled = true;
};
std::optional<RuleDraft> ruleDraft(const Conversation& conversation);

} // namespace corvella::app::reading
