#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/InboxVocabulary.h"

#include <QDateTime>
#include <QString>

// What the conversation list is narrowed to, and where a conversation belongs: in a view, a filter
// and a tab, and the folded text a search looks in. Pure functions of a conversation and the time,
// run for every conversation each time a list is derived; the assistant and the MCP reader use the
// same view rule.
namespace corvella::app {

struct InboxFilter {
    enum class Kind { view, account, tag, folder };
    Kind kind = Kind::view;
    InboxView view = InboxView::inbox;
    QString id;   // account identifier
    QString name; // tag name, as the conversations carry it
    ConversationFolder folder;

    static InboxFilter of(InboxView v) { return {Kind::view, v, {}, {}, {}}; }
    static InboxFilter account(QString id) {
        return {Kind::account, InboxView::inbox, std::move(id), {}, {}};
    }
    static InboxFilter tag(QString name) { return {Kind::tag, InboxView::inbox, {}, std::move(name), {}}; }
    static InboxFilter inFolder(ConversationFolder f) {
        return {Kind::folder, InboxView::inbox, {}, {}, std::move(f)};
    }
    bool isView(InboxView v) const { return kind == Kind::view && view == v; }
    bool operator==(const InboxFilter& o) const {
        if (kind != o.kind)
            return false;
        switch (kind) {
        case Kind::view:
            return view == o.view;
        case Kind::account:
            return id == o.id;
        case Kind::tag:
            return name == o.name;
        case Kind::folder:
            return folder == o.folder;
        }
        return false;
    }
};
size_t qHash(const InboxFilter& filter, size_t seed = 0);

// The rail's area of a filter: the tasks, agenda and bills views have their own; everything else is mail.
WorkspaceArea areaOf(const InboxFilter& filter);

bool matchesView(const Conversation& c, InboxView view, const QDateTime& now);
bool matchesFilter(const Conversation& c, const InboxFilter& filter, const QDateTime& now);
bool matchesTab(const Conversation& c, ListTab tab);

// Case- and accent-insensitive folding without a locale: "Ação", "ACAO" and "acao" fold alike.
QString foldForSearch(const QString& text);
// Leading and trailing spaces and tabs removed (line breaks kept), then folded.
QString searchQuery(const QString& search);
// Title, subject, participants' names and addresses, every message's body and attachment names
// (inline ones too), joined by line feeds and folded.
QString searchText(const Conversation& c);

} // namespace corvella::app
