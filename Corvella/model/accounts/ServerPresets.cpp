/*
 * Proposes mail server settings from a typed address and recognises the Zoho hosts built here. The
 * generic guess and the Zoho choice both take their domain from addressDomain(), so the two read
 * an address alike. zohoServer() and zohoChoiceForHost() are inverses for the regions in
 * zohoRegions(): a change to one host pattern needs the same change in the other.
 */
#include "model/accounts/ServerPresets.h"

#include <QRegularExpression>

namespace corvella::app {

namespace {

// Spaces, tabs and the other horizontal spaces; line breaks stay.
bool isPresetSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Text made only of spaces ends with start equal to end, so the second loop does not run and the
// result is empty.
QString trimmedHorizontally(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isPresetSpace(text.at(start)))
        ++start;
    while (end > start && isPresetSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString addressDomain(const QString& address) {
    const QStringList pieces =
        trimmedHorizontally(address).toLower().split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.size() < 2 ? QString() : pieces.at(1);
}

MailServer guessServer(const QString& address) {
    const QString domain = addressDomain(address);
    MailServer server;
    server.imapHost = domain.isEmpty() ? QString() : QStringLiteral("imap.") + domain;
    server.imapPort = 993;
    server.smtpHost = domain.isEmpty() ? QString() : QStringLiteral("smtp.") + domain;
    server.smtpPort = 465;
    server.smtpSecurity = QStringLiteral("tls");
    return server;
}

// Any guess made with a domain passes, since the "imap." and "smtp." prefixes bring the dot
// themselves.
bool isComplete(const MailServer& server) {
    return server.imapHost.contains(QLatin1Char('.')) && server.smtpHost.contains(QLatin1Char('.')) &&
           server.imapPort > 0 && server.smtpPort > 0;
}

const QStringList& zohoRegions() {
    static const QStringList regions = {QStringLiteral("com"), QStringLiteral("eu"), QStringLiteral("in"),
                                        QStringLiteral("com.au"), QStringLiteral("jp")};
    return regions;
}

MailServer zohoServer(const ZohoChoice& choice) {
    const QString middle =
        (choice.pro ? QStringLiteral("pro") : QString()) + QStringLiteral(".zoho.") + choice.region;
    MailServer server;
    server.imapHost = QStringLiteral("imap") + middle;
    server.imapPort = 993;
    server.smtpHost = QStringLiteral("smtp") + middle;
    server.smtpPort = 465;
    server.smtpSecurity = QStringLiteral("tls");
    return server;
}

ZohoChoice zohoChoice(const QString& address) {
    static const QRegularExpression personal(QStringLiteral("^zoho(mail)?\\.(.+)$"));
    const QString domain = addressDomain(address);
    const auto match = personal.match(domain);
    if (!match.hasMatch())
        return {!domain.isEmpty(), QStringLiteral("com")};
    const QString region = match.captured(2);
    return {false, zohoRegions().contains(region) ? region : QStringLiteral("com")};
}

std::optional<ZohoChoice> zohoChoiceForHost(const QString& imapHost) {
    static const QRegularExpression preset(QStringLiteral("^imap(pro)?\\.zoho\\.(.+)$"));
    const auto match = preset.match(imapHost);
    if (!match.hasMatch() || !zohoRegions().contains(match.captured(2)))
        return std::nullopt;
    // capturedStart(1) is -1 when the optional "pro" took no part: "imap.zoho.eu" gives false,
    // "imappro.zoho.eu" true.
    return ZohoChoice{match.capturedStart(1) >= 0, match.captured(2)};
}

} // namespace corvella::app
