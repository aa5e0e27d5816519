#pragma once

#include "model/mail/Conversation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

// Every link clicked inside a message passes here before anything opens: plain-text bodies, designed
// mail and invitation cards all hand their clicks to the one gate of the conversation shown. An
// ordinary link opens at once; a link is held back with a warning when the sender imitates a known
// domain, when the provider could not confirm the sender, or when the link's visible text names a
// site other than the one it opens. Only http, https and mailto ever open.
//
// Hosts are always named in their ACE form (xn--...): Qt's default form turns an IDN host into
// Unicode, and a punycode look-alike would then read like the real name in the warning.
// Main thread only.
namespace corvella::app {

class Workspace;

// The warning waiting for the user's answer.
struct LinkPrompt {
    QUuid id = QUuid::createUuid();
    QUrl url;
    QString title;
    QString message;
};

// The shown and the real site of a link whose text names another site than it opens.
struct LinkMismatch {
    QString shown;
    QString actual;
    bool operator==(const LinkMismatch&) const = default;
};

// The texts of the three warnings, byte for byte as the user reads them.
namespace linkTexts {
inline constexpr const char* phishingTitle = "Esta mensagem pode ser phishing";
inline constexpr const char* unconfirmedTitle = "Remetente não confirmado";
inline constexpr const char* mismatchTitle = "Este link pode não levar aonde diz";
inline constexpr const char* unknownSender = "quem diz";
} // namespace linkTexts

// The domain of a sender's address as the warnings name it: the last piece after an "@" (empty pieces
// left out; an address without "@" whole), or "quem diz" when nothing remains.
QString senderDomainText(const QString& address);

// A link parsed the way the gate reads it (strict mode); invalid when it does not parse.
QUrl parseLink(const QString& href);
// The host as the URL holds it, in ACE form.
QString aceHost(const QUrl& url);

// The short form of a link shown for bare addresses and in status lines.
QString linkDisplayText(const QUrl& url);

// Registrable domain of a host: the last two labels, or three under a two-level public suffix.
QString registrableDomain(const QString& host);

// The redirect domains: the deliverable setting "links.redirect_domains" (comma-separated) when it is
// set, even to an empty text; the built-in list of the services' redirectors when it is unset.
QStringList redirectDomainsFromSetting(const std::optional<QString>& setting);
QStringList builtInRedirectDomains();
QStringList configuredRedirectDomains();

class LinkGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPrompt READ hasPrompt NOTIFY promptChanged)
    Q_PROPERTY(QString promptTitle READ promptTitle NOTIFY promptChanged)
    Q_PROPERTY(QString promptMessage READ promptMessage NOTIFY promptChanged)

public:
    // `workspace` opens what passes; it must outlive the gate.
    LinkGate(Workspace& workspace, QStringList redirectDomains, QObject* parent = nullptr);

    const std::optional<LinkPrompt>& prompt() const { return prompt_; }
    bool hasPrompt() const { return prompt_.has_value(); }
    QString promptTitle() const { return prompt_ ? prompt_->title : QString(); }
    QString promptMessage() const { return prompt_ ? prompt_->message : QString(); }

    // Decides a click: opens it, raises a prompt (replacing any pending one), or drops it.
    void open(const QUrl& url, const std::optional<QString>& visibleText, const ConversationMessage& message);
    // "Abrir mesmo assim": opens the pending link, then clears the prompt in every case.
    Q_INVOKABLE void confirm();
    // "Não abrir" and any other way of closing the warning.
    Q_INVOKABLE void dismiss();

    std::optional<LinkMismatch> textMismatch(const QString& text, const QUrl& url) const;
    bool isRedirectHost(const QString& host) const;

signals:
    void promptChanged();

private:
    void setPrompt(std::optional<LinkPrompt> prompt);
    Workspace& workspace_;
    QStringList redirectDomains_;
    std::optional<LinkPrompt> prompt_;
};

} // namespace corvella::app
