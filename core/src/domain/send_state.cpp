/*
 * Converts send states to and from text by searching one shared table, so both directions agree.
 */
#include "domain/send_state.h"

#include <array>
#include <utility>

namespace corvella::domain {

namespace {

// A new state needs a row here and a larger array size; without the row, text() returns an empty
// view for it.
constexpr std::array<std::pair<SendState::Value, std::string_view>, 5> kTexts = {{
    {SendState::queued, "queued"},
    {SendState::pending, "pending"},
    {SendState::sent, "sent"},
    {SendState::failed, "failed"},
    {SendState::uncertain, "uncertain"},
}};

} // namespace

std::optional<SendState> SendState::parse(std::string_view text) {
    for (const auto& [value, form] : kTexts)
        if (form == text)
            return SendState(value);
    return std::nullopt;
}

std::string_view SendState::text() const {
    for (const auto& [value, form] : kTexts)
        if (value == value_)
            return form;
    return {};
}

} // namespace corvella::domain
