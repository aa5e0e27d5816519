/*
 * Turns the application's counts and states into the text a user pastes into a support request,
 * and decides which help links can be offered. diagnosticsText reads its figures through the
 * DiagnosticsSource it is handed and stores nothing; the version text comes from its caller, and
 * appVersionText can make one. The two address functions read the deliverable's settings on each
 * call, and an address that is not set comes back empty, which helpLinkAvailable refuses.
 */
#include "model/metrics/Diagnostics.h"

#include "model/tasks/TaskStore.h"
#include "platform/DeliverableSettings.h"

#include <QStringList>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <map>

namespace corvella::app {

namespace {

QString stateWord(SyncStatus::State state) {
    switch (state) {
    case SyncStatus::State::connecting:
        return QStringLiteral("connecting");
    case SyncStatus::State::syncing:
        return QStringLiteral("syncing");
    case SyncStatus::State::live:
        return QStringLiteral("live");
    case SyncStatus::State::retrying:
        return QStringLiteral("retrying");
    case SyncStatus::State::reconnect:
        return QStringLiteral("reconnect");
    case SyncStatus::State::failed:
        return QStringLiteral("failed");
    }
    // A value that matches no case still needs a word, and reads as connecting.
    return QStringLiteral("connecting");
}

} // namespace

QString appVersionText(const QString& shortVersion, const QString& build,
                       const std::optional<QString>& localSource) {
    QString text = (shortVersion.isEmpty() ? QStringLiteral("?") : shortVersion) + QStringLiteral(" (") +
                   (build.isEmpty() ? QStringLiteral("?") : build) + u')';
    // A source that is set but empty still adds the " · local " mark. Version "0.1.0", an empty
    // build and the source "dev" give "0.1.0 (?) · local dev".
    if (localSource)
        text += QStringLiteral(" · local ") + *localSource;
    return text;
}

QString diagnosticsText(DiagnosticsSource& model, const QString& versionText) {
    const auto& snapshot = model.snapshotValue();
    std::map<QString, int> providers;
    QStringList states;
    qint64 stored = 0;
    int accounts = 0;
    // Without a snapshot the counts stay zero and the lists empty, so the text keeps its six lines
    // and the accounts line reads "Contas: 0 ()".
    if (snapshot) {
        accounts = int(snapshot->accounts.size());
        for (const auto& account : snapshot->accounts)
            ++providers[account.provider];
        for (const auto& status : snapshot->sync)
            states << stateWord(status.state);
        for (const auto& coverage : snapshot->coverage)
            stored += coverage.messages;
    }
    QStringList groups;
    for (const auto& [provider, n] : providers)
        groups << provider + u' ' + QString::number(n);
    // Ascending text order, as the lines are compared by people reading many of them.
    std::sort(groups.begin(), groups.end());
    // Repeats are kept, one word per sync entry: two live entries and a failed one read "failed,
    // live, live", whatever order the snapshot lists them in.
    std::sort(states.begin(), states.end());
    const TaskStore& tasks = model.tasks();
    return QStringList{
        QStringLiteral("Corvella ") + versionText + QStringLiteral(" (app nativo)"),
        QSysInfo::prettyProductName() + QStringLiteral(" · ") + QSysInfo::buildCpuArchitecture(),
        QStringLiteral("Contas: ") + QString::number(accounts) + QStringLiteral(" (") +
            groups.join(QStringLiteral(", ")) + u')',
        QStringLiteral("Sincronização: ") + states.join(QStringLiteral(", ")),
        QStringLiteral("Mensagens guardadas: ") + QString::number(stored) +
            QStringLiteral(" · conversas na caixa: ") + QString::number(model.conversationCount()),
        QStringLiteral("Tarefas: ") + QString::number(tasks.tasks().size()) + QStringLiteral(" (") +
            QString::number(tasks.openCount()) + QStringLiteral(" abertas)")}
        .join(u'\n');
}

QString supportContactAddress() {
    // The subject's space is written as %20 because the result is a URL, which helpLinkAvailable
    // parses in strict mode.
    const QString address = deliverable::setting(deliverable::supportAddress);
    return address.isEmpty()
               ? QString()
               : QStringLiteral("mailto:") + address + QStringLiteral("?subject=Suporte%20Corvella");
}

QString helpCenterAddress() {
    return deliverable::setting(deliverable::helpAddress);
}

bool helpLinkAvailable(const QString& address) {
    if (address.trimmed().isEmpty())
        return false;
    // A bare host name parses as a relative path without a scheme, so it is refused here rather
    // than offered as a link.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // "mailto:" with nobody after it opens an empty message, and a web page needs its host.
    if (url.scheme() == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return !url.host().isEmpty();
}

} // namespace corvella::app
