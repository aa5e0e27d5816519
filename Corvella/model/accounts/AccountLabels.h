#pragma once

#include "model/session/MailRecords.h"

#include <QString>
#include <optional>
#include <vector>

// The texts and colours that show an account's state: the sidebar row's state line, the repair
// banner's list, the settings' sync state label, how much is stored here, what a running account
// command is doing, the server lines and the removal dialog. Pure functions of the snapshot, so the
// views only bind them.
namespace corvella::app {

// The colour a label is drawn in; `plain` is the label's default, `secondary` the dimmed text.
enum class LabelTint { plain, secondary, green, orange, red };
QString tintName(LabelTint tint);

struct TintedText {
    QString text;
    LabelTint tint = LabelTint::plain;
    bool operator==(const TintedText&) const = default;
};

// The sync status the snapshot holds for an account; none without a snapshot or an entry.
std::optional<SyncStatus> syncStatusOf(const std::optional<Snapshot>& snapshot, const QString& accountId);

// Whether the engine is signing in to or reading an account right now. The engine keeps a new or
// re-signed account at "reconnect" until its first login and fetch have worked, so that stored
// state alone does not mean the user must sign in: the account is in hand while its watcher logs
// in, or while the account job reads the account it selected (phase "reading").
bool accountInHand(const MailAccount& account, const std::optional<SyncStatus>& status,
                   const std::optional<QString>& phase, const std::optional<QString>& selectedAccountId);
// The same, read from the snapshot; false without one.
bool accountInHand(const MailAccount& account, const std::optional<Snapshot>& snapshot);

// The sidebar row's second line: a sign-in or connection problem in red, else the address. An
// account in hand (see accountInHand) shows its address while it connects, never a sign-in.
TintedText accountRowStateLine(const MailAccount& account, const std::optional<SyncStatus>& status,
                               bool inHand = false);

// Whether the row's spinner turns: the account connects or syncs.
bool accountSyncing(const std::optional<SyncStatus>& status);

// One account of the repair banner.
struct AttentionEntry {
    MailAccount account;
    SyncStatus::State state = SyncStatus::State::reconnect;
    QString stateText;  // "Acesso expirado" / "A sincronização parou"
    QString buttonText; // "Entrar de novo" / "Tentar de novo"
};
// The accounts whose sync stopped and needs the user, in snapshot order.
std::vector<AttentionEntry> accountsNeedingAttention(const std::optional<Snapshot>& snapshot);

// The detail's attention section.
enum class AccountAttentionKind { none, reconnect, failed };
AccountAttentionKind accountAttention(const MailAccount& account, const std::optional<SyncStatus>& status,
                                      bool inHand = false);

// A sync state as a label: its text, its symbol and its tint.
struct SyncStateLabel {
    QString text;
    QString symbol;
    LabelTint tint = LabelTint::plain;
};
SyncStateLabel syncStateLabel(const std::optional<SyncStatus>& status);

// "lastSyncedAt" as seconds since 1970: the whole text must be a decimal number in the C locale; any
// blank around it, an ISO date or "nan" reads as nothing.
std::optional<double> readSyncedSeconds(const QString& text);

// How much of the account is stored here: "N mensagens desde <date>", or "Nada ainda".
QString coverageLine(const std::optional<Snapshot>& snapshot, const QString& accountId);

// What the running account command does, by the snapshot's phase.
QString accountBusyText(const std::optional<Snapshot>& snapshot);

// The server rows: "host:port", "host:port · TLS|STARTTLS", and the user name when it is not the
// address (empty then).
QString imapServerLine(const MailServerInfo& server);
QString smtpServerLine(const MailServerInfo& server);
QString serverUserLine(const MailAccount& account);

// The removal dialog's title and message; `microsoftSite` is where Outlook access is revoked.
QString removalTitle(const MailAccount& account);
QString removalMessage(const QString& provider, const QString& microsoftSite);
// Where Outlook access is revoked: the deliverable's "accounts.microsoft.url", else Microsoft's
// public account page.
QString microsoftAccountSite();

} // namespace corvella::app
