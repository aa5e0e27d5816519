/*
 * Turns addresses, names and preferences into the values that photo lookups run on. An address can
 * take two paths: normalizedPhotoAddress() gives the strict key that avatarUrl() hashes into a
 * request, while brandDomain() cuts the part after the "@" down to a domain and drops webmail
 * hosts. Addresses that break a rule come back as nullopt, so a caller can go on to another
 * source. The state kept between calls is two function-local sets, the webmail domains and the
 * second-level labels, each filled on first use.
 */
#include "model/photos/PhotoRules.h"

#include "model/accounts/Provider.h"
#include "platform/DeliverableSettings.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QTextBoundaryFinder>

namespace corvella::app {

namespace {

// Null defaults give the fallback, so options can be built without a preference store.
bool option(const UserDefaults* defaults, const char* key, bool fallback) {
    return defaults ? defaults->flag(QString::fromLatin1(key), fallback) : fallback;
}

// White space and line breaks as the address rules count them.
bool isSpaceOrBreak(char32_t c) {
    if (c >= 0x09 && c <= 0x0D)
        return true;
    if (c == 0x85 || c == 0x2028 || c == 0x2029)
        return true;
    return QChar::isSpace(c);
}

// Format characters count as well as true controls: a zero width space draws nothing, yet it would
// give an address that looks the same a different hash.
bool isControl(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Other_Format;
}

// Works on whole code points, so a surrogate pair is never cut. Text of nothing but space ends
// with start == end and gives an empty string.
QString trimmedOfSpace(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    qsizetype start = 0, end = scalars.size();
    while (start < end && isSpaceOrBreak(scalars[start]))
        ++start;
    while (end > start && isSpaceOrBreak(scalars[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData() + start), end - start);
}

// Counts what a reader sees as one character, so a letter and its combining accent stay together.
// A word with fewer graphemes than count comes back whole, since toNextBoundary() answers -1 past
// the end.
QString firstGraphemes(const QString& word, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    int taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++taken;
    }
    return word.left(position);
}

// A mail's sender writes the domain, and the domain becomes a request: only a plain DNS name may
// pass. Each label, in its ASCII form, is 1 to 63 letters, digits and hyphens, so no port, path,
// query, user or bracket can ride along; the top label is no number in any notation that the
// address parsers accept ("127.1", "0177.1", "0x7f.1", "127.0x1" all name a machine, not a name).
bool isHostName(const QStringList& labels) {
    // Each label counts one extra for its dot, so the limit of 254 below allows a name of 253
    // characters: "example.com" counts 8 + 4 = 12 for its 11.
    qsizetype length = 0;
    for (const QString& label : labels) {
        const QByteArray ace = QUrl::toAce(label);
        if (ace.isEmpty() || ace.size() > 63)
            return false;
        for (char c : ace)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        length += ace.size() + 1;
    }
    if (length > 254)
        return false;
    // Reading last() needs at least one label, which brandDomain() checks before it calls.
    // Lower-casing lets one test cover "0X1F" and "0x1f"; a bare "0x" is refused too, since all_of
    // is true for an empty range.
    const QByteArray top = QUrl::toAce(labels.last()).toLower();
    const bool decimal = std::all_of(top.begin(), top.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool hexadecimal = top.startsWith("0x") && std::all_of(top.begin() + 2, top.end(), [](char c) {
                                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                             });
    return !decimal && !hexadecimal;
}

} // namespace

// The braces fill the fields by position: contacts, ownCard, gravatar, brands. Reordering the
// fields of PhotoOptions would silently swap switches here and in senders().
PhotoOptions PhotoOptions::accounts(const UserDefaults* defaults) {
    if (!option(defaults, photoKeys::accountsAutomatic, true))
        return {};
    return {option(defaults, photoKeys::contacts, true), true,
            option(defaults, photoKeys::accountsGravatar, true), option(defaults, photoKeys::brands, true)};
}

PhotoOptions PhotoOptions::senders(const UserDefaults* defaults) {
    return {option(defaults, photoKeys::contacts, true), false,
            option(defaults, photoKeys::sendersGravatar, false), option(defaults, photoKeys::brands, true)};
}

std::optional<QString> normalizedPhotoAddress(const std::optional<QString>& address) {
    if (!address)
        return std::nullopt;
    const QString key = trimmedOfSpace(*address).toLower();
    for (char32_t c : key.toUcs4())
        if (isSpaceOrBreak(c) || isControl(c))
            return std::nullopt;
    // split() keeps empty pieces here: "@b" gives two with the first empty, "a@b@c" gives three
    // and an empty address gives one, so all of them are refused.
    const QStringList pieces = key.split(QLatin1Char('@'));
    if (pieces.size() != 2 || pieces[0].isEmpty() || pieces[1].isEmpty())
        return std::nullopt;
    return key;
}

// "Ana-Maria Souza" splits into three words and gives "AS", "#dev" is one word and gives "DE", and
// "- -" leaves no word and gives "?".
QString avatarInitials(const QString& name) {
    qsizetype start = 0, end = name.size();
    auto trimmed = [](QChar c) {
        return c == u'#' || c == u'@' || c == u' ';
    };
    while (start < end && trimmed(name[start]))
        ++start;
    while (end > start && trimmed(name[end - 1]))
        --end;
    QStringList words;
    QString word;
    for (qsizetype i = start; i < end; ++i) {
        if (name[i] == u' ' || name[i] == u'-') {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += name[i];
        }
    }
    if (!word.isEmpty())
        words << word;
    // What a decoder put where it could not read the sender's charset, and what draws nothing,
    // is no letter of the name: a word's initials start after it ("\uFFFDrica" gives "R"), and a
    // word of nothing else counts for none.
    const auto noLetter = [](char32_t c) {
        return c == 0xFFFD || QChar::category(c) == QChar::Other_Format || c == 0x3164 || c == 0xFFA0 ||
               c == 0x115F || c == 0x1160 || (c >= 0xFE00 && c <= 0xFE0F);
    };
    for (QString& w : words) {
        const QList<uint> chars = w.toUcs4();
        qsizetype first = 0;
        while (first < chars.size() && noLetter(chars[first]))
            ++first;
        // Only the front of a word is stripped. Words left empty must go before the count below,
        // which decides between two letters of one word and one letter each of two.
        w = first == 0 ? w
                       : QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()) + first,
                                           chars.size() - first);
    }
    words.removeAll(QString());
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return firstGraphemes(words[0], 2).toUpper();
    return (firstGraphemes(words.first(), 1) + firstGraphemes(words.last(), 1)).toUpper();
}

// "Ab" gives 65 * 31 + 98 = 2113 and an empty name gives 0. Letter case counts, so "ab" has
// another hash.
quint32 avatarNameHash(const QString& name) {
    quint32 h = 0;
    for (char32_t c : name.toUcs4())
        h = h * 31u + quint32(c);
    return h;
}

// The unsigned remainder stays within 0 to 5: "Ab" hashes to 2113 and gets 1. The divisor must not
// exceed the number of colours the index is used with.
int avatarColorIndex(const QString& name) {
    return int(avatarNameHash(name) % 6u);
}

QStringList defaultWebmailDomains() {
    return {QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"), QStringLiteral("outlook.com"),
            QStringLiteral("hotmail.com"), QStringLiteral("live.com"),       QStringLiteral("msn.com"),
            QStringLiteral("icloud.com"),  QStringLiteral("me.com"),         QStringLiteral("mac.com"),
            QStringLiteral("yahoo.com"),   QStringLiteral("ymail.com"),      QStringLiteral("yahoo.com.br"),
            QStringLiteral("uol.com.br"),  QStringLiteral("bol.com.br"),     QStringLiteral("terra.com.br"),
            QStringLiteral("ig.com.br"),   QStringLiteral("proton.me"),      QStringLiteral("protonmail.com"),
            QStringLiteral("zoho.com"),    QStringLiteral("zohomail.com"),   QStringLiteral("gmx.com"),
            QStringLiteral("gmx.net"),     QStringLiteral("fastmail.com"),   QStringLiteral("aol.com"),
            QStringLiteral("hey.com"),     QStringLiteral("mail.com")};
}

// A setting replaces the built-in table instead of adding to it, so it has to list every domain to
// be left out. Entries are trimmed and lower-cased because brandDomain() compares lower-case text.
const QSet<QString>& webmailDomains() {
    static const QSet<QString> domains = [] {
        QStringList list = defaultWebmailDomains();
        if (const auto set = deliverable::settingIfSet("photos.webmail_domains")) {
            list.clear();
            for (const QString& d : set->split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (const QString t = d.trimmed().toLower(); !t.isEmpty())
                    list << t;
        }
        return QSet<QString>(list.begin(), list.end());
    }();
    return domains;
}

std::optional<QString> brandDomain(const QString& address) {
    return brandDomain(address, webmailDomains());
}

std::optional<QString> brandDomain(const QString& address, const QSet<QString>& webmail) {
    const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString full = pieces.last().toLower();
    if (!full.contains(QLatin1Char('.')))
        return std::nullopt;
    // Skipping empty labels drops the trailing dot of "example.com.". A text of dots alone leaves
    // no label and stops at the next test.
    const QStringList labels = full.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.isEmpty() || !isHostName(labels))
        return std::nullopt;
    const QString& last = labels.last();
    static const QSet<QString> secondLevel = {"com", "net",  "org", "gov", "edu", "co",  "ac",
                                              "art", "blog", "app", "ind", "adv", "eng", "med"};
    // "mail.empresa.com.br" has "com" before a two-letter label, so three labels stay and give
    // "empresa.com.br"; "news.example.com" keeps two and gives "example.com".
    qsizetype keep = 2;
    if (labels.size() >= 3 && last.size() == 2 && secondLevel.contains(labels[labels.size() - 2]))
        keep = 3;
    const QString candidate = labels.mid(std::max<qsizetype>(0, labels.size() - keep)).join(QLatin1Char('.'));
    // The full name is tested as well, because a webmail entry can be longer than the candidate:
    // an entry "mail.example.com" would not match the candidate "example.com".
    if (webmail.contains(candidate) || webmail.contains(full))
        return std::nullopt;
    return candidate;
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<QUrl> avatarUrl(const QString& address, const QString& baseAddress) {
    const auto key = normalizedPhotoAddress(address);
    if (!key)
        return std::nullopt;
    const QUrl base(baseAddress);
    if (!base.isValid() || base.scheme() != u"https" || base.host().isEmpty())
        return std::nullopt;
    // The hash is appended as is, so the base must already end in its slash. d=404 asks the
    // service to answer 404 instead of sending a default picture, and GravatarWorker relies on
    // that to record a miss.
    QUrl url(baseAddress + sha256Hex(key->toUtf8()) + QStringLiteral("?s=128&d=404&r=g"));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isAllowedAvatarRedirect(const std::optional<QUrl>& url, const QString& serviceDomain) {
    if (!url || url->host().isEmpty() || serviceDomain.isEmpty())
        return false;
    const QString host = url->host().toLower();
    const QString domain = serviceDomain.toLower();
    if (url->scheme() != u"https")
        return false;
    if (!url->userName().isEmpty() || !url->password().isEmpty())
        return false;
    // port() is -1 when the URL names no port.
    if (url->port() != -1 && url->port() != 443)
        return false;
    // The leading dot keeps the match at a label edge: for "example.com", "secure.example.com"
    // passes and "myexample.com" does not.
    return host == domain || host.endsWith(u'.' + domain);
}

QString providerLabel(const QString& provider) {
    // A provider string that fromRawValue() does not know is treated as imap and gets the generic
    // label.
    const Provider p = Provider::fromRawValue(provider).value_or(Provider::imap);
    switch (p.value()) {
    case Provider::gmailPassword:
    case Provider::gmail:
        return QStringLiteral("Gmail");
    case Provider::outlook:
        return QStringLiteral("Outlook");
    case Provider::icloud:
        return QStringLiteral("iCloud Mail");
    case Provider::yahoo:
        return QStringLiteral("Yahoo Mail");
    case Provider::fastmail:
        return QStringLiteral("Fastmail");
    case Provider::zoho:
        return QStringLiteral("Zoho Mail");
    case Provider::imap:
        break;
    }
    return QStringLiteral("Outro e-mail");
}

QString accountAvatarHelp(const QString& name, const QString& provider, const QString& address) {
    return name + QStringLiteral(" · ") + providerLabel(provider) + u'\n' + address;
}

} // namespace corvella::app
