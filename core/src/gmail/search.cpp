#include "gmail/search.h"

#include "base/text/unicode.h"
#include "gmail/labels.h"

namespace corvella::gmail::search {

std::optional<std::string> term(std::string_view typed) {
    const std::u32string chars = text::decode(typed);
    std::u32string kept;
    for (const char32_t c : chars) {
        if (c == U'"' || c == U'\\' || c <= 0x1F || (c >= 0x7F && c <= 0x9F))
            continue;
        kept.push_back(c);
    }
    std::u32string joined;
    bool pending_space = false;
    for (const char32_t c : kept) {
        if (text::is_white_space(c)) {
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space)
            joined.push_back(U' ');
        pending_space = false;
        joined.push_back(c);
    }
    if (joined.size() > 100)
        joined.resize(100);
    if (joined.empty())
        return std::nullopt;
    return text::encode(joined);
}

asio::awaitable<Outcome<std::vector<FolderHits>>> search_account(std::shared_ptr<host::Core> core,
                                                                 domain::AccountRecord account,
                                                                 std::string term, ClientOptions options) {
    if (!account.uses_gmail_api())
        co_return std::unexpected(std::string("unsupported_provider"));
    auto client = co_await Client::for_account(core, account, std::move(options));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    labels::ThreadQuery query{*client, account.address, std::move(term), std::nullopt, 40, true};
    auto records = co_await labels::thread_messages(std::move(query));
    if (!records)
        co_return std::unexpected(std::move(records.error()));
    std::vector<FolderHits> hits;
    hits.push_back({std::string(rest_folder), std::string(rest_folder), std::move(*records), 1});
    co_return hits;
}

} // namespace corvella::gmail::search
