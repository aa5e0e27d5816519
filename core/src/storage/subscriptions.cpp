// Mailing lists found in received mail, and the user's marks and unsubscribe attempts for them.

#include "storage/subscriptions.h"

#include "storage/snooze_sync.h"
#include "storage/storage.h"

#include <algorithm>
#include <unordered_map>

namespace corvella::storage {

namespace {

// Both prefixes accepted by valid_key are five bytes long, so six demands at least one byte after
// them: "list:" is refused and "list:a" passes. Sizes count bytes, not characters.
constexpr std::size_t kMinKeyBytes = 6;
constexpr std::size_t kMaxKeyBytes = 300;

// One received list message, newest first.
struct ListMessage {
    // Groups the messages of one list and is also the list_key under which mail_subscriptions
    // stores the user's marks.
    std::string key;
    std::optional<std::string> list_id;
    std::optional<std::string> list_name;
    std::optional<std::string> sender_name;
    std::optional<std::string> sender_address;
    std::string sent_at;
    // Worked out by SQLite in the listing query, so no time text is parsed here.
    bool recent = false;
    std::optional<std::string> thread_id;
    std::optional<std::string> unsubscribe; // JSON array of links, read only for a list's newest message
    bool one_click = false;
    std::optional<std::string> subject;
};

// Decodes by position, so these numbers must follow the select list in Storage::subscriptions. A
// column inserted there shifts each one after it.
StorageResult<ListMessage> list_message(const Row& row) {
    ListMessage m;
    auto key = row.text(0);
    if (!key)
        return std::unexpected(key.error());
    m.key = std::move(*key);
    // Pairs each nullable column with the field of m it fills. Columns 5, 6 and 9 are missing
    // because they are read as required values below.
    std::pair<int, std::optional<std::string>*> optional_texts[] = {
        {1, &m.list_id},   {2, &m.list_name},   {3, &m.sender_name}, {4, &m.sender_address},
        {7, &m.thread_id}, {8, &m.unsubscribe}, {10, &m.subject}};
    for (auto [column, field] : optional_texts) {
        auto value = row.optional_text(column);
        if (!value)
            return std::unexpected(value.error());
        *field = std::move(*value);
    }
    auto sent_at = row.text(5);
    auto recent = row.integer<bool>(6);
    auto one_click = row.integer<bool>(9);
    if (!sent_at || !recent || !one_click)
        return std::unexpected(!sent_at ? sent_at.error() : !recent ? recent.error() : one_click.error());
    m.sent_at = std::move(*sent_at);
    m.recent = *recent;
    m.one_click = *one_click;
    return m;
}

// Stricter than the JSON parsers for stored mail: a NULL column means no links, but malformed JSON
// or a single item that is not a string is an error, and that error fails the whole listing.
StorageResult<std::vector<std::string>> links_of(const std::optional<std::string>& column) {
    if (!column)
        return std::vector<std::string>{};
    auto parsed = nlohmann::json::parse(*column, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array())
        return std::unexpected(StorageError::sqlite("list_unsubscribe is not a JSON array of strings"));
    std::vector<std::string> links;
    for (const auto& link : parsed) {
        if (!link.is_string())
            return std::unexpected(StorageError::sqlite("list_unsubscribe is not a JSON array of strings"));
        links.push_back(link.get<std::string>());
    }
    return links;
}

// Fills the stored marks and the last unsubscribe attempt into a list already built from messages.
// Needs list.key to be set, since that is what it looks up.
StorageResult<void> read_marks(Connection& db, std::string_view account_id,
                               subscriptions::SubscriptionRecord& list) {
    auto statement = db.prepare("SELECT organized, not_newsletter, unsubscribe_state, unsubscribe_method,"
                                " unsubscribe_at, unsubscribe_detail FROM mail_subscriptions"
                                " WHERE account_id = ?1 AND list_key = ?2");
    if (!statement)
        return std::unexpected(statement.error());
    statement->bind(account_id, list.key);
    auto has_row = statement->step();
    if (!has_row)
        return std::unexpected(has_row.error());
    // No row means the user has not touched this list, so the record keeps its default marks.
    if (!*has_row)
        return {};
    Row row = statement->row();
    auto organized = row.integer<bool>(0);
    auto not_newsletter = row.integer<bool>(1);
    if (!organized || !not_newsletter)
        return std::unexpected(!organized ? organized.error() : not_newsletter.error());
    list.organized = *organized;
    list.not_newsletter = *not_newsletter;
    std::optional<std::string>* fields[] = {&list.unsubscribe_state, &list.unsubscribe_method,
                                            &list.unsubscribe_at, &list.unsubscribe_detail};
    // The four attempt columns follow the two flags, so field i sits in column 2 + i:
    // unsubscribe_state is column 2 and unsubscribe_detail is column 5.
    for (int i = 0; i < 4; ++i) {
        auto value = row.optional_text(2 + i);
        if (!value)
            return std::unexpected(value.error());
        *fields[i] = std::move(*value);
    }
    return {};
}

} // namespace

bool subscriptions::valid_key(std::string_view key) {
    return (key.starts_with("list:") || key.starts_with("from:")) && key.size() >= kMinKeyBytes &&
           key.size() <= kMaxKeyBytes;
}

// Groups received inbox messages by key, then adds the marks and sorts. A List-Id wins over the
// sender, so a list that changes its sending address stays one entry; without one, the trimmed,
// lower-cased address is the key. The List-Id is used as stored, so a difference in letter case
// makes two lists. Lists the user marked as not a newsletter are still returned, with the flag
// set, while marks whose list has no matching message do not appear.
StorageResult<std::vector<subscriptions::SubscriptionRecord>>
Storage::subscriptions(std::string_view account_id, std::chrono::system_clock::time_point now) {
    using subscriptions::SubscriptionRecord;
    // The window is 720 hours back from the caller's now, not a calendar month. The query compares
    // through julianday(), so the stored times need not share this text's format.
    const std::string recent_since = snooze_sync::time_text(now - std::chrono::hours(24 * 30));
    // Messages and marks are read inside one transaction, so both come from the same state of the
    // database.
    return transaction([&](Connection& db) -> StorageResult<std::vector<SubscriptionRecord>> {
        // julianday() of a time SQLite cannot read is NULL, which counts as not recent.
        auto rows = db.query_rows(
            "SELECT CASE WHEN m.list_id IS NOT NULL THEN 'list:' || m.list_id"
            " ELSE 'from:' || lower(trim(m.sender_address)) END,"
            " m.list_id, m.list_name, m.sender_name, m.sender_address, m.sent_at,"
            " COALESCE(julianday(m.sent_at) >= julianday(?2), 0), c.external_id, m.list_unsubscribe,"
            " m.list_one_click, m.subject"
            " FROM messages m JOIN conversations c ON c.account_id = m.account_id AND c.id = "
            "m.conversation_id"
            " WHERE m.account_id = ?1 AND m.scope = 'INBOX' AND m.author_self = 0"
            " AND (m.list_id IS NOT NULL OR m.list_unsubscribe IS NOT NULL)"
            // Without a List-Id the sender names the list; a message with neither has no key and
            // must not fail the whole listing.
            " AND (m.list_id IS NOT NULL OR m.sender_address IS NOT NULL)"
            " ORDER BY julianday(m.sent_at) DESC, m.id ASC",
            list_message, account_id, recent_since);
        if (!rows)
            return std::unexpected(rows.error());

        std::vector<SubscriptionRecord> lists;
        // Maps a key to an index in lists rather than to a pointer, because push_back may move the
        // records.
        std::unordered_map<std::string, std::size_t> position;
        for (auto& m : *rows) {
            // lists.size() is the index the new record is about to get: the third distinct key is
            // stored with 2. For a known key try_emplace changes nothing and returns the old
            // index. The query sorts newest first and SQLite puts NULL last in descending order,
            // so a message with an unreadable time opens a list only when no other message of that
            // key has a readable one.
            auto [slot, fresh] = position.try_emplace(m.key, lists.size());
            if (fresh) {
                // The newest message speaks for the list.
                auto links = links_of(m.unsubscribe);
                if (!links)
                    return std::unexpected(links.error());
                SubscriptionRecord list;
                list.key = m.key;
                list.list_id = m.list_id;
                list.list_name = m.list_name;
                list.sender_name = m.sender_name.value_or("");
                list.sender_address = m.sender_address.value_or("");
                list.last_at = m.sent_at;
                list.unsubscribe_links = std::move(*links);
                list.one_click = m.one_click;
                lists.push_back(std::move(list));
            }
            // Taken only after the push_back above, which could have invalidated an earlier
            // reference.
            SubscriptionRecord& list = lists[slot->second];
            ++list.total;
            if (m.recent)
                ++list.last_30_days;
            // Rows arrive newest first, so a thread keeps the subject and time of its newest
            // message from this list, and the cap drops the oldest threads. A message without a
            // thread id, or beyond the cap, still counts in the totals.
            if (m.thread_id && list.threads.size() < subscriptions::kMaxThreads &&
                std::none_of(list.threads.begin(), list.threads.end(),
                             [&](const auto& t) { return t.thread_id == *m.thread_id; }))
                list.threads.push_back({*m.thread_id, m.subject.value_or(""), m.sent_at});
        }

        // One query per list, run after grouping so that each key is looked up once and not once
        // per message.
        for (auto& list : lists)
            if (auto r = read_marks(db, account_id, list); !r)
                return std::unexpected(r.error());
        // Busiest in the last 30 days first, then by total, then by key. With recent and total
        // counts of 3/10, 3/8 and 1/50, that is also the order. Keys are unique here, so the order
        // is the same on each call.
        std::stable_sort(lists.begin(), lists.end(),
                         [](const SubscriptionRecord& a, const SubscriptionRecord& b) {
                             if (a.last_30_days != b.last_30_days)
                                 return a.last_30_days > b.last_30_days;
                             if (a.total != b.total)
                                 return a.total > b.total;
                             return a.key < b.key;
                         });
        return lists;
    });
}

// An empty optional means leave that mark alone. Passing only organized = true creates a row with
// 1 and 0, and turns an existing 0 and 1 into 1 and 1. To clear a mark, pass false. The upsert
// does not touch the unsubscribe columns.
StorageResult<void> Storage::mark_subscription(std::string_view account_id, std::string_view key,
                                               std::optional<bool> organized,
                                               std::optional<bool> not_newsletter) {
    if (!subscriptions::valid_key(key))
        return refusal(subscriptions::kInvalidSubscription);
    return transaction([&](Connection& db) {
        return without_value(
            db.execute("INSERT INTO mail_subscriptions(account_id, list_key, organized, not_newsletter)"
                       " VALUES (?1, ?2, COALESCE(?3, 0), COALESCE(?4, 0))"
                       " ON CONFLICT(account_id, list_key) DO UPDATE SET"
                       " organized = COALESCE(?3, organized), not_newsletter = COALESCE(?4, not_newsletter)",
                       account_id, key, organized, not_newsletter));
    });
}

// Keeps only the latest attempt: state, method, time and detail are overwritten together, while
// the user's two marks stay as they are. The time is taken from SQLite's clock in UTC, to the
// second, not from the caller.
StorageResult<void> Storage::record_unsubscribe(std::string_view account_id, std::string_view key,
                                                std::string_view state, std::string_view method,
                                                std::string_view detail) {
    if (!subscriptions::valid_key(key))
        return refusal(subscriptions::kInvalidSubscription);
    // Checked before the transaction opens, so an unknown state writes nothing. Method and detail
    // are stored as given.
    if (state != "requested" && state != "uncertain" && state != "failed" && state != "opened")
        return refusal(subscriptions::kInvalidUnsubscribe);
    return transaction([&](Connection& db) {
        return without_value(db.execute(
            "INSERT INTO mail_subscriptions(account_id, list_key, unsubscribe_state, unsubscribe_method,"
            " unsubscribe_at, unsubscribe_detail) VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%SZ', "
            "'now'), ?5)"
            " ON CONFLICT(account_id, list_key) DO UPDATE SET unsubscribe_state = ?3, unsubscribe_method = "
            "?4,"
            " unsubscribe_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), unsubscribe_detail = ?5",
            account_id, key, state, method, detail));
    });
}

// Returns only rows with at least one of the two marks set, so a list with nothing but an
// unsubscribe attempt is left out. It reads no messages, so a mark is returned even when its list
// has no mail left. The order of the result is not defined.
StorageResult<std::vector<subscriptions::SubscriptionMark>>
Storage::subscription_marks(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT list_key, organized, not_newsletter FROM mail_subscriptions"
            " WHERE account_id = ?1 AND (organized = 1 OR not_newsletter = 1)",
            [](const Row& row) -> StorageResult<subscriptions::SubscriptionMark> {
                auto key = row.text(0);
                auto organized = row.integer<bool>(1);
                auto not_newsletter = row.integer<bool>(2);
                if (!key || !organized || !not_newsletter)
                    return std::unexpected(!key         ? key.error()
                                           : !organized ? organized.error()
                                                        : not_newsletter.error());
                return subscriptions::SubscriptionMark{std::move(*key), *organized, *not_newsletter};
            },
            account_id);
    });
}

} // namespace corvella::storage
