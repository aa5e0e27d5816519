#include "gmail/labels.h"

#include "gmail/conversion.h"
#include "gmail/ids.h"

#include <algorithm>
#include <set>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvella::gmail::labels {
namespace {

constexpr std::size_t per_thread = 30;
constexpr std::size_t enough_records = 150;

bool user_label(const Label& label) {
    return label.type == "user" && label.name != own_label;
}

// Full Unicode upper-casing (ß becomes SS).
std::string upper(std::string_view text) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

asio::awaitable<Outcome<std::vector<Label>>> labels(Client client) {
    auto answer = co_await client.get<Labels>("labels");
    if (!answer)
        co_return std::unexpected(std::move(answer.error()));
    co_return std::move(answer->labels);
}

std::string folder_key(std::string_view name) {
    return imap::folders::folder_key(name);
}

asio::awaitable<Outcome<imap::folders::Folders>>
folders(std::shared_ptr<host::Core> core, domain::AccountRecord account, ClientOptions options) {
    auto client = co_await Client::for_account(core, account, std::move(options));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    auto listed = co_await labels(*client);
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    struct Keyed {
        std::string key;
        std::string order;
    };
    std::vector<Keyed> keys;
    for (const Label& label : *listed)
        if (user_label(label)) {
            std::string key = folder_key(label.name);
            std::string order = upper(imap::folders::display_name(key));
            keys.push_back({std::move(key), std::move(order)});
        }
    std::ranges::stable_sort(keys, {}, &Keyed::order);
    imap::folders::Folders record;
    for (auto& k : keys)
        record.folders.push_back(std::move(k.key));
    record.trash = "TRASH";
    record.drafts = "DRAFT";
    record.sent = "SENT";
    record.spam = "SPAM";
    record.all = "Gmail API";
    record.archive = "Gmail API";
    co_return record;
}

Outcome<std::string> label_id_for(const std::vector<Label>& labels, std::string_view key) {
    const std::string name = imap::folders::display_name(key);
    for (const Label& label : labels)
        if (user_label(label) && label.name == name)
            return label.id;
    return std::unexpected(std::string("folder_missing"));
}

asio::awaitable<Outcome<std::vector<domain::MailRecord>>> thread_messages(ThreadQuery query) {
    auto listed = co_await query.client.list_messages(query.query, query.label, query.ids);
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    std::set<std::string> handled;
    std::vector<domain::MailRecord> result;
    for (const Message& entry : *listed) {
        if (!handled.insert(entry.thread_id).second)
            continue;
        if (auto checked = local_id(entry.thread_id); !checked)
            co_return std::unexpected(std::move(checked.error()));
        QueryPairs pairs{{"format", "full"}};
        auto thread = co_await query.client.get<Thread>("threads/" + entry.thread_id, std::move(pairs));
        if (!thread)
            co_return std::unexpected(std::move(thread.error()));
        std::size_t converted = 0;
        for (auto m = thread->messages.rbegin(); m != thread->messages.rend() && converted < per_thread;
             ++m) {
            if (internal(*m))
                continue;
            auto record = co_await mime::to_sync_message(query.client, *m, query.address);
            if (!record) {
                // A message that cannot be read is left out, as the sync passes do.
                if (record.error() == invalid_response)
                    continue;
                co_return std::unexpected(std::move(record.error()));
            }
            result.push_back(std::move(*record));
            ++converted;
        }
        if (result.size() >= enough_records)
            break;
    }
    std::ranges::stable_sort(result, {}, &domain::MailRecord::sent_at);
    auto repeated = std::ranges::unique(result, {}, &domain::MailRecord::id);
    result.erase(repeated.begin(), repeated.end());
    co_return result;
}

asio::awaitable<Outcome<std::pair<std::string, std::vector<domain::MailRecord>>>>
folder_query(std::shared_ptr<host::Core> core, domain::AccountRecord account, std::string folder,
             ClientOptions options) {
    auto client = co_await Client::for_account(core, account, std::move(options));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    ThreadQuery query{*client, account.address, "", std::nullopt, 60, true};
    if (folder == "trash") {
        query.label = "TRASH";
    } else if (folder == "archive") {
        query.query = archive_query;
    } else if (folder.starts_with("folder:")) {
        auto listed = co_await labels(*client);
        if (!listed)
            co_return std::unexpected(std::move(listed.error()));
        auto id = label_id_for(*listed, std::string_view(folder).substr(7));
        if (!id)
            co_return std::unexpected(std::string("invalid_folder"));
        query.label = std::move(*id);
    } else {
        co_return std::unexpected(std::string("invalid_folder"));
    }
    auto records = co_await thread_messages(std::move(query));
    if (!records)
        co_return std::unexpected(std::move(records.error()));
    co_return std::pair{std::move(folder), std::move(*records)};
}

} // namespace corvella::gmail::labels
