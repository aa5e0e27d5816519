// The account operations: every change to the set of accounts (rename, sync again, removal, a
// password or browser sign-in) is one engine command answered by a fresh snapshot.

#include "model/AppModel.h"
#include "model/accounts/ConnectErrors.h"
#include "model/mail/PreparedSnapshot.h"
#include "model/session/Commands.h"
#include "platform/Timers.h"

#include <QPointer>
#include <QSet>

namespace corvella::app {

namespace {

// How often the engine's status is asked while an account command runs, so that the phase of a
// long job (a first sync, a browser sign-in) reaches the screens.
constexpr int statusPollMs = 600;

} // namespace

TimerSource& AppModel::timers() const {
    return platform_.timers ? *platform_.timers : SystemTimers::shared();
}

void AppModel::runConnect(const QString& command, const QJsonObject& arguments,
                          std::optional<Provider> provider, bool newConnection, AccountDone done) {
    if (!client_) {
        done(connectErrorMessage(QStringLiteral("storage_failed"), std::nullopt));
        return;
    }
    QSet<QString> before;
    if (snapshot_)
        for (const MailAccount& a : snapshot_->accounts)
            before.insert(a.id);
    std::optional<UsageMetrics::Attempt> attempt;
    if (newConnection)
        attempt = metrics_->connectionStarted(provider ? provider->rawValue() : QStringLiteral("imap"));
    // A count, not a flag: a rename during a connection must not clear the busy state while the
    // connection still runs.
    ++accountCommands_;
    setAccountBusy(true);
    QPointer<AppModel> weak(this);
    // The poll's timer must go on the main thread: copies of the reply's callback are also dropped
    // on the engine's threads, so the last copy is never what deletes the timer; the answer on the
    // main thread empties the box they share.
    auto poll = std::make_shared<std::shared_ptr<QObject>>(timers().start(statusPollMs, true, [weak] {
        if (weak)
            weak->refresh();
    }));
    auto finish = [this, poll, done](std::optional<QString> message) mutable {
        poll->reset();
        --accountCommands_;
        setAccountBusy(accountCommands_ > 0);
        done(std::move(message));
    };
    client_->call<std::expected<PreparedSnapshot, std::optional<QString>>>(
        command, arguments, this,
        // Decoded and assembled away from the main thread, like every snapshot: beside a large
        // mailbox the assembly alone would hold the window for tens of milliseconds. The error is
        // the command's code, or nothing for any other failure.
        [basis = assemblyBasis()](
            const CallResult& reply) -> std::expected<PreparedSnapshot, std::optional<QString>> {
            if (!reply)
                return std::unexpected(reply.error().commandCode());
            auto snapshot = decodeSnapshot(*reply, basis->reuse.get());
            if (!snapshot)
                return std::unexpected(std::nullopt);
            return prepareSnapshot(std::move(*snapshot), *basis);
        },
        [this, before, attempt, provider,
         finish](std::expected<PreparedSnapshot, std::optional<QString>> answer) mutable {
            if (answer) {
                QStringList added;
                for (const MailAccount& a : answer->snapshot.accounts)
                    if (!before.contains(a.id))
                        added << a.id;
                metrics_->connectionSucceeded(attempt, added);
                apply(std::move(*answer));
                // A status read still on its way was taken before the command ended: applied after
                // this answer it would bring back what the command changed (a removed account stays
                // listed). One more round after it reads the state as it is now.
                if (refreshing_)
                    refreshAgain_ = true;
                finish(std::nullopt);
                return;
            }
            const QString code = answer.error().value_or(QStringLiteral("network_failed"));
            const QString message = answer.error() ? connectErrorMessage(code, provider)
                                                   : connectErrorMessage(code, std::nullopt);
            metrics_->connectionFailed(attempt, code);
            // The screen shows the engine's state after the failure together with the sentence.
            refreshThen([finish, message]() mutable { finish(message); });
        });
}

void AppModel::renameAccount(const QString& accountId, const QString& label, AccountDone done) {
    runConnect(command::mail_rename_account(),
               {{QStringLiteral("accountId"), accountId}, {QStringLiteral("label"), label}}, std::nullopt,
               false, std::move(done));
}

void AppModel::connect(const PasswordRequest& request, AccountDone done) {
    runConnect(command::mail_connect_password(), {{QStringLiteral("request"), request.toJson()}},
               Provider::fromRawValue(request.provider), !request.expectedAccountId, std::move(done));
}

void AppModel::cancelConnect() {
    if (!client_)
        return;
    client_->call(command::gmail_cancel(), {}, this, [](CallResult) {});
}

void AppModel::refreshThen(std::function<void()> then) {
    QPointer<AppModel> self(this);
    client_->call<std::optional<PreparedSnapshot>>(
        command::gmail_status(), {}, this,
        [basis = assemblyBasis()](const CallResult& reply) -> std::optional<PreparedSnapshot> {
            if (!reply)
                return std::nullopt;
            auto decoded = decodeOptionalSnapshot(*reply, basis->reuse.get());
            if (!decoded || !*decoded)
                return std::nullopt;
            return prepareSnapshot(std::move(**decoded), *basis);
        },
        [self, then](std::optional<PreparedSnapshot> snapshot) {
            if (snapshot)
                self->apply(std::move(*snapshot));
            then();
        });
}

} // namespace corvella::app
