/*
 * Decides, from a conversation's data alone, which banner, footer, day breaks, place names and
 * Gmail address the reading view gets. The functions keep no state and most stand alone, but a few
 * build on each other: localDates prepares the list that startsDay reads, threadNumber feeds
 * gmailURL, and placeName feeds breadcrumb. Where there is nothing to show, the answer is an empty
 * optional, an empty string or a `none` value.
 */
#include "conversation/DetailRules.h"

#include "conversation/ReadingTexts.h"
#include "model/mail/LinkGate.h"

#include <QUrlQuery>
#include <limits>

namespace corvella::app::reading {

WarningBanner warningBanner(const Conversation& conversation) {
    // The lookalike test comes first, so a conversation that also failed the sender check gets the
    // phishing banner. The sender check counts only for a local conversation.
    if (conversation.lookalike)
        return WarningBanner::phishing;
    if (conversation.senderCheckFailed() && conversation.isLocal())
        return WarningBanner::senderAuth;
    return WarningBanner::none;
}

QString bannerDomain(const Conversation& conversation) {
    return senderDomainText(conversation.counterpartAddress().value_or(QString()));
}

QString phishingExplanation(const Lookalike& lookalike) {
    QString ending;
    switch (lookalike.reason) {
    case Lookalike::Reason::written:
        ending = QStringLiteral(", um domínio para quem você já escreveu.");
        break;
    case Lookalike::Reason::own:
        ending = QStringLiteral(", o domínio da sua própria conta.");
        break;
    case Lookalike::Reason::brand:
        ending = QStringLiteral(", de um serviço conhecido.");
        break;
    }
    return QStringLiteral("parece ") + lookalike.resembles + ending +
           QStringLiteral(" Não abra os links nem responda com senhas, códigos ou dados de pagamento.");
}

FooterChoice footerChoice(const Conversation& conversation, bool hasClient, qsizetype modelMessages) {
    // A conversation with a folder gets the folder bar even when a client is there to write with.
    if (conversation.folder)
        return FooterChoice::folderBar;
    if (hasClient && modelMessages > 0)
        return FooterChoice::composer;
    return FooterChoice::none;
}

std::optional<QString> latestMessageId(const Conversation& conversation) {
    if (conversation.messages.empty())
        return std::nullopt;
    return conversation.messages.back().id;
}

std::optional<QString> outgoingMessageId(const Conversation& conversation) {
    if (conversation.messages.empty())
        return std::nullopt;
    const ConversationMessage& last = conversation.messages.back();
    // Only the last message counts: an own message with a send state is no longer reported once
    // another message follows it.
    if (last.authorSelf && last.sendState)
        return last.id;
    return std::nullopt;
}

// Converts every date to local time once, keeping the order of the messages, so that an index into
// the result is also an index into `messages`.
std::vector<QDateTime> localDates(const std::vector<ConversationMessage>& messages) {
    std::vector<QDateTime> dates;
    dates.reserve(messages.size());
    for (const ConversationMessage& m : messages)
        dates.push_back(m.date.toLocalTime());
    return dates;
}

// The first message starts a day whenever the list has one; an index past the end never does. The
// others compare calendar days, so 23:59 and 00:01 are split although two minutes apart.
bool startsDay(const std::vector<QDateTime>& localDates, size_t index) {
    if (index == 0 || index >= localDates.size())
        return index == 0 && !localDates.empty();
    return localDates[index].date() != localDates[index - 1].date();
}

// Reads a decimal id with an optional sign into 64 unsigned bits. Empty text, a lone sign, any
// other character and an overflow give nullopt.
std::optional<quint64> threadNumber(const QString& threadId) {
    QStringView digits(threadId);
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    else if (digits.startsWith(QLatin1Char('-'))) {
        digits = digits.mid(1);
        negative = true;
    }
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    constexpr quint64 max = std::numeric_limits<quint64>::max();
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With value
        // 1844674407370955161 a digit 5 still fits and gives the maximum, while a digit 6 is
        // refused.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // "-0" passes as 0; every other negative number has no unsigned value.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

std::optional<QUrl> gmailURL(const MailAccount& account, const QString& threadId,
                             const QString& baseAddress) {
    if (account.provider != QLatin1String("gmail") && account.provider != QLatin1String("gmail_password"))
        return std::nullopt;
    const auto number = threadNumber(threadId);
    if (!number || baseAddress.isEmpty())
        return std::nullopt;
    QUrl url(baseAddress, QUrl::StrictMode);
    // An address without a scheme counts as relative and is refused.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("authuser"), account.address);
    url.setQuery(query);
    // The thread number goes into the fragment in hexadecimal: thread "255" gives "all/ff".
    url.setFragment(QStringLiteral("all/") + QString::number(*number, 16));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Joins id, unread value and focus state, so a change in any of them gives a different key.
QString openingKey(const Conversation& conversation, bool windowInactive) {
    return conversation.id + QLatin1Char('|') + QString::number(conversation.unread) + QLatin1Char('|') +
           (windowInactive ? QStringLiteral("true") : QStringLiteral("false"));
}

QString placeName(const Conversation::Location& location) {
    using Kind = Conversation::Location::Kind;
    switch (location.kind) {
    case Kind::inbox:
        return QStringLiteral("Caixa");
    case Kind::archive:
        return QStringLiteral("Arquivo");
    case Kind::trash:
        return QStringLiteral("Lixeira");
    case Kind::moved:
        return QStringLiteral("Outra pasta");
    case Kind::found:
        return QStringLiteral("Resultado da busca");
    case Kind::folder:
        return location.title;
    }
    return {};
}

QString breadcrumb(const Conversation::Location& location) {
    return QStringLiteral("› ") + placeName(location);
}

FolderBarContent folderBar(const Conversation::Location& location) {
    using Kind = Conversation::Location::Kind;
    if (location.kind == Kind::found)
        return {QStringLiteral("magnifyingglass"), QString::fromUtf8(texts::foundBar), false};
    if (location.kind == Kind::trash)
        return {QStringLiteral("trash"), QString::fromUtf8(texts::trashBar), true};
    // Every remaining kind, the inbox included, gets the archive bar.
    return {QStringLiteral("archivebox"), QString::fromUtf8(texts::archiveBar), true};
}

} // namespace corvella::app::reading
