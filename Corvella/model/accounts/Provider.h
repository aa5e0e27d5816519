#pragma once

#include "model/session/MailRecords.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

// The mail services a person can connect: how each is named, whether it signs in through the
// browser or with an address and an app password, which hint its password form shows, and how a new
// account's name and colour are proposed. A provider travels and is stored as its raw value
// ("gmail_password", "icloud", ...), the text the engine keeps as an account's provider.
namespace corvella::app {

class Provider {
public:
    // In this order: allCases() walks them so.
    enum Case { gmailPassword, gmail, outlook, icloud, yahoo, fastmail, zoho, imap };

    constexpr Provider(Case value) : value_(value) {} // NOLINT: a case is a provider
    constexpr Case value() const { return value_; }
    constexpr bool operator==(const Provider&) const = default;

    static const std::vector<Provider>& allCases();
    // The raw value exactly (case-sensitive); nothing for any other text. Callers that need a provider
    // for an unknown text take imap.
    static std::optional<Provider> fromRawValue(QStringView raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }

    QString title() const;
    // "Adicionar sua conta do " and the title; imap's is "Adicionar outro e-mail".
    QString connectTitle() const;
    // gmail and outlook sign in through the browser; the others with an address and a password.
    bool usesBrowser() const;
    // Both kinds of Gmail account.
    bool isGmail() const;
    // What the chooser and the welcome view offer: four, then three. gmail is reached only through a
    // target that names it.
    static std::vector<std::vector<Provider>> gridRows();

    struct Help {
        QString text;
        std::optional<QString> link; // a web page the form offers to open
        bool operator==(const Help&) const = default;
    };
    // The hint under the password form's title. The two links are settings of the deliverable
    // (helpLinkApple, helpLinkYahoo) defaulting to the providers' public pages; an empty one gives
    // no link.
    Help passwordHelp() const;

    // The name proposed for a new account: the title (for imap, the address's domain as a title, else
    // "Outro e-mail"), numbered " 2", " 3", ... while an account of that name exists (ignoring case).
    QString suggestedLabel(const QString& address, const std::vector<MailAccount>& accounts) const;

private:
    Case value_;
};

// The first label of the address's domain with its first character upper-cased: "mail" of
// "ana@mail.example" gives "Mail". Nothing without "@" or without such a label.
std::optional<QString> domainTitle(const QString& text);

// ---- account colours: stored and sent as these names, never as colour values ----

// "mata", "anil", "jambo", "mare", "ambar", "oliva": the swatches' order.
const QStringList& accountColorNames();
// The name beside a swatch; "Oliva" for any name outside the first five.
QString accountColorTitle(const QString& name);
// The first palette name no account has (exact text); "mata" when all six are taken.
QString nextAccountColor(const std::vector<MailAccount>& accounts);

// ---- deliverable settings of the help links, with their defaults ----

namespace helpLinks {
inline constexpr const char* appleAccount = "links.apple_account";
inline constexpr const char* yahooSecurity = "links.yahoo_security";
inline constexpr const char* googleAppPasswords = "links.google_app_passwords";
inline constexpr const char* googleTwoStepHelp = "links.google_two_step_help";
inline constexpr const char* googleAppPasswordHelp = "links.google_app_password_help";
// The setting when set (an empty one: no link), else the provider's public page.
std::optional<QString> link(const char* key);
} // namespace helpLinks

} // namespace corvella::app
