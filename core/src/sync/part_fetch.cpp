#include "sync/part_fetch.h"

#include "imap/commands.h"
#include "message/attachments.h"

namespace corvella::sync::mailbox {
namespace {

namespace response = imap::response;

// The first answer, in answer order, that carries `uid` and the section's bytes. A part present as
// NIL reads as no bytes.
asio::awaitable<imap::session::Result<std::optional<std::string>>>
fetch_section(imap::Session& session, std::uint32_t uid, std::string section) {
    std::optional<std::string> found;
    auto gather = [&](response::Response& r) {
        auto* f = std::get_if<response::Fetch>(&r);
        if (!f || f->uid != uid || found)
            return true;
        for (auto& s : f->sections)
            if (s.section == section && !s.origin) {
                found = s.data ? std::move(*s.data) : std::string();
                break;
            }
        return true;
    };
    std::vector<std::uint32_t> uids = {uid};
    std::vector<std::string> items = {"UID", "BODY.PEEK[" + section + "]"};
    imap::Command command("UID FETCH");
    command.set(uids).fetch_items(items);
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return found;
}

// One slice: the answer for `uid` that carries the section from `offset`. A server that ignores
// the range answers the whole part without an origin: that counts as the last slice.
struct Slice {
    std::string bytes;
    bool whole = false;
};

asio::awaitable<imap::session::Result<std::optional<Slice>>>
fetch_slice(imap::Session& session, std::uint32_t uid, std::string section, std::uint32_t offset,
            std::uint32_t length) {
    std::optional<Slice> found;
    auto gather = [&](response::Response& r) {
        auto* f = std::get_if<response::Fetch>(&r);
        if (!f || f->uid != uid || found)
            return true;
        for (auto& s : f->sections)
            if (s.section == section && (s.origin == offset || !s.origin)) {
                found = Slice{s.data ? std::move(*s.data) : std::string(), !s.origin};
                break;
            }
        return true;
    };
    std::vector<std::uint32_t> uids = {uid};
    std::vector<std::string> items = {"UID", "BODY.PEEK[" + section + "]<" + std::to_string(offset) + "." +
                                                 std::to_string(length) + ">"};
    imap::Command command("UID FETCH");
    command.set(uids).fetch_items(items);
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return std::move(found);
}

// Every slice in order into `sink`. A session failure is the error; a stop before the end (the
// part gone, or the sink's own reason) is the answer's text.
asio::awaitable<imap::session::Result<std::optional<std::string>>>
slices_into(imap::Session& session, std::uint32_t uid, std::string section, std::uint32_t slice,
            SliceSink sink) {
    for (std::uint64_t offset = 0;; offset += slice) {
        if (offset > UINT32_MAX)
            co_return std::optional<std::string>("attachment_too_large");
        auto fetched = co_await fetch_slice(session, uid, section, static_cast<std::uint32_t>(offset), slice);
        if (!fetched)
            co_return std::unexpected(std::move(fetched.error()));
        if (!*fetched)
            co_return std::optional<std::string>("message_moved");
        if (auto stop = sink((*fetched)->bytes))
            co_return std::move(stop);
        if ((*fetched)->whole || (*fetched)->bytes.size() < slice)
            co_return std::optional<std::string>();
    }
}

asio::awaitable<std::expected<std::string, std::string>> fetch_bytes(imap::Session& session,
                                                                     std::uint32_t uid, std::string section) {
    auto fetched = co_await imap::network_within(session.settings().limits.download, "download_failed",
                                                 fetch_section(session, uid, std::move(section)));
    if (!fetched)
        co_return std::unexpected(std::move(fetched.error()));
    if (!*fetched)
        co_return std::unexpected(std::string("message_moved"));
    co_return std::move(**fetched);
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>> fetch_part(imap::Session& session, std::uint32_t uid,
                                                                    std::string section) {
    // Only part numbers reach the command: the section is sent inside the item list, so anything
    // else (HEADER, a bracket, a blank) would change what the command asks for.
    if (!message::attachments::section_path(section))
        co_return std::unexpected(std::string("attachment_missing"));
    co_return co_await fetch_bytes(session, uid, std::move(section));
}

asio::awaitable<std::expected<void, std::string>> fetch_part_slices(imap::Session& session, std::uint32_t uid,
                                                                    std::string section, std::uint32_t slice,
                                                                    SliceSink sink) {
    if (!message::attachments::section_path(section))
        co_return std::unexpected(std::string("attachment_missing"));
    if (slice == 0)
        co_return std::unexpected(std::string("download_failed"));
    auto done =
        co_await imap::network_within(session.settings().limits.download, "download_failed",
                                      slices_into(session, uid, std::move(section), slice, std::move(sink)));
    if (!done)
        co_return std::unexpected(std::move(done.error()));
    if (*done)
        co_return std::unexpected(std::move(**done));
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<std::string, std::string>> fetch_message(imap::Session& session,
                                                                       std::uint32_t uid) {
    co_return co_await fetch_bytes(session, uid, "");
}

} // namespace corvella::sync::mailbox
