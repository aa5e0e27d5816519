#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// Sending identities, reply templates and signatures as the engine answers them. Each list is decoded
// strictly: every key present and a string (a flag for "inReplies"); one bad record fails the list.
namespace corvella::app {

struct Signature {
    QString accountId;
    QString text;
    bool inReplies = true;
    bool operator==(const Signature&) const = default;
};

struct MailAlias {
    QString accountId;
    QString address;
    QString name;
    QString replyTo;
    QString signature;
    QString id() const { return accountId + QLatin1Char('|') + address; }
    bool operator==(const MailAlias&) const = default;
};

struct ReplyTemplate {
    QString id;
    QString name;
    QString body;
    bool operator==(const ReplyTemplate&) const = default;
};

using Signatures = std::map<QString, Signature>;

// A JSON array of records; null or anything else that does not read gives none.
std::optional<std::vector<Signature>> decodeSignatures(QByteArrayView reply);
std::optional<std::vector<MailAlias>> decodeAliases(QByteArrayView reply);
std::optional<std::vector<ReplyTemplate>> decodeTemplates(QByteArrayView reply);
// The sign-in code preferences: copy a code when it arrives, archive its message afterwards.
struct SignInPrefs {
    bool copy = false;
    bool archive = true;
    bool operator==(const SignInPrefs&) const = default;
};
// Both keys required Booleans, other keys ignored. Null reads as nothing stored (an inner none);
// anything else that does not read gives none.
std::optional<std::optional<SignInPrefs>> decodeSignInPrefs(QByteArrayView reply);

// Keyed by account; the first record of an account wins.
Signatures signaturesByAccount(const std::vector<Signature>& list);

// A reply template's body with its variables filled: "{nome}" the addressee's first name (empty
// without one), "{data}" today's numeric date and "{mês atual}" (also written "{mes atual}") the
// month and year, in the user's locale and zone at `now`. Nothing else changes.
QString fillTemplate(const QString& body, const std::optional<QString>& addressee, const QDateTime& now);

} // namespace corvella::app
