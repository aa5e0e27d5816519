#include "outbox/download.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/identities.h"
#include "accounts/login.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "gmail/client.h"
#include "host/core.h"
#include "host/local_files.h"
#include "imap/commands.h"
#include "message/attachments.h"
#include "sync/listing.h"
#include "sync/mailbox.h"
#include "sync/part_fetch.h"
#include "sync/reading_limits.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvella::outbox::download {
namespace {

constexpr std::string_view message_moved = "message_moved";

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

// Decimal digits with one optional leading "+", fitting 32 bits without sign.
std::optional<std::uint32_t> uid_validity(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFF'FFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace

Outcome<Located> locate(storage::Storage& storage, std::string_view account_id, std::string_view message_id) {
    auto stored = storage.mail_location(account_id, message_id);
    if (!stored)
        return fail("storage_failed");
    if (*stored) {
        auto& location = **stored;
        const auto uid = location.record.remote_uid;
        return Located{std::move(location.scope), location.identity.value_or(""), std::move(location.record),
                       uid};
    }
    // Shown in a folder view or a server search but never stored.
    if (auto listed = sync::listing::locate(account_id, message_id))
        return Located{std::move(listed->kind), std::move(listed->value), std::move(listed->record),
                       listed->uid};
    return fail(message_moved);
}

Outcome<ServerFolder> folder(std::string_view kind, std::string_view value) {
    if (kind == "INBOX") {
        if (auto validity = uid_validity(value))
            return ServerFolder{"INBOX", *validity};
        return fail(message_moved);
    }
    // The offline index keeps its scopes under the same identity form as FOLDER and CONTEXT, so its
    // messages are downloaded, forwarded and passed on like theirs.
    const bool folder_form = kind == "FOLDER" || kind == "CONTEXT" || kind.starts_with("INDEX:");
    if (!folder_form)
        return fail(message_moved);
    const auto colon = value.find(':');
    if (colon == std::string_view::npos)
        return fail(message_moved);
    auto validity = uid_validity(value.substr(0, colon));
    if (!validity)
        return fail(message_moved);
    return ServerFolder{std::string(value.substr(colon + 1)), *validity};
}

std::string fallback_name(std::string_view mime) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> extensions = {{
        {"image/png", ".png"},
        {"image/gif", ".gif"},
        {"image/jpeg", ".jpg"},
        {"text/plain", ".txt"},
        {"text/calendar", ".ics"},
        {"message/rfc822", ".eml"},
        {"application/pdf", ".pdf"},
    }};
    for (const auto& [type, extension] : extensions)
        if (mime == type)
            return "anexo" + std::string(extension);
    return "anexo";
}

std::filesystem::path app_dir(const host::Core& core, bool scratch) {
    return scratch ? core.cache_dir : core.downloads_dir;
}

std::string file_name(const std::filesystem::path& path) {
    return text::to_valid_utf8(path.filename().string());
}

Outcome<std::string> save(host::Core& core, std::string_view name, std::string_view bytes) {
    auto written = host::local_files::write_new(app_dir(core, false), name, bytes);
    if (!written)
        return fail("file_failed");
    (void)core.host->reveal_path(*written);
    return file_name(*written);
}

namespace {

// Slices of the encoded part asked for at a time: 4 MiB, with its 3 MiB decoded beside it.
constexpr std::uint32_t kDownloadSlice = 4u << 20;

// Whether a Message-ID can go into a search as it stands.
bool searchable_message_id(std::string_view id) {
    return !id.empty() && id.size() <= 250 && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._@$+=%!#&*/?^`{|}~'").find(c) != std::string_view::npos;
    });
}

// The UID to read the message under once its own UID answered nothing. One stored row stands for
// every copy of a Message-ID in a folder, under the latest UID; a copy expunged since the last pass
// (say while the program was closed) leaves that UID empty while another copy is still there. The
// latest copy left is the one the next pass keeps for the row; none left: the message moved.
asio::awaitable<Outcome<std::uint32_t>> surviving_copy(imap::Session& session, const Located& located) {
    const auto& id = located.record.rfc_message_id;
    if (!id || !searchable_message_id(*id))
        co_return fail(message_moved);
    imap::SearchKeys keys;
    keys.atom("HEADER").atom("Message-ID").string("<" + *id + ">");
    auto found = co_await imap::uid_search("download_failed", session, std::move(keys));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    found->erase(located.uid);
    if (found->empty())
        co_return fail(message_moved);
    co_return *found->rbegin();
}

// What the command answers once the file is written: a saved file is shown in its folder; a scratch
// copy is answered by path for a preview or handed to the system to open.
Outcome<std::string> delivered(host::Core& core, const std::filesystem::path& written,
                               std::string_view action) {
    if (action == "save") {
        (void)core.host->reveal_path(written);
        return file_name(written);
    }
    if (action == "preview")
        return text::to_valid_utf8(written.string());
    if (!core.host->open_path(written))
        return fail("file_failed"); // the copy stays until a later prune
    return file_name(written);
}

} // namespace

asio::awaitable<Outcome<imap::Session>> open_folder(std::shared_ptr<host::Core> core,
                                                    domain::AccountRecord account, std::string kind,
                                                    std::string value) {
    auto server = folder(kind, value);
    if (!server)
        co_return std::unexpected(std::move(server.error()));
    auto connected =
        co_await accounts::login::connect(core, std::move(account), sync::reading_limits(*core).network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    auto state = co_await sync::mailbox::examine(connected->session, server->name);
    if (!state)
        co_return std::unexpected(std::move(state.error()));
    if (state->uid_validity != server->uid_validity) {
        (void)co_await imap::logout("logout_failed", connected->session);
        co_return fail(message_moved);
    }
    co_return std::move(connected->session);
}

asio::awaitable<Outcome<std::vector<FetchedFile>>>
fetch_parts(std::shared_ptr<host::Core> core, domain::AccountRecord account, Located located,
            std::vector<domain::MailAttachment> attachments) {
    const auto limits = sync::reading_limits(*core);
    std::vector<FetchedFile> files;
    if (attachments.empty())
        co_return files;
    auto named = [](const domain::MailAttachment& a, std::string bytes) {
        return FetchedFile{host::local_files::safe_name(a.name, fallback_name(a.mime)), a.mime,
                           std::move(bytes)};
    };

    if (account.uses_gmail_api()) {
        auto client = co_await gmail::Client::for_account(core, account, sync::rest_options(*core));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        for (const auto& a : attachments) {
            auto bytes = co_await client->attachment_content(located.record.id, a.section);
            if (!bytes)
                co_return std::unexpected(std::move(bytes.error()));
            if (bytes->size() > limits.attachment_bytes)
                co_return fail("attachment_too_large");
            files.push_back(named(a, std::move(*bytes)));
        }
        co_return files;
    }

    // A section that is not part numbers would change what the FETCH asks for: refused before any
    // connection.
    for (const auto& a : attachments)
        if (!message::attachments::section_path(a.section))
            co_return fail("attachment_missing");
    auto session = co_await open_folder(core, account, located.kind, located.value);
    if (!session)
        co_return std::unexpected(std::move(session.error()));
    Outcome<std::vector<FetchedFile>> result = std::move(files);
    for (const auto& a : attachments) {
        auto raw = co_await sync::mailbox::fetch_part(*session, located.uid, a.section);
        if (!raw && raw.error() == message_moved) {
            auto copy = co_await surviving_copy(*session, located);
            if (copy) {
                located.uid = *copy;
                raw = co_await sync::mailbox::fetch_part(*session, located.uid, a.section);
            } else {
                raw = std::unexpected(std::move(copy.error()));
            }
        }
        if (!raw) {
            result = std::unexpected(std::move(raw.error()));
            break;
        }
        auto decoded = message::attachments::decode(a.encoding, *raw);
        if (!decoded) {
            result = fail("download_failed");
            break;
        }
        if (decoded->size() > limits.attachment_bytes) {
            result = fail("attachment_too_large");
            break;
        }
        result->push_back(named(a, std::move(*decoded)));
    }
    (void)co_await imap::logout("logout_failed", *session);
    co_return result;
}

namespace {

// The part of an IMAP message written into a new file in `folder`, decoded a slice at a time as
// it arrives: memory stays at a slice and its decoded bytes whatever the attachment's size. The
// file takes `name` only once every byte is in it; a failure on the way leaves nothing behind.
// Failures are the command's own texts.
asio::awaitable<Outcome<std::filesystem::path>> stream_part(std::shared_ptr<host::Core> core,
                                                            domain::AccountRecord account, Located located,
                                                            domain::MailAttachment attachment,
                                                            std::filesystem::path folder, std::string name,
                                                            host::local_files::Access access) {
    const auto limits = sync::reading_limits(*core);
    if (!message::attachments::section_path(attachment.section))
        co_return fail("attachment_missing");
    auto session = co_await open_folder(core, std::move(account), located.kind, located.value);
    if (!session)
        co_return fail(accounts::ui_error(session.error()));
    auto file = host::local_files::NewFile::create(folder, access);
    if (!file) {
        (void)co_await imap::logout("logout_failed", *session);
        co_return fail("file_failed");
    }
    message::attachments::BodyDecoder decoder(attachment.encoding);
    std::string decoded;
    std::uint64_t total = 0;
    bool file_failed = false;
    // Each decoded slice goes to the file before the next is asked for.
    auto write = [&]() -> std::optional<std::string> {
        total += decoded.size();
        if (total > limits.attachment_bytes)
            return std::string("attachment_too_large");
        if (!file->write(decoded)) {
            file_failed = true;
            return std::string("file_failed");
        }
        decoded.clear();
        return std::nullopt;
    };
    bool fed = false;
    auto sink = [&](std::string_view slice) -> std::optional<std::string> {
        fed = true;
        if (!decoder.feed(slice, decoded))
            return std::string("download_failed");
        return write();
    };
    auto fetched =
        co_await sync::mailbox::fetch_part_slices(*session, located.uid, attachment.section, kDownloadSlice, sink);
    // Nothing written yet: another copy of the message may still be in the folder.
    if (!fetched && fetched.error() == message_moved && !fed) {
        auto copy = co_await surviving_copy(*session, located);
        if (copy)
            fetched = co_await sync::mailbox::fetch_part_slices(*session, *copy, attachment.section,
                                                                kDownloadSlice, sink);
        else
            fetched = std::unexpected(std::move(copy.error()));
    }
    (void)co_await imap::logout("logout_failed", *session);
    if (file_failed)
        co_return fail("file_failed");
    if (!fetched)
        co_return fail(accounts::ui_error(fetched.error()));
    if (!decoder.finish(decoded))
        co_return fail(accounts::ui_error("download_failed"));
    if (auto stop = write()) {
        if (file_failed)
            co_return fail("file_failed");
        co_return fail(accounts::ui_error(*stop));
    }
    auto kept = file->keep(name);
    if (!kept)
        co_return fail("file_failed");
    co_return std::move(*kept);
}

} // namespace

asio::awaitable<Outcome<std::string>> gmail_attachment(std::shared_ptr<host::Core> core,
                                                       std::string account_id, std::string message_id,
                                                       std::string section, std::string action) {
    if (action != "preview" && action != "open" && action != "save")
        co_return fail("attachment_missing");
    auto account = accounts::account(core->storage, account_id);
    if (!account)
        co_return fail(accounts::ui_error(account.error()));
    auto located = locate(core->storage, account_id, message_id);
    if (!located)
        co_return fail(located.error());
    const auto& list = located->record.attachments;
    auto found = std::ranges::find(list, section, &domain::MailAttachment::section);
    if (found == list.end())
        co_return fail("attachment_missing");
    const domain::MailAttachment attachment = *found;
    const auto limits = sync::reading_limits(*core);
    if (attachment.size > limits.attachment_bytes)
        co_return fail("attachment_too_large");
    const std::string name = host::local_files::safe_name(attachment.name, fallback_name(attachment.mime));
    const bool scratch = action != "save";
    // The name as it shows counts too: a copy opened or previewed here is one the user took for
    // what its name shows. Saved, it keeps the name it has.
    if (scratch && host::local_files::reads_as_risky(name))
        co_return fail("attachment_blocked");

    if (!account->uses_gmail_api()) {
        std::filesystem::path folder = app_dir(*core, scratch);
        if (scratch) {
            folder /= "attachments";
            host::local_files::prune(folder, limits.scratch_age);
            // A folder of its own per copy: two downloads never collide and the file keeps its name.
            folder /= accounts::random_uuid();
        }
        auto written =
            co_await stream_part(core, std::move(*account), std::move(*located), attachment, folder, name,
                              scratch ? host::local_files::Access::owner_only : host::local_files::Access::shared);
        if (!written)
            co_return std::unexpected(std::move(written.error()));
        co_return delivered(*core, *written, action);
    }

    std::vector<domain::MailAttachment> wanted = {attachment};
    auto fetched = co_await fetch_parts(core, std::move(*account), std::move(*located), std::move(wanted));
    if (!fetched)
        co_return fail(accounts::ui_error(fetched.error()));
    std::string bytes = std::move(fetched->front().bytes);

    if (!scratch) {
        auto saved = save(*core, name, bytes);
        if (!saved)
            co_return fail(saved.error());
        co_return std::move(*saved);
    }
    const auto area = app_dir(*core, true) / "attachments";
    host::local_files::prune(area, limits.scratch_age);
    // A folder of its own per copy: two downloads never collide and the file keeps its name.
    auto written = host::local_files::write_new(area / accounts::random_uuid(), name, bytes,
                                                host::local_files::Access::owner_only);
    if (!written)
        co_return fail("file_failed");
    co_return delivered(*core, *written, action);
}

asio::awaitable<Outcome<std::string>> gmail_original(std::shared_ptr<host::Core> core, std::string account_id,
                                                     std::string message_id) {
    auto account = accounts::account(core->storage, account_id);
    if (!account)
        co_return fail(accounts::ui_error(account.error()));
    auto located = locate(core->storage, account_id, message_id);
    if (!located)
        co_return fail(located.error());
    const auto limits = sync::reading_limits(*core);

    Outcome<std::string> bytes;
    if (account->uses_gmail_api()) {
        auto client = co_await gmail::Client::for_account(core, *account, sync::rest_options(*core));
        if (!client)
            co_return fail(accounts::ui_error(client.error()));
        bytes = co_await client->raw_message(located->record.id);
    } else {
        auto session = co_await open_folder(core, *account, located->kind, located->value);
        if (!session)
            co_return fail(accounts::ui_error(session.error()));
        bytes = co_await sync::mailbox::fetch_message(*session, located->uid);
        if (!bytes && bytes.error() == message_moved) {
            auto copy = co_await surviving_copy(*session, *located);
            if (copy)
                bytes = co_await sync::mailbox::fetch_message(*session, *copy);
            else
                bytes = std::unexpected(std::move(copy.error()));
        }
        (void)co_await imap::logout("logout_failed", *session);
    }
    if (!bytes)
        co_return fail(accounts::ui_error(bytes.error()));
    if (bytes->size() > limits.message_bytes)
        co_return fail("attachment_too_large");

    const std::string subject(text::trim(located->record.subject));
    const std::string name = subject.empty() ? std::string("mensagem.eml")
                                             : host::local_files::safe_name(subject + ".eml", "mensagem.eml");
    co_return save(*core, name, *bytes);
}

} // namespace corvella::outbox::download
