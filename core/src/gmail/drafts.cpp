#include "gmail/drafts.h"

#include "gmail/ids.h"

#include <algorithm>
#include <set>

namespace corvella::gmail::drafts {
namespace {

bool word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

Outcome<void> valid_draft_id(std::string_view id) {
    if (id.empty() || !std::ranges::all_of(id, [](char c) { return word_char(c) || c == '_' || c == '-'; }))
        return std::unexpected(std::string(invalid_response));
    return {};
}

asio::awaitable<Outcome<std::vector<Draft>>> list(Client client) {
    std::vector<Draft> result;
    std::string token;
    std::set<std::string> seen;
    while (true) {
        QueryPairs query{{"maxResults", "500"}};
        if (!token.empty())
            query.emplace_back("pageToken", token);
        auto page = co_await client.get<DraftPage>("drafts", std::move(query));
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        for (auto& d : page->drafts)
            result.push_back(std::move(d));
        if (page->next_page_token.empty())
            co_return result;
        if (!seen.insert(page->next_page_token).second)
            co_return std::unexpected(std::string(invalid_response));
        token = std::move(page->next_page_token);
    }
}

asio::awaitable<Outcome<void>> remove(Client client, std::vector<std::string> ids) {
    for (const std::string& id : ids) {
        if (auto checked = valid_draft_id(id); !checked)
            co_return checked;
        auto deleted = co_await client.request_empty("DELETE", "drafts/" + id);
        if (!deleted && deleted.error() != "gmail_not_found")
            co_return deleted;
    }
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<std::vector<std::string>>> find_message(Client client, std::string message_id,
                                                                std::vector<Draft> drafts) {
    const bool usable = !message_id.empty() && std::ranges::all_of(message_id, [](char c) {
        return word_char(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '_' ||
               c == '@';
    });
    if (!usable)
        co_return std::unexpected(std::string("verify_unavailable"));
    std::vector<std::string> found;
    for (const Draft& draft : drafts) {
        if (auto checked = local_id(draft.message.id); !checked)
            co_return std::unexpected(std::move(checked.error()));
        QueryPairs query{{"format", "metadata"},
                         {"metadataHeaders", "Message-ID"},
                         {"metadataHeaders", "X-Corvella-Message-ID"},
                         {"metadataHeaders", "X-Google-Original-Message-ID"}};
        auto fetched = co_await client.get<Message>("messages/" + draft.message.id, std::move(query));
        if (!fetched) {
            if (fetched.error() == "gmail_not_found")
                continue;
            co_return std::unexpected(std::move(fetched.error()));
        }
        if (matches_message_id(*fetched, message_id))
            found.push_back(draft.id);
    }
    co_return found;
}

} // namespace corvella::gmail::drafts
