/*
 * Decides whether a clicked link opens, waits behind a warning or is dropped, and holds the domain
 * rules behind that decision. LinkGate::open() filters by scheme, then looks at the sender, then
 * compares the link's visible text with its real host; the first check that objects stores a
 * prompt and ends the call. A stored prompt stays until confirm(), dismiss() or a newer warning
 * replaces it, and its change signal tells bound views to read it again. Domain comparison reduces
 * both sides to their registrable domain, and known redirectors are exempt from the text check
 * alone.
 */
#include "model/mail/LinkGate.h"

#include "platform/DeliverableSettings.h"
#include "platform/Workspace.h"

#include <QRegularExpression>
#include <QSet>

namespace corvella::app {

namespace {

// Compared with a lowercased scheme, so entries must be lower case.
const QSet<QString>& openedSchemes() {
    static const QSet<QString> schemes{QStringLiteral("http"), QStringLiteral("https"),
                                       QStringLiteral("mailto")};
    return schemes;
}

// Two-level public suffixes under which a registrable domain has three labels.
const QSet<QString>& multiPartSuffixes() {
    // Without an entry here, two unrelated sites under one suffix would count as the same:
    // "a.com.br" and "b.com.br" would both reduce to "com.br".
    static const QSet<QString> suffixes{
        QStringLiteral("com.br"), QStringLiteral("net.br"), QStringLiteral("org.br"),
        QStringLiteral("gov.br"), QStringLiteral("edu.br"), QStringLiteral("co.uk"),
        QStringLiteral("org.uk"), QStringLiteral("com.au"), QStringLiteral("co.jp"),
        QStringLiteral("com.mx"), QStringLiteral("com.ar"), QStringLiteral("co.nz")};
    return suffixes;
}

// Hosts that begin like this are click trackers of mailing services. "url" has no dot on purpose:
// it catches "url1234.example.net" as well.
const QStringList& redirectHostPrefixes() {
    static const QStringList prefixes{QStringLiteral("click."), QStringLiteral("clicks."),
                                      QStringLiteral("links."), QStringLiteral("link."),
                                      QStringLiteral("email."), QStringLiteral("e."),
                                      QStringLiteral("track."), QStringLiteral("t."),
                                      QStringLiteral("url"),    QStringLiteral("r.")};
    return prefixes;
}

// A domain written in a link's text: at the start or after a blank or an opening mark, an optional
// http(s)://, labels and a last label of letters, followed by a closing mark, a blank, ":" or the end.
// A full stop or comma right after the domain ends a sentence, not a domain, so it does not match.
// Unicode properties make \s match every Unicode blank.
const QRegularExpression& domainInTextPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:^|[\s(<"'])(?:https?:\/\/)?((?:[a-z0-9-]+\.)+[a-z]{2,})(?=[\/\s:)>"']|$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The match is case-sensitive, so text typed by a sender has to be lowercased before it comes
// here.
QString withoutWww(const QString& text) {
    return text.startsWith(QLatin1String("www.")) ? text.mid(4) : text;
}

// An empty result means "not a web link"; callers rely on it to let mailto links skip the warnings
// about hosts.
QString httpHost(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return aceHost(url);
}

} // namespace

QString senderDomainText(const QString& address) {
    const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString::fromUtf8(linkTexts::unknownSender) : pieces.last();
}

QUrl parseLink(const QString& href) {
    return QUrl(href, QUrl::StrictMode);
}

QString aceHost(const QUrl& url) {
    return url.host(QUrl::FullyEncoded);
}

QString linkDisplayText(const QUrl& url) {
    if (url.scheme() == QLatin1String("mailto"))
        return url.toString(QUrl::FullyEncoded).remove(QStringLiteral("mailto:"));
    QString text = withoutWww(aceHost(url));
    const QString path = url.path(QUrl::FullyEncoded);
    if (path != QLatin1String("/"))
        text += path;
    // The query's content is replaced by a mark that one exists; a fragment is not shown at all.
    if (url.hasQuery())
        text += QStringLiteral("?…");
    // 64 characters still fit whole; from 65 on the text becomes 62 characters plus the ellipsis,
    // 63 in total.
    if (text.size() >= 65)
        text = text.left(62) + QStringLiteral("…");
    return text;
}

QString registrableDomain(const QString& host) {
    QStringList pieces = host.toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.first() == QLatin1String("www"))
        pieces.removeFirst();
    // A host with a single label, such as "localhost", is returned as it is, and an empty host
    // gives an empty text.
    const QString pair = pieces.size() < 2 ? pieces.join(QLatin1Char('.'))
                                           : pieces.mid(pieces.size() - 2).join(QLatin1Char('.'));
    if (pieces.size() > 2 && multiPartSuffixes().contains(pair))
        return pieces.mid(pieces.size() - 3).join(QLatin1Char('.'));
    return pair;
}

QStringList builtInRedirectDomains() {
    return {
        QStringLiteral("list-manage.com"),                  // Mailchimp's click tracking
        QStringLiteral("sendgrid.net"),                     // SendGrid
        QStringLiteral("mandrillapp.com"),                  // Mandrill
        QStringLiteral("mailgun.org"),                      // Mailgun
        QStringLiteral("hubspotlinks.com"),                 // HubSpot
        QStringLiteral("hubspotemail.net"),                 // HubSpot
        QStringLiteral("sparkpostmail.com"),                // SparkPost
        QStringLiteral("rdstation.com.br"),                 // RD Station
        QStringLiteral("exacttarget.com"),                  // ExactTarget
        QStringLiteral("klaviyomail.com"),                  // Klaviyo
        QStringLiteral("substack.com"),                     // Substack
        QStringLiteral("mailchi.mp"),                       // Mailchimp's short links
        QStringLiteral("safelinks.protection.outlook.com"), // Outlook's Safe Links
        QStringLiteral("google.com"),                       // Google
        QStringLiteral("linkedin.com"),                     // LinkedIn
        QStringLiteral("t.co"),                             // X's short links
    };
}

QStringList redirectDomainsFromSetting(const std::optional<QString>& setting) {
    if (!setting)
        return builtInRedirectDomains();
    QStringList domains;
    for (const QString& piece : setting->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Entries are normalised here because isRedirectHost() lowercases the host but not the
        // list: " Example.com, ,b.org" gives "example.com" and "b.org".
        const QString domain = piece.trimmed().toLower();
        if (!domain.isEmpty())
            domains << domain;
    }
    return domains;
}

QStringList configuredRedirectDomains() {
    return redirectDomainsFromSetting(deliverable::settingIfSet(deliverable::linkRedirectDomains));
}

// The redirect list is fixed for the gate's lifetime, so a changed setting takes effect with the
// next gate built. Entries are expected in lower case.
LinkGate::LinkGate(Workspace& workspace, QStringList redirectDomains, QObject* parent)
    : QObject(parent), workspace_(workspace), redirectDomains_(std::move(redirectDomains)) {}

void LinkGate::setPrompt(std::optional<LinkPrompt> prompt) {
    // Read before the move below. Replacing one prompt by another counts as a change, while
    // clearing an absent one emits nothing.
    const bool changed = prompt.has_value() || prompt_.has_value();
    prompt_ = std::move(prompt);
    if (changed)
        Q_EMIT promptChanged();
}

void LinkGate::open(const QUrl& url, const std::optional<QString>& visibleText,
                    const ConversationMessage& message) {
    // A click dropped here gives the user no message and leaves a pending prompt as it was.
    if (!url.isValid() || !openedSchemes().contains(url.scheme().toLower()))
        return;
    const QString host = httpHost(url);
    // The look-alike check comes first: a message that also failed authentication gets the
    // phishing warning, the more specific of the two.
    if (!host.isEmpty() && message.lookalike) {
        setPrompt(LinkPrompt{QUuid::createUuid(), url, QString::fromUtf8(linkTexts::phishingTitle),
                             QStringLiteral("O remetente (") + message.lookalike->domain +
                                 QStringLiteral(") imita um domínio conhecido. Este link abre ") + host +
                                 QStringLiteral(".")});
        return;
    }
    // Just the exact value "failed" raises this warning; any other state goes on to the text
    // check.
    if (!host.isEmpty() && message.senderAuth == QStringLiteral("failed")) {
        setPrompt(LinkPrompt{QUuid::createUuid(), url, QString::fromUtf8(linkTexts::unconfirmedTitle),
                             QStringLiteral("O provedor não conseguiu confirmar que esta mensagem veio de ") +
                                 senderDomainText(message.authorAddress) +
                                 QStringLiteral(". Este link abre ") + host + QStringLiteral(".")});
        return;
    }
    // Without visible text there is nothing to compare, and the link opens directly.
    if (visibleText) {
        if (const auto mismatch = textMismatch(*visibleText, url)) {
            setPrompt(LinkPrompt{QUuid::createUuid(), url, QString::fromUtf8(linkTexts::mismatchTitle),
                                 QStringLiteral("O texto mostra ") + mismatch->shown +
                                     QStringLiteral(", mas o link abre ") + mismatch->actual +
                                     QStringLiteral(".")});
            return;
        }
    }
    workspace_.openUrl(url);
}

void LinkGate::confirm() {
    // Opens the stored address without running the checks again; doing so through open() would
    // raise the same warning once more. With no prompt pending, nothing opens.
    if (prompt_)
        workspace_.openUrl(prompt_->url); // its answer is not looked at: the prompt goes all the same
    setPrompt(std::nullopt);
}

void LinkGate::dismiss() {
    setPrompt(std::nullopt);
}

std::optional<LinkMismatch> LinkGate::textMismatch(const QString& text, const QUrl& url) const {
    const QString host = httpHost(url);
    // Text with an "@" is taken for a mail address, whose domain says nothing about where the link
    // goes.
    if (host.isEmpty() || text.contains(QLatin1Char('@')))
        return std::nullopt;
    // The first domain found in the text is the one compared; text without one, such as "Clique
    // aqui", makes no claim that could be contradicted.
    const QRegularExpressionMatch match = domainInTextPattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString shown = match.captured(1);
    if (registrableDomain(shown) == registrableDomain(host) || isRedirectHost(host))
        return std::nullopt;
    return LinkMismatch{withoutWww(shown.toLower()), withoutWww(host)};
}

bool LinkGate::isRedirectHost(const QString& host) const {
    const QString lower = host.toLower();
    // The added dot keeps the match on a label boundary: with "t.co" in the list, "a.t.co" matches
    // but "at.co" does not.
    for (const QString& domain : redirectDomains_)
        if (lower == domain || lower.endsWith(QLatin1Char('.') + domain))
            return true;
    // These prefixes apply whatever the configured list holds, even when it is empty.
    for (const QString& prefix : redirectHostPrefixes())
        if (lower.startsWith(prefix))
            return true;
    return false;
}

} // namespace corvella::app
