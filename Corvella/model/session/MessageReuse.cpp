#include "model/session/MessageReuse.h"

#include "model/session/MailRecords.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace corvella::app {
namespace {

// A text is looked up by its first bytes: they hold the message's identifier, which the engine
// writes first. A shorter text is never taken over, only read.
constexpr std::size_t prefixBytes = 64;

std::uint64_t prefixHash(const char* bytes) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
    for (std::size_t at = 0; at < prefixBytes; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    return hash;
}

// Most of an answer's messages must be known for a reuse to pay: below this share the answer is read
// whole, and its messages keep only it alive.
bool worthReusing(std::size_t known, std::size_t all) {
    return known > 0 && known * 4 >= all * 3;
}

json::Utf8Span ownCopy(const json::Utf8Span& text) {
    const QByteArrayView view = text.view();
    return {view.toByteArray(), 0, view.size()};
}

// The message's texts as bytes of its own instead of spans of the answer it was read from.
void ownTexts(MailMessage& message) {
    message.body = MailText::fromUtf8(message.body.utf8().toByteArray());
    for (BodySegment& segment : message.segments)
        segment.text = MailText::fromUtf8(segment.text.utf8().toByteArray());
}

} // namespace

struct MessageReuse::Kept {
    static constexpr std::uint32_t none = UINT32_MAX;
    struct Entry {
        json::Utf8Span text; // the message's object, braces included
        MailMessage message;
        std::uint32_t samePrefix = none; // the next entry whose first bytes hash alike
    };
    std::vector<Entry> entries;
    std::unordered_map<std::uint64_t, std::uint32_t> firstByPrefix;

    void index() {
        firstByPrefix.reserve(entries.size());
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            if (entries[i].text.size < qsizetype(prefixBytes))
                continue;
            const auto [slot, added] =
                firstByPrefix.try_emplace(prefixHash(entries[i].text.view().data()), i);
            if (!added)
                entries[i].samePrefix = std::exchange(slot->second, i);
        }
    }
};

MessageReuse::MessageReuse() = default;
MessageReuse::~MessageReuse() = default;

MessageReuse::Counts MessageReuse::lastCounts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

MessageReading::MessageReading(MessageReuse& reuse) : reuse_(reuse) {
    const std::lock_guard lock(reuse.mutex_);
    previous_ = reuse.kept_;
}

// What was kept before is freed here, on the decoding thread.
MessageReading::~MessageReading() = default;

std::optional<json::KnownObjects::Match> MessageReading::match(std::string_view rest) const {
    if (!previous_ || rest.size() < prefixBytes)
        return std::nullopt;
    // A whole JSON object ends where its text ends: equal bytes are that same object.
    auto matches = [&](std::uint32_t i) -> std::optional<Match> {
        const QByteArrayView text = previous_->entries[i].text.view();
        const auto size = static_cast<std::size_t>(text.size());
        if (size > rest.size() || std::memcmp(text.data(), rest.data(), size) != 0)
            return std::nullopt;
        next_ = i + 1;
        return Match{i, static_cast<std::uint32_t>(size)};
    };
    // Messages mostly come in the order they came before: the one after the last found is tried
    // first, then the two after it (past a message changed or taken out). That also finds messages
    // whose first bytes are alike, as when the keys come in alphabetical order and many messages
    // begin with the same account and date.
    for (std::uint32_t i = next_; i < next_ + 3 && i < previous_->entries.size(); ++i)
        if (const auto found = matches(i))
            return found;
    const auto first = previous_->firstByPrefix.find(prefixHash(rest.data()));
    if (first == previous_->firstByPrefix.end())
        return std::nullopt;
    for (std::uint32_t i = first->second; i != MessageReuse::Kept::none; i = previous_->entries[i].samePrefix)
        if (const auto found = matches(i))
            return found;
    return std::nullopt;
}

bool MessageReading::worthTaking(std::size_t known, std::size_t all) const {
    return worthReusing(known, all);
}

std::vector<MailMessage> MessageReading::readMessages(const json::Value& list) {
    auto next = std::make_shared<MessageReuse::Kept>();
    MessageReuse::Counts counts;
    std::vector<std::size_t> fresh;
    // Read in order through the list itself: a failure is the one, at the place, a whole read gives.
    std::vector<MailMessage> messages = list.list<MailMessage>([&](const json::Value& value) {
        if (const auto known = value.known()) {
            ++counts.reused;
            const auto& entry = previous_->entries[*known];
            next->entries.push_back({entry.text, entry.message});
            return entry.message;
        }
        ++counts.read;
        fresh.push_back(next->entries.size());
        MailMessage message = readMailMessage(value);
        next->entries.push_back({value.raw(), message});
        return message;
    });
    // Beside messages taken over, the few read get texts of their own, so that this answer is not
    // kept alive by them; an answer read whole is kept by its messages anyway.
    if (counts.reused > 0) {
        for (const std::size_t i : fresh) {
            ownTexts(messages[i]);
            next->entries[i].message = messages[i];
            next->entries[i].text = ownCopy(next->entries[i].text);
        }
    }
    next->index();

    std::shared_ptr<const MessageReuse::Kept> replaced;
    {
        const std::lock_guard lock(reuse_.mutex_);
        replaced = std::exchange(reuse_.kept_, std::move(next));
        reuse_.counts_ = counts;
    }
    return messages;
}

} // namespace corvella::app
