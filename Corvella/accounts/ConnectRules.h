#pragma once

#include "model/accounts/ConnectTarget.h"
#include "model/accounts/PasswordRequest.h"
#include "model/accounts/Provider.h"
#include "model/accounts/ServerPresets.h"
#include "model/session/MailRecords.h"

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

// The choices behind the connect sheet and its forms, as plain functions the views' objects call:
// which page shows, how high the sheet is, when a form may submit and what it sends, which waiting
// text and which leading control show, and the limits of the name and port fields.
namespace corvella::app {

// Typed names, addresses and user names are sent without surrounding spaces and tabs; passwords
// never lose anything.
QString trimSpacesAndTabs(const QString& text);

// ---- the sheet ----

// The provider whose form shows when the sheet appears; nothing shows the chooser. `found` is the
// account a reconnect target names, when the model still has it.
std::optional<Provider> chooseFromTarget(const ConnectTarget& target,
                                         const std::optional<MailAccount>& found);
// The sheet's height for the shown page; nothing for the chooser, which takes its content's height.
std::optional<int> sheetHeight(std::optional<Provider> chosen);
inline constexpr int sheetWidth = 600;
// The metrics choice shows under the first form ever: not for a reconnect, not on the chooser, not
// once mail was connected or an account exists, and only where metrics exist.
bool showsMetricsChoice(const ConnectTarget& target, std::optional<Provider> chosen, bool hasConnectedMail,
                        const std::optional<Snapshot>& snapshot, bool metricsAvailable);

// ---- the password form ----

struct PasswordForm {
    Provider provider = Provider::imap;
    std::optional<MailAccount> existing;
    QString label;
    QString color = QStringLiteral("mata");
    QString address;
    QString password;
    QString username;
    std::optional<MailServer> server;
    std::optional<ZohoChoice> zoho;

    ZohoChoice effectiveZoho() const { return zoho ? *zoho : zohoChoice(address); }
    MailServer effectiveServer() const { return server ? *server : guessServer(address); }
    QString suggestedLabel(const std::vector<MailAccount>& accounts) const;
    // In order: not busy, an "@" in the address, a password beyond spaces and tabs, and for imap a
    // complete server.
    bool canSubmit(bool busy) const;
    PasswordRequest request(const std::vector<MailAccount>& accounts) const;
    // Fills the fields from the account being reconnected, or proposes a colour for a new one.
    void prefill(const std::vector<MailAccount>& accounts);
};

QString passwordWaitingText(const std::optional<QString>& phase);

// ---- the browser form ----

// Whether this build signs in with the provider: the snapshot's flag; false without a snapshot.
bool browserConfigured(Provider provider, const std::optional<Snapshot>& snapshot);
QString browserCommand(Provider provider);
// {label, color, expectedAccountId}: the label trimmed or else the suggestion; null for a new account.
QJsonObject browserArguments(const QString& label, const QString& color, const QString& suggested,
                             const std::optional<MailAccount>& existing);
QString browserWaitingText(const std::optional<QString>& phase);

// ---- the connect bar ----

struct BarControl {
    enum class Kind { cancelSignIn, back, close };
    Kind kind = Kind::close;
    bool enabled = true;
    bool operator==(const BarControl&) const = default;
};
// The first rule that holds: a browser sign-in waiting for the person ("Cancelar", always enabled),
// a back action ("Voltar"), else "Cancelar" closing the sheet; the last two only while not busy.
BarControl connectBarControl(const std::optional<Snapshot>& snapshot, bool hasBack, bool busy);

// ---- the form parts ----

inline constexpr int labelLimit = 80;
// The first 80 user-perceived characters (grapheme clusters) of a longer name; a shorter one whole.
QString capLabel(const QString& label);
// A port as the person's locale writes it, without grouping.
QString portText(qint64 port, const QLocale& locale = QLocale());
// The port a field's text reads as; nothing for text that is no whole number from 0 to 65,535.
std::optional<qint64> readPort(const QString& text, const QLocale& locale = QLocale());
inline constexpr qint64 maximumPort = 65535;
// The usual port of a sending protection: 465 for "tls", 587 for anything else.
qint64 portForSecurity(const QString& security);

enum class ProgressItem { nothing, error, waiting };
// The error wins over the waiting line, which follows only whether the model is busy.
ProgressItem progressItem(const std::optional<QString>& error, bool busy);

// The first line of the Gmail app-password steps.
QString gmailAccountHint(const QString& address);

// The subtitle of a provider's tile.
QString tileSubtitle(Provider provider);

} // namespace corvella::app
