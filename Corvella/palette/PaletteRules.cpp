/*
 * Holds the palette's rules as functions of their arguments, with no state kept between calls. The
 * typed query becomes a term; loaded conversations, local search hits and server messages are each
 * converted to the same hit type, joined with loaded conversations where one has the same id.
 * paletteSections then combines hits and actions into ordered sections, and startPosition picks
 * the first selection from that result. Conversation ids take the form account:thread when built
 * from server messages, and the duplicate checks rely on the sources agreeing on that id.
 */
#include "palette/PaletteRules.h"

#include "model/session/EngineDates.h"
#include "model/text/TextFold.h"

#include <QUrlQuery>
#include <algorithm>
#include <unordered_set>

namespace corvella::app::palette {

// The prefix keeps a conversation and an action with the same inner id apart. The server search
// item is identified by its term, so it counts as a new item whenever the term changes.
QString PaletteItem::id() const {
    switch (kind) {
    case Kind::conversation:
        return QStringLiteral("c:") + hit.id;
    case Kind::action:
        return QStringLiteral("a:") + action.id;
    case Kind::serverSearch:
        break;
    }
    return QStringLiteral("s:") + term;
}

namespace {

// Unicode space separators (Zs) and the tab; line breaks are not trimmed.
bool trimmable(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

// Drops one leading '>' and then the blanks at both ends, so "> > a " gives "> a". The marker
// counts only as the very first character: " >a" is not command mode and its term is ">a".
QString paletteTerm(const QString& query) {
    QStringView view(query);
    if (view.startsWith(u'>'))
        view = view.mid(1);
    while (!view.isEmpty() && trimmable(view.front()))
        view = view.mid(1);
    while (!view.isEmpty() && trimmable(view.back()))
        view.chop(1);
    return view.toString();
}

bool isCommandMode(const QString& query) {
    return query.startsWith(u'>');
}

// Splits the text at the marks 0x0002 (start) and 0x0003 (end), which are themselves dropped: a,
// start, b, end, c gives plain "a", highlighted "b", plain "c". Empty pieces produce no run, so an
// empty snippet gives an empty list.
std::vector<SnippetRun> highlightedSnippet(const QString& snippet) {
    std::vector<SnippetRun> runs;
    qsizetype at = 0;
    while (at < snippet.size()) {
        const qsizetype start = snippet.indexOf(QChar(0x0002), at);
        if (start < 0) {
            runs.push_back({snippet.mid(at), false});
            break;
        }
        if (start > at)
            runs.push_back({snippet.mid(at, start - at), false});
        const qsizetype end = snippet.indexOf(QChar(0x0003), start + 1);
        // Without an end mark the highlight runs to the end of the text, and setting the position
        // to the size below ends the loop.
        const qsizetype stop = end < 0 ? snippet.size() : end;
        if (stop > start + 1)
            runs.push_back({snippet.mid(start + 1, stop - start - 1), true});
        at = end < 0 ? snippet.size() : end + 1;
    }
    return runs;
}

QString snippetHtml(const std::vector<SnippetRun>& runs) {
    QString html;
    for (const auto& run : runs) {
        // Mail text is escaped before the span is added, so a "<" in a message shows as a
        // character and only the markup written here takes effect.
        const QString text = run.text.toHtmlEscaped();
        if (run.highlighted)
            html +=
                QStringLiteral("<span style=\"font-weight:600; background-color:rgba(255,214,0,0.35)\">") +
                text + QStringLiteral("</span>");
        else
            html += text;
    }
    return html;
}

// The result points into the given vector and is valid only while that vector is neither changed
// nor destroyed; null means no conversation has the id.
const Conversation* loadedConversation(const std::vector<Conversation>& conversations, const QString& id) {
    for (const auto& c : conversations)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Takes the preview and date from the conversation's last message, with line feeds turned into
// spaces. Without a message the date is left unset and the snippet is still one run, with empty
// text.
PaletteHit hitFromConversation(const Conversation& c) {
    PaletteHit hit;
    hit.id = c.id;
    hit.accountId = c.accountId;
    hit.threadId = c.threadId;
    hit.title = c.title;
    hit.subject = c.subject;
    if (const ConversationMessage* last = c.last()) {
        QString body = last->body.text();
        body.replace(u'\n', u' ');
        hit.snippet = {{body, false}};
        hit.date = last->date;
    } else {
        hit.snippet = {{QString(), false}};
    }
    return hit;
}

std::vector<PaletteHit> hitsFromSearch(const std::vector<SearchHit>& hits,
                                       const std::vector<Conversation>& loaded) {
    std::vector<PaletteHit> out;
    QSet<QString> seen;
    for (const auto& h : hits) {
        PaletteHit hit;
        hit.id = h.id();
        // Two messages of one conversation matched: the list shows the conversation once.
        if (seen.contains(hit.id))
            continue;
        seen.insert(hit.id);
        const Conversation* c = loadedConversation(loaded, hit.id);
        hit.accountId = h.accountId;
        hit.threadId = h.threadId;
        hit.title = c ? c->title : h.sender;
        if (c)
            hit.subject = c->subject;
        else if (!h.subject.isEmpty())
            hit.subject = h.subject;
        hit.snippet = highlightedSnippet(h.snippet);
        hit.date = parseEngineDate(h.at);
        hit.messageId = h.messageId;
        // Only a hit that is neither in the inbox nor among the loaded conversations is outside;
        // an archived message of a loaded conversation is not.
        hit.outside = !h.inInbox && !c;
        out.push_back(std::move(hit));
    }
    return out;
}

std::vector<PaletteHit> serverPaletteHits(const std::vector<MailMessage>& messages,
                                          const std::vector<Conversation>& loaded) {
    // The newest message of each conversation; of equally new ones the first in the answer.
    struct Kept {
        const MailMessage* message;
        QDateTime date;
    };
    // The index stores positions rather than pointers because the vector may reallocate as it
    // grows. Those positions hold only until the sort below. The message pointers stay good, since
    // the input is not modified.
    std::vector<Kept> kept;
    QHash<QString, std::size_t> index;
    for (const auto& m : messages) {
        const QString id = m.accountId + u':' + m.threadId;
        const QDateTime date = parseEngineDate(m.at);
        auto found = index.find(id);
        if (found == index.end()) {
            index.insert(id, kept.size());
            kept.push_back({&m, date});
        } else if (date > kept[*found].date) {
            kept[*found] = {&m, date};
        }
    }
    // Sorting comes before the cut so that the limit drops the oldest conversations; the stable
    // sort leaves equal dates in the order of the answer.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.date > b.date; });
    if (kept.size() > serverLimit)
        kept.resize(serverLimit);
    std::vector<PaletteHit> out;
    for (const auto& [m, date] : kept) {
        PaletteHit hit;
        hit.id = m->accountId + u':' + m->threadId;
        hit.accountId = m->accountId;
        hit.threadId = m->threadId;
        const Conversation* c = loadedConversation(loaded, hit.id);
        hit.title = c ? c->title : !m->sender.isEmpty() ? m->sender : m->senderAddress;
        if (!m->subject.isEmpty())
            hit.subject = m->subject;
        QString body = m->body.text();
        body.replace(u'\n', u' ');
        qsizetype cut = std::min(body.size(), serverSnippetLength);
        if (cut > 0 && cut < body.size() && body.at(cut - 1).isHighSurrogate())
            --cut; // never half a letter
        hit.snippet = {{body.left(cut), false}};
        hit.date = date;
        hit.messageId = m->id;
        out.push_back(std::move(hit));
    }
    return out;
}

// Keeps the order of the input without sorting. Conversations of other accounts do not use up the
// limit, because only accepted ones are counted.
std::vector<PaletteHit> recentHits(const std::vector<Conversation>& conversations,
                                   const std::optional<QString>& accountId) {
    std::vector<PaletteHit> out;
    for (const auto& c : conversations) {
        if (out.size() == recentLimit)
            break;
        if (!accountId || c.accountId == *accountId)
            out.push_back(hitFromConversation(c));
    }
    return out;
}

std::vector<PaletteSection> paletteSections(const SectionInputs& in,
                                            const std::vector<PaletteAction>& actions, bool hasConversation) {
    const QString term = paletteTerm(in.query);
    // Term and titles are folded the same way, so they are compared in one common form.
    const QString foldedTerm = foldText(term);
    std::vector<PaletteAction> matching;
    for (const auto& a : actions) {
        if (a.needsConversation && !hasConversation)
            continue;
        if (term.isEmpty() || foldText(a.title).contains(foldedTerm))
            matching.push_back(a);
    }
    auto actionItem = [](const PaletteAction& a) {
        PaletteItem item;
        item.kind = PaletteItem::Kind::action;
        item.action = a;
        return item;
    };
    if (isCommandMode(in.query)) {
        PaletteSection section{actionsTitle, {}};
        for (const auto& a : matching)
            section.items.push_back(actionItem(a));
        return {section}; // kept even when empty
    }
    auto conversationItem = [](const PaletteHit& hit) {
        PaletteItem item;
        item.kind = PaletteItem::Kind::conversation;
        item.hit = hit;
        return item;
    };
    std::vector<PaletteSection> sections;
    PaletteSection local{term.isEmpty() ? recentTitle : conversationsTitle, {}};
    QSet<QString> listed;
    for (const auto& hit : in.conversationHits) {
        if (in.knowsAccount && !in.knowsAccount(hit.accountId))
            continue;
        local.items.push_back(conversationItem(hit));
        // Remembered so that the server section can leave out conversations already shown locally.
        // Hits skipped for an unknown account are not recorded.
        listed.insert(hit.id);
    }
    PaletteSection server{serverTitle, {}};
    if (!term.isEmpty()) {
        // Server hits appear only when the finished answer belongs to the current term. After a
        // term change, or while the search runs, the item that offers the search stands here
        // instead. If every server hit is already listed above, the section stays empty and is
        // dropped below.
        if (in.serverTerm == term && !in.serverSearching) {
            for (const auto& hit : in.serverHits)
                if (!listed.contains(hit.id))
                    server.items.push_back(conversationItem(hit));
        } else {
            PaletteItem item;
            item.kind = PaletteItem::Kind::serverSearch;
            item.term = term;
            server.items.push_back(item);
        }
    }
    PaletteSection acts{actionsTitle, {}};
    const std::size_t limit = term.isEmpty() ? actionsWithoutTerm : actionsWithTerm;
    for (std::size_t i = 0; i < matching.size() && i < limit; ++i)
        acts.items.push_back(actionItem(matching[i]));
    // This order fixes the positions that keyboard selection uses: local hits, server, actions.
    // Empty sections are left out, so no header stands without items.
    for (auto* section : {&local, &server, &acts})
        if (!section->items.empty())
            sections.push_back(std::move(*section));
    return sections;
}

// Counts items across sections, headers excluded, and skips the server search so that it is not
// preselected while something else exists. With the server search first and an action second the
// result is 1; with the server search alone, or no items at all, it is 0.
int startPosition(const std::vector<PaletteSection>& sections) {
    int position = 0;
    for (const auto& section : sections)
        for (const auto& item : section.items) {
            if (item.kind != PaletteItem::Kind::serverSearch)
                return position;
            ++position;
        }
    return 0;
}

QUrl gmailSearchUrl(const QString& term, const QString& address) {
    QUrl url(QStringLiteral("https://mail.google.com/mail/"));
    QUrlQuery query;
    // "+" is a space in a query item's form encoding: write it escaped.
    query.addQueryItem(QStringLiteral("authuser"),
                       QString::fromLatin1(QUrl::toPercentEncoding(address, "@")));
    // The query and fragment are already percent-encoded, hence the strict mode for both.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setFragment(gmailSearchFragment(term), QUrl::StrictMode);
    return url;
}

// Encodes each UTF-8 byte other than an ASCII letter or digit, so "a b/é" becomes
// "search/a%20b%2F%C3%A9" and a slash in the term cannot start a new path part.
QString gmailSearchFragment(const QString& term) {
    QByteArray fragment = "search/";
    for (const char byte : term.toUtf8()) {
        // Where char is signed, bytes above 0x7F would be negative and give wrong hex digits
        // without this cast.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            fragment += char(c);
        else
            fragment += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
    }
    return QString::fromLatin1(fragment);
}

} // namespace corvella::app::palette
