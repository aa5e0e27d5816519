#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <optional>

// The small rules every picture of a person or an account shares: which automatic sources the user
// allows, the key an address is looked up and cached under, the initials and tint of a name, an
// organisation's brand domain, and the request address of the avatar service.
namespace corvella::app {

class UserDefaults;

// Which automatic photo sources may be asked, in this order.
struct PhotoOptions {
    bool contacts = false;
    bool ownCard = false;
    bool gravatar = false;
    bool brands = false;
    bool operator==(const PhotoOptions&) const = default;

    // For the user's own accounts: all off when "photos.accounts.automatic" is false; the own card
    // always allowed otherwise. Absent keys and values of another type take their defaults.
    static PhotoOptions accounts(const UserDefaults* defaults);
    // For the people who write: the own card never, the avatar service off unless switched on.
    static PhotoOptions senders(const UserDefaults* defaults);
};

// The preference keys behind the options and the account avatars.
namespace photoKeys {
inline constexpr const char* accountsAutomatic = "photos.accounts.automatic";
inline constexpr const char* contacts = "photos.contacts";
inline constexpr const char* accountsGravatar = "photos.accounts.gravatar";
inline constexpr const char* sendersGravatar = "photos.senders.gravatar";
inline constexpr const char* brands = "photos.brands";
inline constexpr const char* avatarsProvider = "accounts.avatars.provider";
} // namespace photoKeys

// The address trimmed and lower-cased; nothing when it is empty, holds white space, a line break or
// a control character inside, or is not two non-empty parts around one "@".
std::optional<QString> normalizedPhotoAddress(const std::optional<QString>& address);

// One or two upper-case letters of a name: the first two of a single word, else the first letters
// of the first and last words (words split at spaces and hyphens, after "#", "@" and spaces are
// trimmed from the ends); "?" when no word is left.
QString avatarInitials(const QString& name);
// A stable hash of the name as written: h = h * 31 + code point, wrapping at 32 bits.
quint32 avatarNameHash(const QString& name);
// The index in avatarColors() of a name's tint.
int avatarColorIndex(const QString& name);

// The organisation's domain of an address (or of a bare domain): the last two labels, or three
// under a two-letter country code whose second level is a generic one ("empresa.com.br"). Nothing
// for a domain without a dot, a consumer webmail domain, or anything but a plain DNS name: labels of
// 1 to 63 letters, digits and hyphens (in their ASCII form) and a top label that is no number, so an
// address literal in any notation, a port, a path or a query never becomes a request.
std::optional<QString> brandDomain(const QString& address);
std::optional<QString> brandDomain(const QString& address, const QSet<QString>& webmailDomains);
// The consumer webmail domains: the deliverable's setting "photos.webmail_domains" (comma-separated),
// else the built-in table. Read once per process.
const QSet<QString>& webmailDomains();
QStringList defaultWebmailDomains();

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
QString sha256Hex(const QByteArray& bytes);

// The avatar service's request for an address: the base address, the hash of the normalised
// address, then "?s=128&d=404&r=g". Nothing for an address without a key or a base that is not
// https.
std::optional<QUrl> avatarUrl(const QString& address, const QString& baseAddress);
// Whether a redirect of the avatar service may be followed: https, no user or password, port 443 or
// none, on the service's domain or one of its subdomains.
bool isAllowedAvatarRedirect(const std::optional<QUrl>& url, const QString& serviceDomain);

// The provider's name in an account's hover help ("Gmail", "iCloud Mail", ... "Outro e-mail").
QString providerLabel(const QString& provider);
// "name · label", a line break, and the address.
QString accountAvatarHelp(const QString& name, const QString& provider, const QString& address);

} // namespace corvella::app
