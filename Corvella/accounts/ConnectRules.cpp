/*
 * Turns the connect forms' fields, the latest snapshot and the busy flag into pages, texts,
 * controls and requests, keeping no state beyond what is passed in. A password form is prefilled,
 * edited, checked by canSubmit() and then turned into a request; server details the person has not
 * set are guessed from the address whenever they are needed. The browser form gets a command and
 * its arguments instead. An unknown phase or provider text still gets a general answer.
 */
#include "accounts/ConnectRules.h"

#include "model/session/Commands.h"

#include <QTextBoundaryFinder>

namespace corvella::app {

// The two indexes close in from both ends, and comparing them stops the loops on a text of nothing
// but blanks, which comes out empty. For a tab, a space, "Ana" and a space, start stops at 2 and
// end at 5, so the middle 3 characters are kept. Line breaks stay.
QString trimSpacesAndTabs(const QString& text) {
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// ---- the sheet ----

std::optional<Provider> chooseFromTarget(const ConnectTarget& target,
                                         const std::optional<MailAccount>& found) {
    switch (target.kind) {
    case ConnectTarget::Kind::provider:
        return target.provider;
    case ConnectTarget::Kind::reconnect:
        if (!found)
            return std::nullopt;
        // An account whose stored provider text is unknown still gets a form, the general IMAP
        // one, rather than the chooser.
        return Provider::fromRawValue(found->provider).value_or(Provider::imap);
    case ConnectTarget::Kind::choose:
        break;
    }
    return std::nullopt;
}

std::optional<int> sheetHeight(std::optional<Provider> chosen) {
    if (!chosen)
        return std::nullopt;
    switch (chosen->value()) {
    case Provider::gmailPassword:
        return 700;
    case Provider::gmail:
    case Provider::outlook:
        return 460;
    case Provider::icloud:
    case Provider::yahoo:
    case Provider::fastmail:
        return 580;
    case Provider::zoho:
    case Provider::imap:
        break;
    }
    return 680;
}

// A missing snapshot counts as having no accounts, so it does not hide the choice.
bool showsMetricsChoice(const ConnectTarget& target, std::optional<Provider> chosen, bool hasConnectedMail,
                        const std::optional<Snapshot>& snapshot, bool metricsAvailable) {
    return target.kind != ConnectTarget::Kind::reconnect && chosen && !hasConnectedMail &&
           (!snapshot || snapshot->accounts.empty()) && metricsAvailable;
}

// ---- the password form ----

QString PasswordForm::suggestedLabel(const std::vector<MailAccount>& accounts) const {
    return existing ? existing->name : provider.suggestedLabel(address, accounts);
}

bool PasswordForm::canSubmit(bool busy) const {
    if (busy)
        return false;
    if (!address.contains(QLatin1Char('@')))
        return false;
    if (trimSpacesAndTabs(password).isEmpty())
        return false;
    return provider != Provider::imap || isComplete(effectiveServer());
}

// Takes the password exactly as typed, while label, address and user name are trimmed. Only imap
// and zoho get a server filled in; for the others a server stored by prefill() is not sent.
PasswordRequest PasswordForm::request(const std::vector<MailAccount>& accounts) const {
    PasswordRequest r;
    r.provider = provider.rawValue();
    r.label = trimSpacesAndTabs(label);
    if (r.label.isEmpty())
        r.label = suggestedLabel(accounts);
    r.color = color;
    r.address = trimSpacesAndTabs(address);
    r.password = password;
    if (provider == Provider::imap) {
        const QString user = trimSpacesAndTabs(username);
        if (!user.isEmpty())
            r.username = user;
        r.server = effectiveServer();
    } else if (provider == Provider::zoho) {
        r.server = zohoServer(effectiveZoho());
    }
    if (existing)
        r.expectedAccountId = existing->id;
    return r;
}

void PasswordForm::prefill(const std::vector<MailAccount>& accounts) {
    label = existing ? existing->name : QString();
    color = existing ? existing->color : nextAccountColor(accounts);
    address = existing ? existing->address : QString();
    if (existing && existing->server) {
        const MailServerInfo& s = *existing->server;
        server = MailServer{s.imapHost, s.imapPort, s.smtpHost, s.smtpPort, s.smtpSecurity};
        // A user name equal to the address leaves the field alone, and request() leaves an empty
        // user name out.
        if (s.username != existing->address)
            username = s.username;
        // Where the host yields a choice, effectiveZoho() uses it in place of a guess from the
        // address.
        zoho = zohoChoiceForHost(s.imapHost);
    }
}

// An absent phase equals none of these texts and, like an unknown one, gets the last, general
// sentence.
QString passwordWaitingText(const std::optional<QString>& phase) {
    if (phase == QLatin1String("checking_imap"))
        return QStringLiteral("Conferindo o acesso para receber e-mails…");
    if (phase == QLatin1String("checking_smtp"))
        return QStringLiteral("Recebimento confirmado. Conferindo o envio…");
    if (phase == QLatin1String("reading"))
        return QStringLiteral("Acesso confirmado. Buscando suas mensagens…");
    return QStringLiteral("Conferindo o acesso e buscando suas mensagens…");
}

// ---- the browser form ----

bool browserConfigured(Provider provider, const std::optional<Snapshot>& snapshot) {
    if (!snapshot)
        return false;
    return provider == Provider::outlook ? snapshot->outlookConfigured : snapshot->configured;
}

QString browserCommand(Provider provider) {
    return provider == Provider::outlook ? command::outlook_connect() : command::gmail_connect();
}

QJsonObject browserArguments(const QString& label, const QString& color, const QString& suggested,
                             const std::optional<MailAccount>& existing) {
    QString name = trimSpacesAndTabs(label);
    if (name.isEmpty())
        name = suggested;
    return {{QStringLiteral("label"), name},
            {QStringLiteral("color"), color},
            {QStringLiteral("expectedAccountId"), existing ? QJsonValue(existing->id) : QJsonValue()}};
}

QString browserWaitingText(const std::optional<QString>& phase) {
    if (phase == QLatin1String("authorizing"))
        return QStringLiteral("Conclua o login no navegador. Estamos aguardando sua autorização…");
    return QStringLiteral("Conectando e buscando suas mensagens…");
}

// ---- the connect bar ----

BarControl connectBarControl(const std::optional<Snapshot>& snapshot, bool hasBack, bool busy) {
    // Tested before busy, because the person must be able to give up while the sign-in waits.
    // Phase "authorizing" with busy true gives cancelSignIn, enabled; another phase with hasBack
    // and busy true gives back, disabled.
    if (snapshot && snapshot->phase == QLatin1String("authorizing"))
        return {BarControl::Kind::cancelSignIn, true};
    return {hasBack ? BarControl::Kind::back : BarControl::Kind::close, !busy};
}

// ---- the form parts ----

QString capLabel(const QString& label) {
    // Counts grapheme boundaries, not QChars, so a character built of several code units is not
    // cut in half. With exactly 80 clusters the 80th boundary is the end of the text and the label
    // comes back whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == labelLimit) {
            const qsizetype end = graphemes.position();
            return end < label.size() ? label.left(end) : label;
        }
    }
    return label;
}

QString portText(qint64 port, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(port);
}

std::optional<qint64> readPort(const QString& text, const QLocale& locale) {
    QLocale plain = locale;
    // Group separators are refused, not skipped: where the dot groups digits, "2.525" gives
    // nothing, while "993" with spaces around it reads as 993.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator |
                           QLocale::RejectGroupSeparator);
    bool ok = false;
    const qint64 port = plain.toLongLong(text.trimmed(), &ok);
    // A port is 16 bits: anything past 65,535 makes the whole request unreadable to the engine, which
    // would be told as a network failure.
    if (!ok || port < 0 || port > maximumPort)
        return std::nullopt;
    return port;
}

qint64 portForSecurity(const QString& security) {
    return security == QLatin1String("tls") ? 465 : 587;
}

ProgressItem progressItem(const std::optional<QString>& error, bool busy) {
    if (error)
        return ProgressItem::error;
    return busy ? ProgressItem::waiting : ProgressItem::nothing;
}

QString gmailAccountHint(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("No Google, escolha a mesma conta do e-mail informado acima.");
    return QStringLiteral("No Google, escolha a conta ") + trimmed + QLatin1Char('.');
}

// imap leaves the switch for the general text, and so would a provider given no case here.
QString tileSubtitle(Provider provider) {
    switch (provider.value()) {
    case Provider::gmailPassword:
        return QStringLiteral("Senha de app do Google");
    case Provider::gmail:
        return QStringLiteral("Conta Google");
    case Provider::outlook:
        return QStringLiteral("Hotmail e Microsoft 365");
    case Provider::icloud:
        return QStringLiteral("Senha de app da Apple");
    case Provider::yahoo:
    case Provider::fastmail:
    case Provider::zoho:
        return QStringLiteral("Senha de app");
    case Provider::imap:
        break;
    }
    return QStringLiteral("Qualquer IMAP");
}

} // namespace corvella::app
