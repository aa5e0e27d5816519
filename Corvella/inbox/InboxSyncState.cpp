/*
 * Decides whether an inbox list is still waiting for accounts to connect or fetch, and words the
 * line that says so. make() narrows the accounts to those the filter covers, tests each one
 * against its sync status, and yields nothing when none is waited for. text() then relies on the
 * names and the connecting flag that make() gathered.
 */
#include "inbox/InboxSyncState.h"

#include "model/accounts/AccountLabels.h"

#include <QLocale>

namespace corvella::app {

namespace {

// The result points into the caller's vector and is valid only while that stays unchanged. Null
// means the account has no status yet, which make() treats as a case of its own.
const SyncStatus* statusOf(const std::vector<SyncStatus>& sync, const QString& accountId) {
    for (const auto& s : sync)
        if (s.accountId == accountId)
            return &s;
    return nullptr;
}

} // namespace

std::optional<InboxSyncState> InboxSyncState::make(const InboxFilter& filter,
                                                   const std::vector<MailAccount>& accounts,
                                                   const std::vector<SyncStatus>& sync,
                                                   const QSet<QString>& accountsWithMail,
                                                   const std::optional<QString>& phase,
                                                   const std::optional<QString>& selectedAccountId) {
    // Server folders and the areas without mail never wait for a sync.
    if (filter.kind == InboxFilter::Kind::folder)
        return std::nullopt;
    if (filter.kind == InboxFilter::Kind::view) {
        // Views not listed go on to the account check, so a new view that shows no synced mail has
        // to be added here.
        switch (filter.view) {
        case InboxView::tasks:
        case InboxView::agenda:
        case InboxView::subscriptions:
        case InboxView::archive:
        case InboxView::trash:
            return std::nullopt;
        default:
            break;
        }
    }
    // An account filter leaves at most one account in scope, while views and tags take them all.
    // An unknown id leaves none, and the result is then empty.
    std::vector<const MailAccount*> scope;
    for (const auto& a : accounts)
        if (filter.kind != InboxFilter::Kind::account || a.id == filter.id)
            scope.push_back(&a);
    InboxSyncState out;
    // Holds only if every awaited account is connecting: the first one that is reading, or has no
    // status, clears it.
    out.connecting = true;
    bool waiting = false;
    for (const MailAccount* a : scope) {
        // A connected account without a status waits only while the phase is "reading".
        const SyncStatus* s = statusOf(sync, a->id);
        const std::optional<SyncStatus> own = s ? std::optional<SyncStatus>(*s) : std::nullopt;
        // A new or re-signed account stays at "reconnect" until its first fetch is stored; while the
        // engine signs in to it or reads it, the list waits for it like for a connected one.
        const bool waits = a->connectionState == QLatin1String("connected")
                               ? (s ? accountSyncing(own) : phase == QStringLiteral("reading"))
                               : accountInHand(*a, own, phase, selectedAccountId);
        if (!waits)
            continue;
        waiting = true;
        out.accounts << a->name;
        if (!s || s->state != SyncStatus::State::connecting)
            out.connecting = false;
    }
    if (!waiting)
        return std::nullopt;
    // Looks at the whole scope, not just the awaited accounts. If one of two accounts already has
    // mail, this is false even while the other makes its first fetch.
    out.isInitial = std::none_of(scope.begin(), scope.end(),
                                 [&](const MailAccount* a) { return accountsWithMail.contains(a->id); });
    return out;
}

QString InboxSyncState::text() const {
    // Names keep the order of the accounts; separators and the final "and" follow the default
    // locale.
    const QString names = QLocale().createSeparatedList(accounts);
    return (connecting ? QStringLiteral("Conectando a ") : QStringLiteral("Buscando mensagens em ")) + names +
           QChar(0x2026);
}

} // namespace corvella::app
