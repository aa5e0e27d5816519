/*
 * Turns recipient text into bare addresses and keeps a field's tokens in step with the list it is
 * bound to. The free functions hold the rules and keep no state; Sync adds one remembered list,
 * the last one that either side agreed on. A change in the field goes through commitField, which
 * records the list before handing it out, so when it returns through update it is recognised as an
 * echo. RecipientTokenField wraps both for the views, turning "nothing to do" into an invalid
 * QVariant.
 */
#include "model/compose/RecipientTokens.h"

#include "model/mail/ConversationOutbox.h"

#include <QHash>

namespace corvella::app {
namespace RecipientTokens {

namespace {

bool containsIgnoringCase(const QStringList& list, const QString& text) {
    for (const auto& entry : list)
        if (entry.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QStringList commit(const QStringList& tokens) {
    QStringList result;
    for (const auto& token : tokens) {
        const QString address = bareAddress(token);
        // The check runs against the list built so far, so the first spelling wins: "Ana@x",
        // "ana@x" gives just "Ana@x".
        if (address.isEmpty() || containsIgnoringCase(result, address))
            continue;
        result.append(address);
    }
    return result;
}

QString displayText(const QString& token, const std::vector<MailAddress>& contacts) {
    // The whole token is compared, so it must already be a bare address to find its contact.
    const QString key = token.toLower();
    for (const auto& contact : contacts)
        if (!contact.name.isEmpty() && contact.address.toLower() == key)
            return contact.name;
    return token;
}

QString completionText(const MailAddress& contact) {
    if (contact.name.isEmpty())
        return contact.address;
    return contact.name + QStringLiteral(" <") + contact.address + QLatin1Char('>');
}

QStringList completions(const std::vector<MailAddress>& matches, const QStringList& tokens) {
    QStringList out;
    for (const auto& match : matches) {
        // Testing for equality is enough because the list grows by at most one entry per turn.
        if (out.size() == completionLimit)
            break;
        if (containsIgnoringCase(tokens, match.address))
            continue;
        out.append(completionText(match));
    }
    return out;
}

std::optional<QStringList> Sync::update(const QStringList& binding, bool editing,
                                        const QStringList& fieldTokens) {
    // Must be read before reflected_ is overwritten below, or every list would look like an echo.
    const bool same = reflected_ == binding;
    std::optional<QStringList> replace;
    // With reflected_ and binding both [a@x] and the field still showing other text, an editing
    // user keeps that text; once editing ends, the field is set to [a@x].
    if ((!editing || !same) && fieldTokens != binding)
        replace = binding;
    reflected_ = binding;
    return replace;
}

std::optional<QStringList> Sync::commitField(const QStringList& fieldTokens, const QStringList& binding) {
    const QStringList result = commit(fieldTokens);
    // Recorded even when nothing needs writing, so a later update with the same list still counts
    // as an echo.
    reflected_ = result;
    if (binding == result)
        return std::nullopt;
    return result;
}

} // namespace RecipientTokens

void RecipientTokenField::setContacts(const QVariantList& contacts) {
    if (contacts == contacts_)
        return;
    contacts_ = contacts;
    // people_ mirrors contacts_ and is rebuilt before the signal, so listeners that ask for names
    // or completions get the new contacts. A missing key becomes an empty string.
    people_.clear();
    people_.reserve(size_t(contacts_.size()));
    for (const auto& c : contacts_) {
        const QVariantMap m = c.toMap();
        people_.push_back(
            {m.value(QStringLiteral("name")).toString(), m.value(QStringLiteral("address")).toString()});
    }
    Q_EMIT contactsChanged();
}

QVariant RecipientTokenField::update(const QStringList& binding, bool editing,
                                     const QStringList& fieldTokens) {
    const auto replace = sync_.update(binding, editing, fieldTokens);
    return replace ? QVariant(*replace) : QVariant();
}

QVariant RecipientTokenField::commitField(const QStringList& fieldTokens, const QStringList& binding) {
    const auto written = sync_.commitField(fieldTokens, binding);
    return written ? QVariant(*written) : QVariant();
}

QString RecipientTokenField::displayText(const QString& token) const {
    return RecipientTokens::displayText(token, people());
}

QStringList RecipientTokenField::completionsFor(const QString& typed, const QStringList& tokens) const {
    const QString needle = typed.trimmed();
    if (needle.isEmpty())
        return {};
    // The walk stops once the list is full: the first matches in order, tokens left out.
    QStringList out;
    // Contacts go to completions one at a time, each adding one text or none, which keeps the
    // limit test above exact.
    for (const auto& p : people_) {
        if (out.size() == RecipientTokens::completionLimit)
            break;
        if (p.name.contains(needle, Qt::CaseInsensitive) || p.address.contains(needle, Qt::CaseInsensitive))
            out.append(RecipientTokens::completions({p}, tokens));
    }
    return out;
}

QString RecipientTokenField::bareAddress(const QString& text) const {
    return corvella::app::bareAddress(text);
}

} // namespace corvella::app
