#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The new-mail pane's rules that need no state: its title, whether closing asks, whether it can
// send, the addressee a template greets, the send button's label and the body that goes out.
namespace corvella::app::NewMailRules {

// Only spaces and tabs, at both ends.
QString trimSpacesAndTabs(const QString& text);

QString title(bool prepared, const QString& subject);

struct Content {
    bool sent = false;
    bool prepared = false;
    QStringList to, cc, bcc;
    QString subject;
    QString body;
    int files = 0;
};
bool hasContent(const Content& c);

struct Sendable {
    bool knownAccount = false;
    bool sending = false;
    bool imageBusy = false;
    bool blocked = false;
    bool hasRecipients = false;
    int adding = 0;
    bool loadingForward = false;
    bool sourceAttachmentError = false;
    QString body;
    bool forwarded = false;
};
bool canSend(const Sendable& s);

// How the template menu greets the first recipient: its name, or its bare address.
std::optional<QString> firstAddressee(const QStringList& to);
QString sendLabel(bool scheduled, const std::optional<QString>& accountName);
// The body, then the signature block, then the forwarded text.
QString composedBody(const QString& body, const std::optional<QString>& signature,
                     const std::optional<QString>& forwarded);
// "a", "a e b", "a, b e c": the names the engine left out of a forward, as a list in the locale.
QString skippedList(const QStringList& names);

} // namespace corvella::app::NewMailRules
