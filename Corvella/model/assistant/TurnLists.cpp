#include "model/assistant/TurnLists.h"

#include "model/mail/InboxFilter.h"
#include "model/text/TextFold.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <limits>

namespace corvella::app {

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
    // Each sort key is computed once per conversation, not once per comparison: the lists are
    // computed again on every redraw of the pane and the tray. An invalid date sorts first, as
    // QDateTime orders it.
    const auto msecs = [](const QDateTime& d) {
        return d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    struct Keyed {
        bool first; // urgent (mine), has a waiting date (theirs)
        qint64 at;
        const Conversation* c;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(out.size());
    if (query == TurnQuery::mine) {
        for (const auto* c : out) {
            const ConversationMessage* last = c->last();
            // A conversation without messages counts as the distant past.
            keyed.push_back(
                {c->isUrgent(), last ? msecs(last->date) : std::numeric_limits<qint64>::min() / 2, c});
        }
    } else {
        for (const auto* c : out) {
            const auto since = c->waitingSince(now);
            keyed.push_back({since.has_value(), since ? msecs(*since) : 0, c});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.first != b.first)
            return a.first;
        if (a.at != b.at)
            return a.at < b.at;
        return a.c->id < b.c->id;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        out[i] = keyed[i].c;
    return out;
}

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
    return {};
}

namespace AssistantSelection {

namespace {

// Adds the words of an already folded text, split at every code point that is no letter or digit.
void addFoldedWords(const QString& folded, QSet<QString>& words) {
    QString word;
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
    if (!word.isEmpty())
        words.insert(word);
}

} // namespace

namespace {

// Calls `piece` with each run of letters, digits and marks of `text` and whether it is all ASCII
// letters and digits; the separators between runs are dropped.
template <typename F> void scanPieces(QStringView text, F&& piece) {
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
                ascii = false;
            } else {
                break;
            }
            ++end;
        }
        if (end > start)
            piece(text.sliced(start, end - start), ascii);
        start = end + 1;
    }
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// An ASCII piece against a folded word: equal once the piece is in lower case.
bool equalsLowered(QStringView asciiPiece, const QString& word) {
    if (asciiPiece.size() != word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = asciiPiece[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != word[i].unicode())
            return false;
    }
    return true;
}

// Whether every term is among the words of some texts, as `tokens` splits and folds them, without
// building the set of words: most pieces are plain ASCII and are compared where they lie.
class TermMatcher {
public:
    explicit TermMatcher(const QSet<QString>& terms) : terms_(terms.begin(), terms.end()) {
        for (const QString& t : terms_)
            ascii_.push_back(isAscii(t));
    }

    bool matchesAll(std::initializer_list<QStringView> texts) const {
        // A request names a few words: a small array on the stack, a vector past 16.
        std::array<char, 16> small{};
        std::vector<char> large(terms_.size() > small.size() ? terms_.size() : 0, 0);
        char* found = large.empty() ? small.data() : large.data();
        size_t count = 0;
        const auto take = [&](auto&& equal) {
            for (size_t i = 0; i < terms_.size(); ++i)
                if (!found[i] && equal(i)) {
                    found[i] = 1;
                    ++count;
                }
        };
        for (QStringView text : texts) {
            scanPieces(text, [&](QStringView piece, bool ascii) {
                if (count == terms_.size())
                    return;
                if (ascii) {
                    take([&](size_t i) { return ascii_[i] && equalsLowered(piece, terms_[i]); });
                    return;
                }
                const QSet<QString>& words = foldedWords(piece);
                take([&](size_t i) { return words.contains(terms_[i]); });
            });
            if (count == terms_.size())
                return true;
        }
        return count == terms_.size();
    }

private:
    // The same names and words come back across a mailbox, and folding is the costly part.
    const QSet<QString>& foldedWords(QStringView piece) const {
        const QString key = piece.toString();
        auto it = folded_.constFind(key);
        if (it == folded_.cend()) {
            QSet<QString> words;
            addFoldedWords(foldText(locale_.toLower(key)), words);
            it = folded_.insert(key, std::move(words));
        }
        return *it;
    }

    std::vector<QString> terms_;
    std::vector<bool> ascii_;
    QLocale locale_;
    mutable QHash<QString, QSet<QString>> folded_;
};

} // namespace

QSet<QString> tokens(const QString& text) {
    // Pieces between separators are folded one by one: a piece of ASCII letters and digits only
    // needs no more than lower case, which spares most words the Unicode folding. Combining marks
    // stay with their piece, so folding drops them as it would in the whole text.
    const QLocale locale;
    QSet<QString> words;
    scanPieces(text, [&](QStringView piece, bool ascii) {
        if (ascii)
            words.insert(piece.toString().toLower());
        else
            addFoldedWords(foldText(locale.toLower(piece.toString())), words);
    });
    return words;
}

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
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
        if (!it->authorSelf)
            return &*it;
    return c.last();
}

QString nameWithAddress(const QString& name, const QString& address, const QString& separator) {
    if (!address.isEmpty() && address != name)
        return name + separator + address;
    return name;
}

std::optional<AssistantTurnProposal> proposalMatching(const Conversation& conversation,
                                                      const std::optional<QString>& accountId,
                                                      const QHash<QString, MailAccount>& accounts,
                                                      const QSet<QString>& terms, const TermMatcher& matcher,
                                                      const QSet<QString>& visible, const QDateTime& now) {
    if (accountId && conversation.accountId != *accountId)
        return std::nullopt;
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
        if (!matcher.matchesAll(
                {conversation.subject, conversation.title, senderName, anchor->authorAddress}))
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

} // namespace

std::optional<AssistantTurnProposal> proposal(const Conversation& conversation,
                                              const std::optional<QString>& accountId,
                                              const QHash<QString, MailAccount>& accounts,
                                              const QSet<QString>& terms, const QSet<QString>& visible,
                                              const QDateTime& now) {
    return proposalMatching(conversation, accountId, accounts, terms, TermMatcher(terms), visible, now);
}

std::vector<AssistantTurnProposal> proposals(const QString& terms, const std::optional<QString>& accountId,
                                             const std::vector<Conversation>& conversations,
                                             const QHash<QString, MailAccount>& accounts,
                                             const QSet<QString>& visible, const QDateTime& now) {
    QSet<QString> words = tokens(terms);
    for (const QString& stop : stopWords)
        words.remove(stop);
    std::vector<AssistantTurnProposal> out;
    if (words.isEmpty() && !terms.isEmpty())
        return out;
    const TermMatcher matcher(words);
    for (const Conversation& c : conversations)
        if (auto p = proposalMatching(c, accountId, accounts, words, matcher, visible, now))
            out.push_back(std::move(*p));
    return out;
}

} // namespace AssistantSelection

} // namespace corvella::app
