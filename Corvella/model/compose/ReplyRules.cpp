/*
 * Decides which message a reply answers, who receives it and how its subject reads.
 * replyRecipients picks the target through replyTarget, builds a base list from it and lets
 * mergedAddresses strip blanks, repeats and the user's own address. The functions keep no state
 * between calls, and the order of the input lists carries through to the results.
 */
#include "model/compose/ReplyRules.h"

#include <QRegularExpression>
#include <algorithm>

namespace corvella::app {

namespace {

bool sameAddress(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool containsAddress(const std::vector<QString>& list, const QString& address) {
    return std::ranges::any_of(list, [&](const QString& a) { return sameAddress(a, address); });
}

std::vector<QString> addressesOf(const QList<MailAddress>& list) {
    std::vector<QString> out;
    out.reserve(size_t(list.size()));
    for (const auto& entry : list)
        out.push_back(entry.address);
    return out;
}

} // namespace

std::optional<MailMessage> replyTarget(const std::vector<MailMessage>& messages) {
    if (messages.empty())
        return std::nullopt;
    // Walks from the back, so messages must come oldest first. If all are the user's own, the last
    // one is the target and the reply goes on to its recipients.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (!it->authorSelf)
            return *it;
    return messages.back();
}

std::vector<QString> mergedAddresses(const std::vector<QString>& addresses,
                                     const std::vector<QString>& excluding) {
    std::vector<QString> result;
    for (const auto& address : addresses) {
        // Both tests ignore case, so excluding "Me@x" also drops "me@x".
        if (address.isEmpty() || containsAddress(result, address) || containsAddress(excluding, address))
            continue;
        result.push_back(address);
    }
    return result;
}

std::vector<QString> mergedAddresses(const std::vector<QString>& addresses, const QString& excluding) {
    return mergedAddresses(addresses, std::vector<QString>{excluding});
}

ReplyRecipients replyRecipients(const std::vector<MailMessage>& messages, const QString& me, ReplyMode mode) {
    const auto target = replyTarget(messages);
    if (!target)
        return {};
    std::vector<QString> base;
    // For the user's own message the base is its To list. Otherwise a Reply-To list takes the
    // sender's place entirely, in reply-all too.
    if (target->authorSelf)
        base = addressesOf(target->to);
    else if (!target->replyTo.isEmpty())
        base = addressesOf(target->replyTo);
    else
        base = {target->senderAddress};
    // Skipped for the user's own message, whose To list is already the base.
    if (mode == ReplyMode::replyAll && !target->authorSelf)
        std::ranges::copy(addressesOf(target->to), std::back_inserter(base));

    ReplyRecipients r;
    r.to = mergedAddresses(base, me);
    // A message the user sent only to themself is answered to themself.
    if (r.to.empty() && containsAddress(base, me))
        r.to = {me};
    if (mode == ReplyMode::replyAll) {
        // Cc leaves out whoever is already in To. Reply-all to a message from ana, to me and bea,
        // cc bea and carl, gives To ana, bea and Cc carl.
        std::vector<QString> excluded = r.to;
        excluded.push_back(me);
        r.cc = mergedAddresses(addressesOf(target->cc), excluded);
    }
    return r;
}

QString replySubject(const QString& subject) {
    qsizetype first = 0;
    qsizetype last = subject.size();
    // Only spaces and tabs are trimmed from the ends. An empty or blank subject becomes "Re: ".
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (first < last && blank(subject[first]))
        ++first;
    while (last > first && blank(subject[last - 1]))
        --last;
    const QString trimmed = subject.mid(first, last - first);
    // Blanks may stand before the colon, so "RES : x" is kept as it is, while "Report: x" gets a
    // prefix because the colon must follow the short form.
    static const QRegularExpression prefix(QStringLiteral("^(re|res|aw|sv)\\s*:"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (prefix.isValid() && prefix.match(trimmed).hasMatch())
        return trimmed;
    return QStringLiteral("Re: ") + trimmed;
}

} // namespace corvella::app
