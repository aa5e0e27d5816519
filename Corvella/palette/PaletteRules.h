#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/OperationRecords.h"
#include "model/session/MailRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// The command palette's values and its pure rules: the typed term, the highlighted snippet, the hits
// made from local and server results, and the ordered sections the view lists. The state around them
// is PaletteModel's.
namespace corvella::app::palette {

// One stretch of a snippet; highlighted stretches are the words the search matched.
struct SnippetRun {
    QString text;
    bool highlighted = false;
    bool operator==(const SnippetRun&) const = default;
};

struct PaletteHit {
    QString id; // accountId ":" threadId
    QString accountId;
    QString threadId;
    QString title;
    std::optional<QString> subject;
    std::vector<SnippetRun> snippet;
    std::optional<QDateTime> date;
    std::optional<QString> messageId;
    bool outside = false;
};

struct PaletteAction {
    QString id;
    QString title;
    QString symbol;
    std::optional<QString> shortcut;
    bool needsConversation = false;
};

struct PaletteItem {
    enum class Kind { conversation, action, serverSearch };
    Kind kind = Kind::conversation;
    PaletteHit hit;       // conversation
    PaletteAction action; // action
    QString term;         // serverSearch
    // "c:" + hit id, "a:" + action id, "s:" + term.
    QString id() const;
};

struct PaletteSection {
    QString title;
    std::vector<PaletteItem> items;
};

inline const QString recentTitle = QStringLiteral("Recentes");
inline const QString conversationsTitle = QStringLiteral("Conversas");
inline const QString serverTitle = QStringLiteral("No servidor");
inline const QString actionsTitle = QStringLiteral("Ações");

inline constexpr std::size_t recentLimit = 8;
inline constexpr std::size_t serverLimit = 20;
inline constexpr std::size_t actionsWithoutTerm = 3;
inline constexpr std::size_t actionsWithTerm = 4;
inline constexpr qsizetype serverSnippetLength = 160;

// One leading ">" removed, then Unicode space separators and tabs trimmed at both ends (line breaks
// stay).
QString paletteTerm(const QString& query);
// The query as typed begins with ">".
bool isCommandMode(const QString& query);

// The engine marks every matched stretch between U+0002 and U+0003.
std::vector<SnippetRun> highlightedSnippet(const QString& snippet);
// The runs as rich text: every run escaped (mail text never becomes markup), the matched ones bold
// on yellow at 35 %.
QString snippetHtml(const std::vector<SnippetRun>& runs);

// What the palette needs of a loaded conversation: the first of the list with this id.
const Conversation* loadedConversation(const std::vector<Conversation>& conversations, const QString& id);

PaletteHit hitFromConversation(const Conversation& conversation);
// Local search hits in the order received; of two hits of one conversation the first stays.
std::vector<PaletteHit> hitsFromSearch(const std::vector<SearchHit>& hits,
                                       const std::vector<Conversation>& loaded);
// The newest message of each conversation, newest first, at most 20.
std::vector<PaletteHit> serverPaletteHits(const std::vector<MailMessage>& messages,
                                          const std::vector<Conversation>& loaded);
// The first `count` conversations (of one account when filtered).
std::vector<PaletteHit> recentHits(const std::vector<Conversation>& conversations,
                                   const std::optional<QString>& accountId);

struct SectionInputs {
    QString query;
    std::vector<PaletteHit> conversationHits; // recent ones or local hits, as the term says
    // Server state for this moment.
    std::optional<QString> serverTerm;
    bool serverSearching = false;
    std::vector<PaletteHit> serverHits;
    // Accounts the model knows.
    std::function<bool(const QString& accountId)> knowsAccount;
};
std::vector<PaletteSection> paletteSections(const SectionInputs& inputs,
                                            const std::vector<PaletteAction>& actions, bool hasConversation);

// Gmail's web search for one account: "authuser" the address, the fragment "search/" and the term
// with every byte but ASCII letters and digits percent-encoded.
// QUrl writes escaped unreserved characters ("-", ".", "_", "~") as themselves, which RFC 3986
// section 2.3 makes the same address; the fragment as written is gmailSearchFragment's.
// Where the selection starts in the listed items (all sections in order): the first item that opens
// something, a conversation or an action, so that Return after typing an action's name runs it; the
// server search is started with the arrows, or by Return when nothing else is listed.
int startPosition(const std::vector<PaletteSection>& sections);

QUrl gmailSearchUrl(const QString& term, const QString& address);
QString gmailSearchFragment(const QString& term);

} // namespace corvella::app::palette
