/*
 * Holds the catalogue of mail providers and the choices that hang on it: names, help texts, the
 * picker's layout, and a suggested label and colour for a new account. Most methods look up the
 * provider's row or branch on its case. The suggestions compare against the accounts passed in, so
 * they are only as current as that list. Help links come from a deliverable setting first and from
 * built-in addresses second.
 */
#include "model/accounts/Provider.h"

#include "platform/DeliverableSettings.h"

#include <QSet>

namespace corvella::app {

namespace {

// `raw` is the identifier that is stored and compared, `title` the text on screen. Titles aren't
// unique, as two rows read "Gmail", so a provider must be recognised by its raw value.
struct Row {
    Provider::Case value;
    const char* raw;
    const char* title;
};

// The catalogue in case order.
constexpr Row rows[] = {
    {Provider::gmailPassword, "gmail_password", "Gmail"},
    {Provider::gmail, "gmail", "Gmail"},
    {Provider::outlook, "outlook", "Outlook"},
    {Provider::icloud, "icloud", "iCloud Mail"},
    {Provider::yahoo, "yahoo", "Yahoo Mail"},
    {Provider::fastmail, "fastmail", "Fastmail"},
    {Provider::zoho, "zoho", "Zoho Mail"},
    {Provider::imap, "imap", "Outro e-mail"},
};

// The case's integer value is the index, with no bounds check. A new case needs its row at the
// same position, or the providers after it take each other's names.
const Row& rowOf(Provider::Case value) {
    return rows[int(value)];
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Provider>& Provider::allCases() {
    static const std::vector<Provider> all = [] {
        std::vector<Provider> list;
        for (const Row& row : rows)
            list.emplace_back(row.value);
        return list;
    }();
    return all;
}

// The match is exact and case-sensitive: "gmail" is found, "Gmail" gives none.
std::optional<Provider> Provider::fromRawValue(QStringView raw) {
    for (const Row& row : rows)
        if (raw == QLatin1StringView(row.raw))
            return Provider(row.value);
    return std::nullopt;
}

QString Provider::rawValue() const {
    return QString::fromLatin1(rowOf(value_).raw);
}

QString Provider::title() const {
    return QString::fromUtf8(rowOf(value_).title);
}

// The generic provider needs its own sentence because its title, "Outro e-mail", names no service
// that could follow "sua conta do".
QString Provider::connectTitle() const {
    if (value_ == imap)
        return QStringLiteral("Adicionar outro e-mail");
    return QStringLiteral("Adicionar sua conta do ") + title();
}

bool Provider::usesBrowser() const {
    return value_ == gmail || value_ == outlook;
}

bool Provider::isGmail() const {
    return value_ == gmailPassword || value_ == gmail;
}

// Seven of the eight cases appear; the browser variant of Gmail is left out, so Gmail shows once.
// A new case stays out of the grid until it is added here.
std::vector<std::vector<Provider>> Provider::gridRows() {
    return {{gmailPassword, outlook, icloud, yahoo}, {fastmail, zoho, imap}};
}

// Pairs the text with an optional link, which can be missing even for iCloud and Yahoo when `link`
// finds no address.
Provider::Help Provider::passwordHelp() const {
    switch (value_) {
    case gmailPassword:
        return {QStringLiteral("Use seu e-mail e uma senha de app criada no Google. A conexão fica salva "
                               "neste computador."),
                std::nullopt};
    case icloud:
        return {QStringLiteral("Use uma senha específica de app, criada na sua Conta Apple em “Entrar e "
                               "Segurança”. A verificação em duas etapas precisa estar ativa."),
                helpLinks::link(helpLinks::appleAccount)};
    case yahoo:
        return {QStringLiteral("Use uma senha de app, criada em “Segurança da conta” no Yahoo."),
                helpLinks::link(helpLinks::yahooSecurity)};
    case fastmail:
        return {QStringLiteral("Use uma senha de app, criada nas configurações do Fastmail em "
                               "“Privacidade e segurança”, com acesso a IMAP e SMTP."),
                std::nullopt};
    case zoho:
        return {QStringLiteral("Ative o IMAP no Zoho Mail (Configurações › Contas de e-mail › Acesso "
                               "IMAP). Com a verificação em duas etapas ligada, use uma senha específica "
                               "de app, criada em Zoho Accounts › Segurança."),
                std::nullopt};
    // Listed by name instead of under a default, so compilers can warn about a case that was
    // forgotten.
    case gmail:
    case outlook:
    case imap:
        break;
    }
    return {QStringLiteral("Use os dados de IMAP e SMTP que o seu provedor informa. Se ele oferecer senha "
                           "de app, prefira-a."),
            std::nullopt};
}

QString Provider::suggestedLabel(const QString& address, const std::vector<MailAccount>& accounts) const {
    QString base = title();
    if (value_ == imap)
        base = domainTitle(address).value_or(QStringLiteral("Outro e-mail"));
    QSet<QString> taken;
    for (const MailAccount& account : accounts)
        taken.insert(account.name.toLower());
    if (!taken.contains(base.toLower()))
        return base;
    // Counting starts at 2 because the bare name stands for the first. The loop ends since a
    // finite list can't take every number.
    for (int n = 2;; ++n) {
        const QString numbered = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(numbered.toLower()))
            return numbered;
    }
}

std::optional<QString> domainTitle(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    // The "@" has to be checked apart, because splitting text without one still yields a piece.
    if (pieces.isEmpty() || !text.contains(QLatin1Char('@')))
        return std::nullopt;
    const QStringList labels = pieces.last().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.isEmpty() || labels.first().isEmpty())
        return std::nullopt;
    const QString& first = labels.first();
    // A letter outside the basic plane is two UTF-16 units: upper-case the whole code point.
    const qsizetype head = first.at(0).isHighSurrogate() && first.size() > 1 ? 2 : 1;
    return first.left(head).toUpper() + first.mid(head);
}

const QStringList& accountColorNames() {
    static const QStringList names = {QStringLiteral("mata"),  QStringLiteral("anil"),
                                      QStringLiteral("jambo"), QStringLiteral("mare"),
                                      QStringLiteral("ambar"), QStringLiteral("oliva")};
    return names;
}

// "oliva" has no test of its own: it shares the last line with unknown names, so a new colour
// needs a branch here.
QString accountColorTitle(const QString& name) {
    if (name == QLatin1String("mata"))
        return QStringLiteral("Mata");
    if (name == QLatin1String("anil"))
        return QStringLiteral("Anil");
    if (name == QLatin1String("jambo"))
        return QStringLiteral("Jambo");
    if (name == QLatin1String("mare"))
        return QStringLiteral("Maré");
    if (name == QLatin1String("ambar"))
        return QStringLiteral("Âmbar");
    return QStringLiteral("Oliva");
}

// Takes the first free colour in the fixed order: with "mata" and "jambo" in use it gives "anil".
// Once all six are used it returns "mata" again, so colours may repeat.
QString nextAccountColor(const std::vector<MailAccount>& accounts) {
    for (const QString& name : accountColorNames()) {
        const bool used = std::any_of(accounts.begin(), accounts.end(),
                                      [&](const MailAccount& a) { return a.color == name; });
        if (!used)
            return name;
    }
    return QStringLiteral("mata");
}

namespace helpLinks {

// A setting wins even when it is empty, which turns the link off instead of restoring the built-in
// address. The keys are C strings, so qstrcmp compares their text where == would compare pointers.
std::optional<QString> link(const char* key) {
    QString value;
    if (auto set = deliverable::settingIfSet(key))
        value = *set;
    else if (qstrcmp(key, appleAccount) == 0)
        value = QStringLiteral("https://account.apple.com/");
    else if (qstrcmp(key, yahooSecurity) == 0)
        value = QStringLiteral("https://login.yahoo.com/account/security");
    else if (qstrcmp(key, googleAppPasswords) == 0)
        value = QStringLiteral("https://myaccount.google.com/apppasswords");
    else if (qstrcmp(key, googleTwoStepHelp) == 0)
        value = QStringLiteral("https://support.google.com/accounts/answer/185839?hl=pt-BR");
    else if (qstrcmp(key, googleAppPasswordHelp) == 0)
        value = QStringLiteral("https://support.google.com/accounts/answer/185833?hl=pt-BR");
    // Also catches a key with neither a setting nor a built-in address.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace helpLinks

} // namespace corvella::app
