#pragma once

#include "model/mail/InboxFilter.h"
#include "model/session/MailRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Which accounts the list still waits for while they connect or fetch, so an empty list says so.
namespace corvella::app {

struct InboxSyncState {
    bool isInitial = false;
    bool connecting = false;
    QStringList accounts;
    bool operator==(const InboxSyncState&) const = default;

    static std::optional<InboxSyncState> make(const InboxFilter& filter,
                                              const std::vector<MailAccount>& accounts,
                                              const std::vector<SyncStatus>& sync,
                                              const QSet<QString>& accountsWithMail,
                                              const std::optional<QString>& phase,
                                              const std::optional<QString>& selectedAccountId = std::nullopt);
    // "Conectando a Pessoal e Trabalho…" or "Buscando mensagens em …".
    QString text() const;
};

} // namespace corvella::app
