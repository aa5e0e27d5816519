/*
 * Picks the conversations that wait on the user or on the other side, names the rule that decided
 * a turn, and offers conversations as assistant proposals. Whatever depends on time uses the
 * caller's now, and no state is kept between calls. selectConversations filters by turn and then
 * sorts, with urgencyOrder for the user's own turn. proposals breaks the search text into folded
 * words once with tokens and hands them to proposal for each conversation, which runs the same
 * tokens over subject, title and sender, so both sides compare in one form.
 */
#include "model/TurnLists.h"

#include "model/InboxFilter.h"
#include "model/TextFold.h"

#include <QLocale>
#include <algorithm>

namespace corvella::app {

// The pointers returned lead into the caller's vector, so they hold only until that vector is
// changed or destroyed.
std::vector<const Conversation*> selectConversations(const std::vector<Conversation>& conversations,
                                                     TurnQuery query, const std::optional<QString>& accountId,
                                                     const QDateTime& now) {
    const Turn wanted = query == TurnQuery::mine ? Turn::mine : Turn::theirs;
    std::vector<const Conversation*> out;
    for (const auto& c : conversations) {
        if (accountId && c.accountId != *accountId)
            continue;
        if (c.isInInbox(now) && c.currentTurn(now) == wanted)
            out.push_back(&c);
    }
    if (query == TurnQuery::mine) {
        std::stable_sort(out.begin(), out.end(), [&](const Conversation* a, const Conversation* b) {
            return AssistantSelection::urgencyOrder(*a, *b);
        });
    } else {
        // waitingSince is worked out once per conversation and kept beside the pointer, so the
        // comparator need not repeat it. Waits since 3 May, none and 1 May come out as 1 May, 3
        // May, none.
        std::vector<std::pair<const Conversation*, std::optional<QDateTime>>> keyed;
        for (const auto* c : out)
            keyed.emplace_back(c, c->waitingSince(now));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            // Dated and undated entries are told apart first; past this test either both have a
            // date or neither has.
            if (a.second.has_value() != b.second.has_value())
                return a.second.has_value();
            if (a.second && *a.second != *b.second)
                return *a.second < *b.second;
            return a.first->id < b.first->id;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            out[i] = keyed[i].first;
    }
    return out;
}

// The first rule that applies wins: the user's own choice, then a due follow-up, then the latest
// message. A conversation with a manual turn and a due reminder reports setByUser.
TurnSource turnSource(const Conversation& c, const QDateTime& now) {
    if (c.turn)
        return TurnSource::setByUser;
    if (c.followupIsDue(now))
        return TurnSource::followupDue;
    const ConversationMessage* last = c.last();
    if (!last)
        return TurnSource::latestMessage;
    // Needs-reply scores for incoming mail, the awaits-reply score for the user's own.
    const bool scored = last->authorSelf ? last->aiAwaits.has_value() : last->ai.has_value();
    return scored ? TurnSource::ai : TurnSource::latestMessage;
}

QString turnSourceLabel(TurnSource source, bool english) {
    switch (source) {
    case TurnSource::setByUser:
        return english ? QStringLiteral("Set by you") : QStringLiteral("Ajustado por você");
    case TurnSource::followupDue:
        return english ? QStringLiteral("Follow-up reminder due")
                       : QStringLiteral("Lembrete de retorno vencido");
    case TurnSource::ai:
        return english ? QStringLiteral("AI classification") : QStringLiteral("Classificação por IA");
    case TurnSource::latestMessage:
        return english ? QStringLiteral("Based on the latest message")
                       : QStringLiteral("Pela última mensagem");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // that checks switches can report an enumerator left out.
    return {};
}

namespace AssistantSelection {

namespace {

// Adds the words of an already folded text, split at every code point that is no letter or digit.
void addFoldedWords(const QString& folded, QSet<QString>& words) {
    QString word;
    // Goes by code points, not UTF-16 units, so a letter stored as a surrogate pair is tested as
    // one character and then written back as its two halves.
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            if (QChar::requiresSurrogates(c)) {
                word.append(QChar(QChar::highSurrogate(c)));
                word.append(QChar(QChar::lowSurrogate(c)));
            } else {
                word.append(QChar(char16_t(c)));
            }
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to trigger the insert
    // above.
    if (!word.isEmpty())
        words.insert(word);
}

} // namespace

// The result is a set, so repeated words count once and their order is lost. "Re: v2-final re"
// gives "re", "v2" and "final".
QSet<QString> tokens(const QString& text) {
    // Pieces between separators are folded one by one: a piece of ASCII letters and digits only
    // needs no more than lower case, which spares most words the Unicode folding. Combining marks
    // stay with their piece, so folding drops them as it would in the whole text.
    const QLocale locale;
    QSet<QString> words;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        bool ascii = true;
        while (end < size) {
            const QChar c = text[end];
            if (c.unicode() < 0x80) {
                if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
                    break;
            } else if (c.isSurrogate() || c.isLetterOrNumber() || c.isMark()) {
                // Half of a surrogate pair cannot be classified alone, so it stays in the piece
                // for now. addFoldedWords looks at the whole code point later and splits there if
                // it is no letter or digit, as with an emoji.
                ascii = false;
            } else {
                break;
            }
            ++end;
        }
        // Two separators in a row, or one at the very start, leave an empty piece, which must not
        // become a word.
        if (end > start) {
            const QString piece = text.mid(start, end - start);
            if (ascii)
                words.insert(piece.toLower());
            else
                addFoldedWords(foldText(locale.toLower(piece)), words);
        }
        // Steps over the separator that ended the piece. At the end of the text this lands past
        // size, which ends the loop.
        start = end + 1;
    }
    return words;
}

// A strict order for sorting: urgent first, then the older latest message, then the smaller id.
// Within the same urgency, a conversation without messages comes ahead of the dated ones.
bool urgencyOrder(const Conversation& a, const Conversation& b) {
    if (a.isUrgent() != b.isUrgent())
        return a.isUrgent();
    // A conversation without messages counts as the distant past.
    auto newest = [](const Conversation& c) {
        return c.last() ? c.last()->date
                        : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
    };
    const QDateTime da = newest(a), db = newest(b);
    if (da != db)
        return da < db;
    return a.id < b.id;
}

namespace {

// The newest message not written by the user, or the newest of all when the user wrote every one.
const ConversationMessage* anchorOf(const Conversation& c) {
    // Searches from the back, so it relies on messages being held oldest first.
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
        if (!it->authorSelf)
            return &*it;
    return c.last();
}

// The address is added only when it says something new: a name equal to its address is shown once.
QString nameWithAddress(const QString& name, const QString& address, const QString& separator) {
    if (!address.isEmpty() && address != name)
        return name + separator + address;
    return name;
}

} // namespace

// Gives nothing as soon as one condition fails. The terms must already be in the form tokens
// produces, because they are compared as they stand. With terms, the visible set is not consulted;
// without them, only visible conversations qualify.
std::optional<AssistantTurnProposal> proposal(const Conversation& conversation,
                                              const std::optional<QString>& accountId,
                                              const QHash<QString, MailAccount>& accounts,
                                              const QSet<QString>& terms, const QSet<QString>& visible,
                                              const QDateTime& now) {
    if (accountId && conversation.accountId != *accountId)
        return std::nullopt;
    // The account is needed for the label at the end, so a conversation whose account is not in
    // the table is left out.
    const auto account = accounts.constFind(conversation.accountId);
    if (account == accounts.cend())
        return std::nullopt;
    if (!matchesView(conversation, InboxView::yourTurn, now) &&
        !matchesView(conversation, InboxView::theirTurn, now))
        return std::nullopt;
    const ConversationMessage* anchor = anchorOf(conversation);
    if (!anchor)
        return std::nullopt;
    const QString senderName = anchor->authorName.isEmpty() ? anchor->authorAddress : anchor->authorName;
    if (terms.isEmpty()) {
        if (!visible.contains(conversation.id))
            return std::nullopt;
    } else {
        // Whole words are compared and every term must be found: "inv" does not match "invoice".
        // The join with spaces keeps the end of one field from merging with the start of the next.
        const QSet<QString> words = tokens(
            QStringList{conversation.subject, conversation.title, senderName, anchor->authorAddress}.join(
                QLatin1Char(' ')));
        for (const QString& term : terms)
            if (!words.contains(term))
                return std::nullopt;
    }
    // The name and the address, separated, unless the text would repeat itself.
    return AssistantTurnProposal{conversation.id, anchor->id, conversation.subject,
                                 anchor->authorAddress.isEmpty() || anchor->authorAddress == senderName
                                     ? senderName
                                     : senderName + QStringLiteral(" <") + anchor->authorAddress +
                                           QLatin1Char('>'),
                                 nameWithAddress(account->name, account->address, QStringLiteral(" · "))};
}

std::vector<AssistantTurnProposal> proposals(const QString& terms, const std::optional<QString>& accountId,
                                             const std::vector<Conversation>& conversations,
                                             const QHash<QString, MailAccount>& accounts,
                                             const QSet<QString>& visible, const QDateTime& now) {
    // Stop words are removed after folding, so an entry of stopWords takes effect only when
    // written in folded form.
    QSet<QString> words = tokens(terms);
    for (const QString& stop : stopWords)
        words.remove(stop);
    std::vector<AssistantTurnProposal> out;
    // Text that leaves no words, such as stop words or punctuation alone, finds nothing. Without
    // this return the empty set would look like no search at all, and proposal would offer the
    // visible conversations. Only an empty text asks for those.
    if (words.isEmpty() && !terms.isEmpty())
        return out;
    for (const Conversation& c : conversations)
        if (auto p = proposal(c, accountId, accounts, words, visible, now))
            out.push_back(std::move(*p));
    return out;
}

} // namespace AssistantSelection

} // namespace corvella::app
