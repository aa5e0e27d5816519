#pragma once

#include "model/session/JsonReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

// The messages of the snapshot decoded last, each beside the JSON text it was read from. Every
// snapshot answer carries the whole mailbox, bodies included, and from one answer to the next few
// messages change: a move changes one conversation's. A message is read only from its own object,
// so a message whose text is byte for byte one read before is that same record, and is taken over
// instead of read again; everything else of the answer is read as always. What a reuse gives is
// therefore exactly what a whole decode gives, failures included (a failure can only come from a
// text not seen before, read at its own place).
//
// What is kept stays small: a decode that takes most of its messages over gives the few it read a
// copy of their texts of their own (else each such answer, several megabytes, would live on as long
// as one of its messages), and a decode that reads most of them afresh takes nothing over at all, so
// the messages kept hold on to one answer at most.
//
// The texts are found while parsing: a known message's bytes are compared, not parsed, and its
// record copied, not read.
//
// Safe to share between threads: decodes run on the pool, side by side, each starting from the
// messages kept last and leaving its own.
namespace corvella::app {

struct MailMessage;

class MessageReuse {
public:
    MessageReuse();
    ~MessageReuse();
    MessageReuse(const MessageReuse&) = delete;
    MessageReuse& operator=(const MessageReuse&) = delete;

    // What the last decode took over and read, for benchmarks and tests.
    struct Counts {
        std::size_t reused = 0;
        std::size_t read = 0;
    };
    Counts lastCounts() const;

private:
    friend class MessageReading;
    struct Kept;

    mutable std::mutex mutex_;
    std::shared_ptr<const Kept> kept_;
    Counts counts_;
};

// One decode's use of the messages kept: the known texts its parse skips (json::KnownObjects), and
// the reading of the snapshot's messages that takes them over and keeps, in their place, the
// messages of this answer. Made for one decode, on the thread that decodes.
class MessageReading final : public json::KnownObjects {
public:
    explicit MessageReading(MessageReuse& reuse);
    ~MessageReading() override;

    std::optional<Match> match(std::string_view rest) const override;
    bool worthTaking(std::size_t known, std::size_t all) const override;

    // Reads a snapshot's "messages" array, as a list of readMailMessage would.
    std::vector<MailMessage> readMessages(const json::Value& list);

private:
    MessageReuse& reuse_;
    std::shared_ptr<const MessageReuse::Kept> previous_;
    mutable std::uint32_t next_ = 0; // the kept message after the one found last
};

// Decodes an answer that holds a snapshot, its object at `depth` (the root is 1), as
// json::decodeSharedReply with read(root, reading) would, taking messages over from `reuse` when
// there is one.
template <class F>
auto decodeSnapshotReply(const QByteArray& reply, MessageReuse* reuse, int depth, F&& read)
    -> Decoded<decltype(read(std::declval<const json::Value&>(), nullptr))> {
    if (!reuse)
        return json::decodeSharedReply(reply, [&](const json::Value& root) { return read(root, nullptr); });
    MessageReading reading(*reuse);
    return json::decodeDocument(json::Document::parseShared(reply, &reading, depth),
                                [&](const json::Value& root) { return read(root, &reading); });
}

} // namespace corvella::app
