#include "sync/mailbox.h"

#include "base/clock.h"
#include "base/text/unicode.h"
#include "imap/connect.h"
#include "imap/folders.h"
#include "ingest/record.h"
#include "message/attachments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <set>

namespace corvella::sync::mailbox {
namespace {

namespace response = imap::response;
using imap::Command;
using imap::session::Result;

asio::awaitable<Result<std::vector<std::uint32_t>>> sequence_uids(imap::Session& session,
                                                                  std::vector<std::uint32_t> numbers) {
    std::vector<std::uint32_t> uids;
    auto gather = [&uids](response::Response& r) {
        if (auto* f = std::get_if<response::Fetch>(&r); f && f->uid)
            uids.push_back(*f->uid);
        return true;
    };
    std::vector<std::string> items = {"UID"};
    Command command("FETCH");
    command.set(numbers).fetch_items(items);
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return uids;
}

asio::awaitable<Result<std::vector<response::ListEntry>>> list_all(imap::Session& session) {
    std::vector<response::ListEntry> folders;
    auto gather = [&folders](response::Response& r) {
        if (auto* l = std::get_if<response::ListEntry>(&r))
            folders.push_back(std::move(*l));
        return true;
    };
    Command command("LIST");
    // "*" is a list wildcard, not an ATOM-CHAR (RFC 3501 section 9): it goes as a quoted string,
    // which list-mailbox allows.
    command.string("").string("*");
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return folders;
}

asio::awaitable<Result<std::vector<response::Fetch>>>
fetch(imap::Session& session, std::vector<std::uint32_t> uids, std::vector<std::string> items) {
    std::vector<response::Fetch> answers;
    auto gather = [&answers](response::Response& r) {
        if (auto* f = std::get_if<response::Fetch>(&r))
            answers.push_back(std::move(*f));
        return true;
    };
    Command command("UID FETCH");
    command.set(uids).fetch_items(items);
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return answers;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

bool is_header_section(std::string_view section) {
    return section == "HEADER" || section.starts_with("HEADER.FIELDS");
}

template <typename T> std::optional<T> digits(std::string_view text) {
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::optional<std::string> utc_date(std::string_view text) {
    // date-time = DQUOTE date-day-fixed "-" date-month "-" date-year SP time SP zone DQUOTE
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 2 ||
        text.size() < dash + 1 + 3 + 1 + 4 + 1 + 8 + 1 + 5)
        return std::nullopt;
    const auto day = digits<unsigned>(text.substr(0, dash));
    static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto month_text = text.substr(dash + 1, 3);
    unsigned month = 0;
    for (unsigned i = 0; i < months.size(); ++i)
        if (ascii_iequals(month_text, months[i]))
            month = i + 1;
    auto rest = text.substr(dash + 4);
    if (rest.size() != 1 + 4 + 1 + 8 + 1 + 5 || rest[0] != '-' || rest[5] != ' ' || rest[8] != ':' ||
        rest[11] != ':' || rest[14] != ' ' || (rest[15] != '+' && rest[15] != '-'))
        return std::nullopt;
    const auto year = digits<int>(rest.substr(1, 4));
    const auto hour = digits<int>(rest.substr(6, 2));
    const auto minute = digits<int>(rest.substr(9, 2));
    const auto second = digits<int>(rest.substr(12, 2));
    const auto zone_hours = digits<int>(rest.substr(16, 2));
    const auto zone_minutes = digits<int>(rest.substr(18, 2));
    if (!day || !month || !year || !hour || !minute || !second || !zone_hours || !zone_minutes || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 60 || *zone_minutes > 59)
        return std::nullopt;
    const int offset = (rest[15] == '-' ? -1 : 1) * (*zone_hours * 3600 + *zone_minutes * 60);
    const std::int64_t local =
        days_from_civil(*year, month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    const std::int64_t utc = local - offset;
    if (utc < 0)
        return std::nullopt;
    return clock::iso_text(static_cast<std::uint64_t>(utc));
}

asio::awaitable<Outcome<MailboxState>> examine(imap::Session& session, std::string folder) {
    auto opened = co_await imap::examine("EXAMINE falhou", session, std::move(folder));
    if (!opened)
        co_return std::unexpected(std::move(opened.error()));
    if (!opened->uid_validity)
        co_return std::unexpected(std::string("pasta sem UIDVALIDITY"));
    co_return MailboxState{*opened->uid_validity, opened->uid_next, opened->exists};
}

asio::awaitable<Outcome<std::vector<std::uint32_t>>> search(imap::Session& session,
                                                            imap::SearchKeys criteria) {
    auto found = co_await imap::uid_search("busca IMAP falhou", session, std::move(criteria));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    co_return std::vector<std::uint32_t>(found->begin(), found->end());
}

asio::awaitable<Outcome<std::vector<std::uint32_t>>> new_uids(imap::Session& session, std::uint32_t cursor) {
    const std::uint32_t first = cursor == std::numeric_limits<std::uint32_t>::max() ? cursor : cursor + 1;
    imap::SearchKeys criteria;
    criteria.atom("UID").set_from(first);
    auto found = co_await imap::uid_search("busca de novas mensagens falhou", session, std::move(criteria));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    std::vector<std::uint32_t> uids;
    for (auto uid : *found)
        if (uid > cursor)
            uids.push_back(uid);
    co_return uids;
}

asio::awaitable<Result<Marks>> fetch_marks(imap::Session& session, std::uint32_t first) {
    Marks marks;
    marks.first = first;
    auto gather = [&marks](response::Response& r) {
        auto* f = std::get_if<response::Fetch>(&r);
        if (f == nullptr || !f->uid)
            return true;
        marks.uids.insert(*f->uid);
        const auto has = [f](std::string_view flag) {
            return f->flags && std::ranges::any_of(*f->flags, [flag](const std::string& held) {
                       return text::ascii_lower(held) == text::ascii_lower(flag);
                   });
        };
        if (!has("\\Seen"))
            marks.unseen.insert(*f->uid);
        if (has("\\Flagged"))
            marks.flagged.insert(*f->uid);
        return true;
    };
    std::vector<std::string> items = {"UID", "FLAGS"};
    Command command("UID FETCH");
    command.set_from(first).fetch_items(items);
    auto done = co_await session.run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return marks;
}

asio::awaitable<Outcome<Marks>> marks_from(imap::Session& session, std::uint32_t first) {
    co_return co_await imap::network(session, "leitura de marcas falhou",
                                     fetch_marks(session, std::max<std::uint32_t>(first, 1)));
}

asio::awaitable<Outcome<NewMail>> new_mail(imap::Session& session, std::uint32_t cursor, std::uint32_t exists,
                                           std::optional<std::uint32_t> uid_next, std::uint32_t from) {
    const std::uint32_t first = cursor == std::numeric_limits<std::uint32_t>::max() ? cursor : cursor + 1;
    imap::SearchKeys criteria;
    criteria.atom("UID").set_from(first);
    auto found = co_await imap::uid_search("busca de novas mensagens falhou", session, std::move(criteria));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    NewMail mail;
    for (auto uid : *found)
        if (uid > cursor)
            mail.uids.push_back(uid);
    const bool nothing_answered = found->empty() && exists > 0;
    const bool newer_announced = mail.uids.empty() && uid_next && *uid_next > first;
    if (!nothing_answered && !newer_announced)
        co_return mail;
    auto marks = co_await marks_from(session, std::min(from, first));
    if (!marks)
        co_return std::unexpected(std::move(marks.error()));
    mail.uids.clear();
    for (auto uid : marks->uids)
        if (uid > cursor)
            mail.uids.push_back(uid);
    mail.marks = std::move(*marks);
    co_return mail;
}

asio::awaitable<Outcome<std::vector<std::uint32_t>>> latest_uids(imap::Session& session, std::uint32_t exists,
                                                                 std::uint32_t wanted) {
    if (exists == 0 || wanted == 0)
        co_return std::vector<std::uint32_t>{};
    const std::uint32_t first = exists - std::min(exists - 1, wanted - 1);
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = first; n <= exists && n != 0; ++n) {
        numbers.push_back(n);
        if (n == exists)
            break;
    }
    auto found = co_await imap::network(session, "leitura de UIDs falhou", sequence_uids(session, numbers));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    std::ranges::sort(*found);
    co_return std::move(*found);
}

std::optional<std::string> folder_with(const std::vector<response::ListEntry>& folders,
                                       std::string_view attribute) {
    for (const auto& folder : folders)
        if (std::ranges::find(folder.attributes, attribute) != folder.attributes.end())
            return folder.name;
    return std::nullopt;
}

std::optional<std::string> sent_folder(const std::vector<response::ListEntry>& folders) {
    if (auto found = folder_with(folders, "\\Sent"))
        return found;
    static constexpr std::array<std::string_view, 7> names = {
        "sent", "sent messages", "sent items", "sent mail", "inbox.sent", "enviados", "itens enviados"};
    for (auto name : names)
        for (const auto& folder : folders)
            if (ascii_iequals(folder.name, name))
                return folder.name;
    return std::nullopt;
}

asio::awaitable<Outcome<std::optional<std::string>>> list(imap::Session& session) {
    auto folders = co_await imap::network(session, "LIST falhou", list_all(session));
    if (!folders)
        co_return std::unexpected(std::move(folders.error()));
    co_return sent_folder(*folders);
}

asio::awaitable<Outcome<std::optional<std::string>>> context_folder(imap::Session& session) {
    auto folders = co_await imap::network(session, "LIST falhou", list_all(session));
    if (!folders)
        co_return std::unexpected(std::move(folders.error()));
    if (auto all = folder_with(*folders, "\\All"))
        co_return all;
    co_return folder_with(*folders, "\\Sent");
}

asio::awaitable<Outcome<std::vector<SectionPair>>>
fetch_section(imap::Session& session, std::vector<std::uint32_t> uids, std::string section) {
    if (uids.empty())
        co_return std::vector<SectionPair>{};
    if (uids.size() > 100)
        co_return std::unexpected(std::string(batch_text));
    const std::set<std::uint32_t> asked(uids.begin(), uids.end());
    std::vector<std::string> items = {"UID", "BODY.PEEK[" + section + "]"};
    auto answers = co_await imap::network(session, "leitura de cabeçalhos falhou",
                                          fetch(session, std::move(uids), std::move(items)));
    if (!answers)
        co_return std::unexpected(std::move(answers.error()));
    std::vector<SectionPair> pairs;
    for (auto& answer : *answers) {
        if (!answer.uid || !asked.contains(*answer.uid))
            continue;
        for (auto& s : answer.sections)
            if (is_header_section(s.section) && s.data) {
                pairs.emplace_back(*answer.uid, std::move(*s.data));
                break;
            }
    }
    co_return pairs;
}

std::optional<domain::MailRecord> read_fetch(const response::Fetch& fetch, std::uint32_t uid_validity,
                                             std::string_view address, const ThreadTable& threads) {
    if (!fetch.uid)
        return std::nullopt;
    const response::BodySection* body = nullptr;
    for (const auto& s : fetch.sections)
        if (s.section.empty() && s.origin == 0u && s.data)
            body = &s;
    if (!body)
        return std::nullopt;
    ingest::FetchedMessage message;
    message.gmail_message_id = fetch.gmail_message_id;
    for (const auto& [uid, thread] : threads)
        if (uid == *fetch.uid)
            message.gmail_thread_id = thread;
    if (fetch.internal_date)
        message.received_at = utc_date(*fetch.internal_date);
    message.size = fetch.size;
    message.uid = *fetch.uid;
    message.uid_validity = uid_validity;
    if (fetch.body_structure)
        message::attachments::collect(*fetch.body_structure, {}, message.attachments);
    message.raw = *body->data;
    auto record = ingest::record(message, address);
    if (record)
        record->witness = imap::folders::witness(fetch.size, fetch.internal_date, message.raw);
    if (record && fetch.flags)
        record->unseen = std::ranges::none_of(*fetch.flags, [](const std::string& flag) {
            // Flags are case-insensitive atoms.
            return flag.size() == 5 &&
                   std::ranges::equal(flag, std::string_view("\\seen"), [](char a, char b) {
                       return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                   });
        });
    return record;
}

asio::awaitable<Outcome<Fetched>> fetch_answers(imap::Session& session, std::vector<std::uint32_t> uids,
                                                bool gmail) {
    if (uids.empty())
        co_return Fetched{};
    if (uids.size() > 20)
        co_return std::unexpected(std::string(batch_text));
    std::vector<std::string> items = {"UID", "FLAGS", "INTERNALDATE", "RFC822.SIZE"};
    if (gmail)
        items.emplace_back("X-GM-MSGID");
    items.emplace_back("BODYSTRUCTURE");
    items.push_back("BODY.PEEK[]<0." + std::to_string(partial_length) + ">");
    auto answers = co_await imap::network(session, "leitura IMAP falhou",
                                          fetch(session, std::move(uids), std::move(items)));
    if (!answers)
        co_return std::unexpected(std::move(answers.error()));
    Fetched fetched;
    fetched.answers = std::move(*answers);
    if (gmail) {
        std::vector<std::uint32_t> answered;
        for (const auto& a : fetched.answers)
            if (a.uid)
                answered.push_back(*a.uid);
        if (answered.size() > 20)
            co_return std::unexpected(std::string(batch_text));
        if (!answered.empty()) {
            auto records = co_await imap::thread_ids(session, std::move(answered));
            if (!records)
                co_return std::unexpected(std::move(records.error()));
            // In answer order: `read_fetch` lets a later record for the same UID win.
            for (const auto& r : *records)
                if (r.thread_id)
                    fetched.threads.emplace_back(r.uid, *r.thread_id);
        }
    }
    co_return fetched;
}

std::vector<domain::MailRecord> records_of(const Fetched& fetched, std::uint32_t uid_validity,
                                           std::string_view address) {
    std::vector<domain::MailRecord> records;
    for (const auto& answer : fetched.answers)
        if (auto record = read_fetch(answer, uid_validity, address, fetched.threads))
            records.push_back(std::move(*record));
    std::ranges::stable_sort(records, {}, &domain::MailRecord::remote_uid);
    return records;
}

asio::awaitable<Outcome<std::vector<domain::MailRecord>>> fetch_headers(imap::Session& session,
                                                                        std::vector<std::uint32_t> uids,
                                                                        std::uint32_t uid_validity,
                                                                        std::string address, bool gmail) {
    auto fetched = co_await fetch_answers(session, std::move(uids), gmail);
    if (!fetched)
        co_return std::unexpected(std::move(fetched.error()));
    co_return records_of(*fetched, uid_validity, address);
}

} // namespace corvella::sync::mailbox
