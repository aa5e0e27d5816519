// Conversation reads and message location. Only messages with a folder scope are ever returned.

#include "storage/mail.h"
#include "storage/send.h"
#include "storage/storage.h"

#include <algorithm>
#include <fmt/core.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace corvella::storage {

namespace {

// A conversation is visible when it has inbox mail, or when it holds no received mail and one of its
// messages is the sent copy of a send of the last 30 days: what the user just sent shows up before
// any reply arrives. The sent copy is decided by the one condition the outbox uses.
//
// The conversations are found by walking the account's scoped mail newest first
// (messages_account_newest_idx) and asking each conversation met for the first time whether it is
// visible (messages_conversation_scope_idx answers from the index alone), until enough are found:
// the cost follows what is shown, not what is stored. A conversation is met first at its newest
// message, so they come in the order of their newest date; between equal dates, by id.
constexpr const char* kNewestFirst =
    "SELECT conversation_id FROM messages INDEXED BY messages_account_newest_idx"
    " WHERE account_id = ?1 AND scope IS NOT NULL ORDER BY sent_at DESC, conversation_id";
constexpr const char* kConversationMail =
    "SELECT SUM(scope = 'INBOX') > 0, SUM(author_self <> 1) = 0, COUNT(*) FROM messages"
    " WHERE account_id = ?1 AND conversation_id = ?2 AND scope IS NOT NULL";

// The conversations the user moved (archive, trash, a folder, spam) or snoozed here, with the newest
// message each mark was made on: a mark holds while that message is still the conversation's newest,
// as the application reads it. Either stays until the server has the move and the next pass takes
// the mail out of the inbox, or the snooze ends.
constexpr const char* kSetAsideMarks =
    "SELECT 'thread:' || thread_id, anchor FROM mail_archive WHERE account_id = ?1"
    " UNION ALL SELECT 'thread:' || thread_id, anchor FROM mail_snoozes WHERE account_id = ?1";
constexpr const char* kNewestMessage = "SELECT id FROM messages INDEXED BY messages_conversation_idx"
                                       " WHERE account_id = ?1 AND conversation_id = ?2 AND scope IS NOT NULL"
                                       " ORDER BY sent_at DESC, id DESC LIMIT 1";

std::string sent_copy_in_conversation() {
    return fmt::format("SELECT EXISTS (SELECT 1 FROM messages m"
                       " JOIN send_operations s ON s.account_id = m.account_id"
                       " WHERE m.account_id = ?1 AND m.conversation_id = ?2 AND m.scope IS NOT NULL"
                       " AND s.state = 'sent'"
                       " AND s.created_at >= strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-30 days')"
                       " AND {})",
                       send::kSentCopyCondition);
}

// Steps `statement` to its one row and answers whether `column` holds a non-zero number (no row, or
// NULL, is false). The row stays readable until the statement is reset.
StorageResult<bool> truth_of(Statement& statement, int column) {
    auto has_row = statement.step();
    if (!has_row)
        return std::unexpected(has_row.error());
    if (!*has_row)
        return false;
    auto value = statement.row().optional_integer<std::int64_t>(column);
    if (!value)
        return std::unexpected(value.error());
    return value->value_or(0) != 0;
}

// The conversations to show and how many scoped messages they hold between them: the listing is
// read straight into a vector of that size, since a large one grown by doubling costs more in fresh
// memory than reading the rows does.
struct Chosen {
    std::vector<std::string> ids;
    std::size_t messages = 0;
};

// The conversation's tally from its rows: `mail` is kConversationMail, bound to it and stepped.
StorageResult<ConversationTally> tally_of(Statement& mail) {
    ConversationTally tally;
    auto inbox = truth_of(mail, 0);
    if (!inbox)
        return std::unexpected(inbox.error());
    tally.inbox = *inbox;
    // The same row, still current.
    auto own_only = mail.row().optional_integer<std::int64_t>(1);
    if (!own_only)
        return std::unexpected(own_only.error());
    tally.own_only = own_only->value_or(0) != 0;
    auto count = mail.row().optional_integer<std::int64_t>(2);
    if (!count)
        return std::unexpected(count.error());
    tally.messages = static_cast<std::size_t>(std::max<std::int64_t>(count->value_or(0), 0));
    return tally;
}

using Tallies = std::map<std::string, ConversationTally, std::less<>>;

// Conversation id to the anchors of its marks that set it aside; a few rows, made by hand.
using SetAside = std::map<std::string, std::vector<std::string>, std::less<>>;

StorageResult<SetAside> set_aside_marks(Connection& db, std::string_view account) {
    auto rows = db.query_rows(
        kSetAsideMarks,
        [](const Row& row) -> StorageResult<std::pair<std::string, std::string>> {
            auto conversation = row.text(0);
            if (!conversation)
                return std::unexpected(conversation.error());
            auto anchor = row.text(1);
            if (!anchor)
                return std::unexpected(anchor.error());
            return std::pair{std::move(*conversation), std::move(*anchor)};
        },
        account);
    if (!rows)
        return std::unexpected(rows.error());
    SetAside aside;
    for (auto& [conversation, anchor] : *rows)
        aside[std::move(conversation)].push_back(std::move(anchor));
    return aside;
}

// Whether one of the conversation's marks was made on its newest message. `newest` is
// kNewestMessage.
StorageResult<bool> is_set_aside(Statement& newest, const SetAside& aside, std::string_view account,
                                 const std::string& conversation) {
    auto marks = aside.find(conversation);
    if (marks == aside.end())
        return false;
    newest.reset();
    newest.bind(account, conversation);
    auto has_row = newest.step();
    if (!has_row)
        return std::unexpected(has_row.error());
    if (!*has_row)
        return false;
    auto id = newest.row().text(0);
    if (!id)
        return std::unexpected(id.error());
    return std::ranges::find(marks->second, *id) != marks->second.end();
}

// The `limit` most recently active visible conversations of the account, with the visible ones set
// aside (`aside`) that come among them, which do not count toward `limit`. `kept` holds the tallies
// of conversations whose rows did not change since they were read: each conversation met is read
// only when it is not there, and on return `kept` holds the tallies of the conversations met.
// Whether a sent copy makes a conversation visible is asked every time: it hangs on the sends and
// the clock, which the tally does not follow; so is whether a mark sets it aside.
StorageResult<Chosen> visible_conversations(Connection& db, std::string_view account, std::uint32_t limit,
                                            const SetAside& aside, Tallies& kept) {
    Chosen chosen;
    if (limit == 0)
        return chosen;
    auto walk = db.prepare(kNewestFirst);
    auto mail = db.prepare(kConversationMail);
    auto sent = db.prepare(sent_copy_in_conversation());
    auto newest = db.prepare(kNewestMessage);
    if (!walk)
        return std::unexpected(walk.error());
    if (!newest)
        return std::unexpected(newest.error());
    if (!mail)
        return std::unexpected(mail.error());
    if (!sent)
        return std::unexpected(sent.error());
    walk->bind(account);
    Tallies met;
    std::uint32_t counted = 0;
    while (counted < limit) {
        auto has_row = walk->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            break;
        auto conversation = walk->row().text(0);
        if (!conversation)
            return std::unexpected(conversation.error());
        if (met.contains(*conversation))
            continue;
        ConversationTally tally;
        if (auto found = kept.find(*conversation); found != kept.end()) {
            tally = found->second;
        } else {
            mail->reset();
            mail->bind(account, *conversation);
            auto read = tally_of(*mail);
            if (!read)
                return std::unexpected(read.error());
            tally = *read;
        }
        met.emplace(*conversation, tally);
        bool visible = tally.inbox;
        if (!visible && tally.own_only) {
            sent->reset();
            sent->bind(account, *conversation);
            auto copy = truth_of(*sent, 0);
            if (!copy)
                return std::unexpected(copy.error());
            visible = *copy;
        }
        if (visible) {
            auto set_aside = is_set_aside(*newest, aside, account, *conversation);
            if (!set_aside)
                return std::unexpected(set_aside.error());
            if (!*set_aside)
                ++counted;
            chosen.messages += tally.messages;
            chosen.ids.push_back(std::move(*conversation));
        }
    }
    kept = std::move(met);
    return chosen;
}

} // namespace

StorageResult<std::vector<domain::MailRecord>> Storage::conversation_mail(std::string_view account,
                                                                          std::uint32_t conversations) {
    auto shown = shown_mail(account, conversations);
    if (!shown)
        return std::unexpected(shown.error());
    return std::move(shown->records);
}

StorageResult<ShownMail> Storage::shown_mail(std::string_view account, std::uint32_t conversations) {
    auto shown = shown_conversations(account, conversations);
    if (!shown)
        return std::unexpected(shown.error());
    ShownMail out;
    for (const auto& conversation : *shown) {
        out.marks.unread.insert(conversation->unread.begin(), conversation->unread.end());
        out.marks.flagged.insert(conversation->flagged.begin(), conversation->flagged.end());
    }
    // Put in order by pointer: a record is large to move about in a sort.
    std::vector<const domain::MailRecord*> order;
    for (const auto& conversation : *shown)
        for (const auto& record : conversation->mail)
            order.push_back(&record);
    std::ranges::sort(order, [](const domain::MailRecord* a, const domain::MailRecord* b) {
        return earlier_in_date_order(*a, *b);
    });
    out.records.reserve(order.size());
    for (const domain::MailRecord* record : order)
        out.records.push_back(*record);
    return out;
}

StorageResult<std::vector<SharedConversation>> Storage::shown_conversations(std::string_view account,
                                                                            std::uint32_t conversations) {
    // Conversation by conversation through their index: left to itself the planner walks the
    // account's whole mail in date order to spare the sort. The marks come from the same rows: a
    // message's key is its account and id, so they are what mail_marks reads for its id.
    const std::string sql =
        fmt::format("SELECT {}, m.conversation_id, m.unread, m.flagged FROM json_each(?2) AS chosen"
                    " CROSS JOIN messages AS m INDEXED BY messages_conversation_idx"
                    " JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id"
                    " WHERE m.account_id = ?1 AND m.conversation_id = chosen.value AND m.scope IS NOT NULL",
                    mail::MAIL_COLUMNS);
    // One row the reader cannot use is left out and counted, never the whole listing: the snapshot
    // that shows it would otherwise fail with it.
    std::atomic<std::int64_t>& unreadable = state_->unreadable_mail;
    using Shown = std::vector<SharedConversation>;
    return transaction([&](Connection& db) -> StorageResult<Shown> {
        auto version =
            db.query_row("PRAGMA data_version", [](const Row& row) { return row.integer<std::int64_t>(0); });
        if (!version)
            return std::unexpected(version.error());
        auto changed = db.query_rows(
            "SELECT conversation_id FROM temp.mail_changes WHERE account_id = ?1",
            [](const Row& row) { return row.text(0); }, account);
        if (!changed)
            return std::unexpected(changed.error());
        // Taken now, with the drops below: should the read fail, the rollback brings the notes back
        // and what was dropped stays dropped.
        if (!changed->empty())
            if (auto taken = db.execute("DELETE FROM temp.mail_changes WHERE account_id = ?1", account);
                !taken)
                return std::unexpected(taken.error());

        // What was kept is still what the rows hold, except in the conversations this connection
        // changed since; a commit of any other connection may have changed any of them. Only the
        // conversations not kept are read, and only the chosen ones are kept for the next read.
        auto kept = state_->kept_shown.find(account);
        if (kept == state_->kept_shown.end())
            kept = state_->kept_shown.emplace(std::string(account), State::KeptShown{}).first;
        State::KeptShown& shown = kept->second;
        if (shown.data_version != version->value_or(0)) {
            shown.by_conversation.clear();
            shown.tallies.clear();
            shown.data_version = version->value_or(0);
        }
        for (const auto& conversation : *changed) {
            shown.by_conversation.erase(conversation);
            shown.tallies.erase(conversation);
        }
        auto aside = set_aside_marks(db, account);
        if (!aside)
            return std::unexpected(aside.error());
        auto chosen = visible_conversations(db, account, conversations, *aside, shown.tallies);
        if (!chosen)
            return std::unexpected(chosen.error());

        std::map<std::string, SharedConversation, std::less<>> now;
        std::map<std::string, ShownConversation, std::less<>> read;
        for (const auto& id : chosen->ids) {
            // Taken out whole, so a read that fails below leaves no emptied entry behind.
            if (auto found = shown.by_conversation.find(id); found != shown.by_conversation.end())
                now.insert(shown.by_conversation.extract(found));
            else
                read[id].id = id;
        }
        if (!read.empty()) {
            state_->shown_conversations_decoded.fetch_add(static_cast<std::int64_t>(read.size()),
                                                          std::memory_order_relaxed);
            std::vector<std::string> missing;
            missing.reserve(read.size());
            for (const auto& [id, conversation] : read)
                missing.push_back(id);
            auto ids = json_text(nlohmann::json(missing));
            if (!ids)
                return std::unexpected(ids.error());
            auto statement = db.prepare(sql);
            if (!statement)
                return std::unexpected(statement.error());
            statement->bind(account, *ids);
            for (;;) {
                auto has_row = statement->step();
                if (!has_row)
                    return std::unexpected(has_row.error());
                if (!*has_row)
                    break;
                const Row row = statement->row();
                auto conversation = row.text(mail::kMailColumnCount);
                if (!conversation)
                    return std::unexpected(conversation.error());
                auto unread = row.integer<std::int64_t>(mail::kMailColumnCount + 1);
                if (!unread)
                    return std::unexpected(unread.error());
                auto flagged = row.integer<std::int64_t>(mail::kMailColumnCount + 2);
                if (!flagged)
                    return std::unexpected(flagged.error());
                auto record = mail::read_mail(row);
                if (!record) {
                    unreadable.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                ShownConversation& into = read[*conversation];
                if (*unread == 1)
                    into.unread.insert(record->id);
                if (*flagged == 1)
                    into.flagged.insert(record->id);
                into.mail.push_back(std::move(*record));
            }
            for (auto& [id, conversation] : read)
                now.emplace(id, std::make_shared<ShownConversation>(std::move(conversation)));
        }
        Shown out;
        out.reserve(now.size());
        for (const auto& [id, conversation] : now)
            out.push_back(conversation);
        shown.by_conversation = std::move(now);
        return out;
    });
}

StorageResult<OlderInbox> Storage::older_inbox(std::string_view account,
                                               const std::vector<std::string>& shown) {
    // The whole inbox's counts less those of the conversations left out: the shown ones and those
    // beyond them that a mark sets aside. The whole is kept (State::KeptInbox) and what is left out
    // is read through the conversation index: a snapshot follows every move, star and mark, and the
    // inbox may hold a hundred thousand messages.
    constexpr const char* kConversations =
        "SELECT COUNT(DISTINCT conversation_id) FROM messages WHERE account_id = ?1 AND scope = 'INBOX'";
    constexpr const char* kCountUnread =
        "INSERT INTO temp.inbox_unread SELECT account_id, COALESCE(category, 'primary'), COUNT(*)"
        " FROM messages WHERE account_id = ?1 AND scope = 'INBOX' AND unread = 1 GROUP BY 1, 2";
    constexpr const char* kUnread = "SELECT category, unread FROM temp.inbox_unread WHERE account_id = ?1";
    constexpr const char* kLeftOut =
        "SELECT m.conversation_id, COALESCE(m.category, 'primary'), SUM(m.unread = 1)"
        " FROM json_each(?2) AS left_out CROSS JOIN messages AS m INDEXED BY messages_conversation_idx"
        " WHERE m.account_id = ?1 AND m.conversation_id = left_out.value AND m.scope = 'INBOX'"
        " GROUP BY 1, 2";
    struct ByCategory {
        std::string category;
        std::int64_t unread = 0;
    };
    const auto by_category = [](const Row& row) -> StorageResult<ByCategory> {
        auto category = row.text(0);
        if (!category)
            return std::unexpected(category.error());
        auto unread = row.integer<std::int64_t>(1);
        if (!unread)
            return std::unexpected(unread.error());
        return ByCategory{std::move(*category), *unread};
    };
    return transaction([&](Connection& db) -> StorageResult<OlderInbox> {
        auto version =
            db.query_row("PRAGMA data_version", [](const Row& row) { return row.integer<std::int64_t>(0); });
        if (!version)
            return std::unexpected(version.error());
        auto generation = mail::generation(db, account, "coverage");
        if (!generation)
            return std::unexpected(generation.error());
        State::KeptInbox kept;
        if (auto found = state_->kept_inbox.find(account);
            found != state_->kept_inbox.end() && found->second.data_version == version->value_or(0))
            kept = found->second;
        kept.data_version = version->value_or(0);
        if (kept.generation != *generation) {
            auto conversations = db.query_row(
                kConversations, [](const Row& row) { return row.integer<std::int64_t>(0); }, account);
            if (!conversations)
                return std::unexpected(conversations.error());
            kept.conversations =
                static_cast<std::uint64_t>(std::max<std::int64_t>(conversations->value_or(0), 0));
            kept.generation = *generation;
        }
        if (!kept.unread_counted) {
            if (auto cleared = db.execute("DELETE FROM temp.inbox_unread WHERE account_id = ?1", account);
                !cleared)
                return std::unexpected(cleared.error());
            if (auto filled = db.execute(kCountUnread, account); !filled)
                return std::unexpected(filled.error());
            kept.unread_counted = true;
        }
        auto unread = db.query_rows(kUnread, by_category, account);
        if (!unread)
            return std::unexpected(unread.error());

        auto aside = set_aside_marks(db, account);
        if (!aside)
            return std::unexpected(aside.error());
        std::set<std::string, std::less<>> left_out(shown.begin(), shown.end());
        auto newest = db.prepare(kNewestMessage);
        if (!newest)
            return std::unexpected(newest.error());
        for (const auto& [conversation, anchors] : *aside) {
            if (left_out.contains(conversation))
                continue;
            auto set_aside = is_set_aside(*newest, *aside, account, conversation);
            if (!set_aside)
                return std::unexpected(set_aside.error());
            if (*set_aside)
                left_out.insert(conversation);
        }
        auto ids = json_text(nlohmann::json(left_out));
        if (!ids)
            return std::unexpected(ids.error());
        auto statement = db.prepare(kLeftOut);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(account, *ids);
        std::set<std::string, std::less<>> in_inbox;
        std::vector<ByCategory> less;
        for (;;) {
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                break;
            auto conversation = statement->row().text(0);
            if (!conversation)
                return std::unexpected(conversation.error());
            in_inbox.insert(std::move(*conversation));
            auto category = statement->row().text(1);
            if (!category)
                return std::unexpected(category.error());
            auto count = statement->row().integer<std::int64_t>(2);
            if (!count)
                return std::unexpected(count.error());
            less.push_back({std::move(*category), *count});
        }

        // Counted as the application counts a category: anything but its two other words is primary.
        std::int64_t by[3] = {0, 0, 0};
        const auto slot = [](std::string_view category) {
            return category == "updates" ? 1 : category == "promotions" ? 2 : 0;
        };
        for (const auto& row : *unread)
            by[slot(row.category)] += row.unread;
        for (const auto& row : less)
            by[slot(row.category)] -= row.unread;
        const auto at_least_zero = [](std::int64_t n) {
            return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
        };
        OlderInbox out;
        out.conversations = kept.conversations > in_inbox.size() ? kept.conversations - in_inbox.size() : 0;
        out.unread_primary = at_least_zero(by[0]);
        out.unread_updates = at_least_zero(by[1]);
        out.unread_promotions = at_least_zero(by[2]);
        out.unread = out.unread_primary + out.unread_updates + out.unread_promotions;
        // Kept once every read has answered (a failed one rolls temp.inbox_unread back with it).
        state_->kept_inbox[std::string(account)] = kept;
        return out;
    });
}

std::int64_t Storage::shown_conversations_decoded() const {
    return state_->shown_conversations_decoded.load(std::memory_order_relaxed);
}

StorageResult<std::vector<domain::MailRecord>> Storage::thread_mail(std::string_view account,
                                                                    std::string_view thread_id) {
    const std::string sql = fmt::format("SELECT {} FROM {} WHERE m.account_id = ?1 AND m.scope IS NOT NULL"
                                        " AND c.external_id = ?2 ORDER BY m.sent_at, m.id",
                                        mail::MAIL_COLUMNS, mail::MAIL_FROM);
    return transaction(
        [&](Connection& db) { return db.query_rows(sql, mail::read_mail, account, thread_id); });
}

StorageResult<std::optional<mail::MailLocation>> Storage::mail_location(std::string_view account,
                                                                        std::string_view message_id) {
    const std::string sql =
        fmt::format("SELECT {}, m.scope, s.remote_identity FROM {}"
                    " JOIN sync_state s ON s.account_id = m.account_id AND s.scope = m.scope"
                    " WHERE m.account_id = ?1 AND m.id = ?2 AND m.remote_uid IS NOT NULL",
                    mail::MAIL_COLUMNS, mail::MAIL_FROM);
    return transaction([&](Connection& db) {
        return db.query_row(
            sql,
            [](const Row& row) -> StorageResult<mail::MailLocation> {
                auto record = mail::read_mail(row);
                if (!record)
                    return std::unexpected(record.error());
                auto scope = row.text(mail::kMailColumnCount);
                if (!scope)
                    return std::unexpected(scope.error());
                auto identity = row.optional_text(mail::kMailColumnCount + 1);
                if (!identity)
                    return std::unexpected(identity.error());
                return mail::MailLocation{std::move(*record), std::move(*scope), std::move(*identity)};
            },
            account, message_id);
    });
}

} // namespace corvella::storage
