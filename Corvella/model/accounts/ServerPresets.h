#pragma once

#include "model/session/MailRecords.h"

#include <QString>
#include <QStringList>
#include <optional>

// The server settings proposed from an address: a guess for any IMAP/SMTP server and the regional
// hosts of Zoho Mail. Pure; none of it checks more than it says.
namespace corvella::app {

// The address trimmed of horizontal white space and lower-cased, cut at every "@" (empty pieces
// dropped): the second piece, not the last, so "a@b@c" gives "b"; empty with fewer than two.
QString addressDomain(const QString& address);

// "imap." and "smtp." before the address's domain, 993 and 465 over TLS; empty hosts without a
// domain.
MailServer guessServer(const QString& address);

// Both hosts hold a "." and both ports are above 0; nothing else (no trimming, no port range).
bool isComplete(const MailServer& server);

// A personal mailbox (pro false) or an organisation on its own domain (pro true), in one of
// zohoRegions().
struct ZohoChoice {
    bool pro = false;
    QString region;
    bool operator==(const ZohoChoice&) const = default;
};

// "com", "eu", "in", "com.au", "jp".
const QStringList& zohoRegions();
// imap[pro].zoho.<region> and smtp[pro].zoho.<region>, 993 and 465 over TLS; the region unchanged.
MailServer zohoServer(const ZohoChoice& choice);
// What the form proposes before the person picks: a zoho.* or zohomail.* domain is a personal
// mailbox in that region (else "com"); any other domain an organisation in "com"; no domain a
// personal mailbox in "com".
ZohoChoice zohoChoice(const QString& address);
// The choice a stored IMAP host was built from; nothing for a host of another provider or region.
std::optional<ZohoChoice> zohoChoiceForHost(const QString& imapHost);

} // namespace corvella::app
