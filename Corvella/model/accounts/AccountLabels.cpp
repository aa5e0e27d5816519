#include "model/accounts/AccountLabels.h"

#include "model/session/EngineDates.h"
#include "platform/DeliverableSettings.h"

#include <charconv>
#include <cmath>
#include <string>

namespace corvella::app {

using State = SyncStatus::State;

QString tintName(LabelTint tint) {
    switch (tint) {
    case LabelTint::plain:
        return QStringLiteral("plain");
    case LabelTint::secondary:
        return QStringLiteral("secondary");
    case LabelTint::green:
        return QStringLiteral("green");
    case LabelTint::orange:
        return QStringLiteral("orange");
    case LabelTint::red:
        return QStringLiteral("red");
    }
    return QStringLiteral("plain");
}

std::optional<SyncStatus> syncStatusOf(const std::optional<Snapshot>& snapshot, const QString& accountId) {
    if (!snapshot)
        return std::nullopt;
    for (const auto& status : snapshot->sync)
        if (status.accountId == accountId)
            return status;
    return std::nullopt;
}

bool accountInHand(const MailAccount& account, const std::optional<SyncStatus>& status,
                   const std::optional<QString>& phase, const std::optional<QString>& selectedAccountId) {
    // Only the login itself: the watcher marks the account connected before it fetches, so a
    // stored "reconnect" beside a fetch is a sign-in that failed elsewhere (a send, a refresh).
    if (status && status->state == State::connecting)
        return true;
    return phase == QStringLiteral("reading") && selectedAccountId == account.id;
}

bool accountInHand(const MailAccount& account, const std::optional<Snapshot>& snapshot) {
    if (!snapshot)
        return false;
    return accountInHand(account, syncStatusOf(snapshot, account.id), snapshot->phase,
                         snapshot->selectedAccountId);
}

TintedText accountRowStateLine(const MailAccount& account, const std::optional<SyncStatus>& status,
                               bool inHand) {
    const TintedText signIn{QStringLiteral("Entrar de novo"), LabelTint::red};
    // A status left from before (a stop, a refused login) no longer speaks while the engine works on it.
    if (inHand)
        return {account.address, LabelTint::secondary};
    if (account.connectionState != QLatin1String("connected"))
        return signIn;
    if (!status)
        return {account.address, LabelTint::secondary};
    switch (status->state) {
    case State::retrying:
        return {QStringLiteral("Sem conexão"), LabelTint::red};
    case State::failed:
        return {QStringLiteral("Falha na conexão"), LabelTint::red};
    case State::reconnect:
        return signIn;
    case State::connecting:
    case State::syncing:
    case State::live:
        break;
    }
    return {account.address, LabelTint::secondary};
}

bool accountSyncing(const std::optional<SyncStatus>& status) {
    return status && (status->state == State::connecting || status->state == State::syncing);
}

std::vector<AttentionEntry> accountsNeedingAttention(const std::optional<Snapshot>& snapshot) {
    std::vector<AttentionEntry> out;
    if (!snapshot)
        return out;
    for (const auto& account : snapshot->accounts) {
        const auto status = syncStatusOf(snapshot, account.id);
        if (!status)
            continue;
        if (status->state == State::reconnect)
            out.push_back({account, status->state, QStringLiteral("Acesso expirado"),
                           QStringLiteral("Entrar de novo")});
        else if (status->state == State::failed)
            out.push_back({account, status->state, QStringLiteral("A sincronização parou"),
                           QStringLiteral("Tentar de novo")});
    }
    return out;
}

AccountAttentionKind accountAttention(const MailAccount& account, const std::optional<SyncStatus>& status,
                                      bool inHand) {
    if (inHand)
        return AccountAttentionKind::none;
    if (account.connectionState != QLatin1String("connected") ||
        (status && status->state == State::reconnect))
        return AccountAttentionKind::reconnect;
    if (status && status->state == State::failed)
        return AccountAttentionKind::failed;
    return AccountAttentionKind::none;
}

std::optional<double> readSyncedSeconds(const QString& text) {
    const std::string bytes = text.toStdString();
    double value = 0;
    const char* end = bytes.data() + bytes.size();
    // from_chars reads the C locale's number and accepts no leading blank or plus sign.
    const auto [stop, error] = std::from_chars(bytes.data(), end, value);
    if (bytes.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

SyncStateLabel syncStateLabel(const std::optional<SyncStatus>& status) {
    const QString dotted = QStringLiteral("circle.dotted");
    const QString filled = QStringLiteral("circle.fill");
    if (!status)
        return {QStringLiteral("Conectando…"), dotted, LabelTint::plain};
    switch (status->state) {
    case State::connecting:
        return {QStringLiteral("Conectando…"), dotted, LabelTint::plain};
    case State::syncing:
        return {QStringLiteral("Sincronizando…"), dotted, LabelTint::plain};
    case State::live: {
        QString text = QStringLiteral("Em tempo real");
        if (status->lastSyncedAt)
            if (const auto seconds = readSyncedSeconds(*status->lastSyncedAt))
                text += QStringLiteral(" · ") +
                        formatShortTime(QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000.0), Qt::UTC));
        return {text, filled, LabelTint::green};
    }
    case State::retrying:
        return {QStringLiteral("Sem conexão, tentando de novo"), filled, LabelTint::orange};
    case State::reconnect:
        return {QStringLiteral("Acesso expirado"), filled, LabelTint::red};
    case State::failed:
        return {QStringLiteral("Parada"), filled, LabelTint::red};
    }
    return {QStringLiteral("Conectando…"), dotted, LabelTint::plain};
}

QString coverageLine(const std::optional<Snapshot>& snapshot, const QString& accountId) {
    const QString nothing = QStringLiteral("Nada ainda");
    if (!snapshot)
        return nothing;
    for (const auto& coverage : snapshot->coverage) {
        if (coverage.accountId != accountId)
            continue;
        if (coverage.messages < 1 || !coverage.inboxSince)
            return nothing;
        return QString::number(coverage.messages) +
               (coverage.messages == 1 ? QStringLiteral(" mensagem") : QStringLiteral(" mensagens")) +
               QStringLiteral(" desde ") + formatSkeleton(parseEngineDate(*coverage.inboxSince), "yMMMd");
    }
    return nothing;
}

QString accountBusyText(const std::optional<Snapshot>& snapshot) {
    const QString phase = snapshot && snapshot->phase ? *snapshot->phase : QString();
    if (phase == QLatin1String("authorizing"))
        return QStringLiteral("Aguardando autorização no navegador…");
    if (phase == QLatin1String("refreshing"))
        return QStringLiteral("Renovando acesso e reconectando…");
    if (phase == QLatin1String("disconnecting"))
        return QStringLiteral("Desconectando a conta…");
    return QStringLiteral("Buscando suas mensagens…");
}

QString imapServerLine(const MailServerInfo& server) {
    return server.imapHost + u':' + QString::number(server.imapPort);
}

QString smtpServerLine(const MailServerInfo& server) {
    return server.smtpHost + u':' + QString::number(server.smtpPort) + QStringLiteral(" · ") +
           (server.smtpSecurity == QLatin1String("tls") ? QStringLiteral("TLS") : QStringLiteral("STARTTLS"));
}

QString serverUserLine(const MailAccount& account) {
    if (!account.server || account.server->username == account.address)
        return {};
    return account.server->username;
}

QString microsoftAccountSite() {
    const QString set = deliverable::setting("accounts.microsoft.url");
    return set.isEmpty() ? QStringLiteral("https://account.microsoft.com") : set;
}

QString removalTitle(const MailAccount& account) {
    return QStringLiteral("Remover ") + account.address + QStringLiteral(" deste computador?");
}

QString removalMessage(const QString& provider, const QString& microsoftSite) {
    if (provider == QLatin1String("gmail"))
        return QStringLiteral(
            "Seus e-mails continuam no Gmail. A autorização do Google pode ser revogada nas "
            "configurações da sua conta Google.");
    if (provider == QLatin1String("gmail_password"))
        return QStringLiteral(
            "Seus e-mails continuam no Gmail. A senha de app fica no Chaveiro deste computador "
            "e pode ser revogada na página de senhas de app da sua Conta Google.");
    if (provider == QLatin1String("outlook"))
        return QStringLiteral(
                   "Seus e-mails continuam na Microsoft. O acesso do Corvella pode ser revogado em ") +
               microsoftSite + QStringLiteral(", em Privacidade › Aplicativos e serviços.");
    return QStringLiteral("Seus e-mails continuam no provedor. A senha de app pode ser revogada nas "
                          "configurações da sua conta.");
}

} // namespace corvella::app
