/*
 * Gives a storage test its own database file in a temporary directory, plus helpers that seed and
 * read it with SQL text. The constructor copies a template migrated once per run, opens the copy
 * and moves the connection into a Storage. The row helpers build INSERT statements with `quoted`
 * and run them through `sql`, which fails the test when the database refuses one. Messages and
 * sends create their conversation first, but the account has to be added by the test.
 */
#include "support.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

namespace {

// Every test reads times in UTC, whatever the machine's zone.
class UtcEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};
// Runs during static initialisation, ahead of the tests. Googletest takes ownership of the
// environment, so nothing here deletes it.
const auto* const utc_environment = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// Turns a value into an SQL literal: absent gives the keyword NULL, an empty string gives '', and
// a quote inside is doubled, so O'Neil becomes 'O''Neil'. The text must hold no NUL byte, because
// `sql` passes the statement on as a C string.
std::string quoted(const std::optional<std::string>& value) {
    if (!value)
        return "NULL";
    std::string out = "'";
    for (char c : *value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string quoted(const std::string& value) {
    // The explicit optional selects the other overload; passing `value` as it is would call this
    // one again without end.
    return quoted(std::optional<std::string>(value));
}

} // namespace

std::chrono::system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

static fs::path fresh_dir() {
    // mkdtemp overwrites the six X characters in place and creates the directory, so the pattern
    // must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "corvella-features-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A database file migrated to the current version once per run; each test starts from a copy, so the
// migration ladder does not run (and sync to disk) for every test.
static const fs::path& migrated_template() {
    struct Template {
        fs::path dir = fresh_dir();
        fs::path file = dir / "template.sqlite3";
        ~Template() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    // Must be built before `migrated`, whose lambda opens made.file. If that lambda throws, the
    // next call runs it again on the same file, since a static counts as initialised once its
    // initialiser has returned.
    static const Template made;
    static const bool migrated = [] {
        auto connection = open_connection(made.file.string(), kReadWriteFlags);
        if (!connection)
            throw std::runtime_error(connection.error().message());
        // Dropping the store closes the connection, so the copies are complete files.
        auto storage = Storage::from_connection(std::move(*connection));
        if (!storage)
            throw std::runtime_error(storage.error().message());
        return true;
    }();
    (void)migrated;
    return made.file;
}

// Reports failure by throwing, because googletest's fatal assertions cannot be used in a
// constructor.
FeatureStore::FeatureStore() {
    dir_ = fresh_dir();
    fs::copy_file(migrated_template(), dir_ / "corvella.sqlite3");
    auto connection = open_connection((dir_ / "corvella.sqlite3").string(), kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    auto storage = Storage::from_connection(std::move(*connection));
    if (!storage)
        throw std::runtime_error(storage.error().message());
    storage_.emplace(std::move(*storage));
}

FeatureStore::~FeatureStore() {
    // The connection has to close before its file is removed, so the Storage goes first instead of
    // waiting for member destruction after this body.
    storage_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// A failed ASSERT returns from this helper, not from the test that called it, so later statements
// still run.
void FeatureStore::sql(const std::string& statements) {
    auto done = storage_->with_connection([&](Connection& db) { return db.exec(statements.c_str()); });
    ASSERT_TRUE(done.has_value()) << done.error().message() << "\n" << statements;
}

// Reads the first column: SQL NULL becomes the word NULL, text stays as it is, and what does not
// read as text is tried as a 64-bit integer. A failed query marks the test as failed and gives the
// placeholder at the end; an empty result gives it without a failure.
std::string FeatureStore::scalar(const std::string& query) {
    auto value = storage_->with_connection([&](Connection& db) {
        return db.query_row(query, [](const Row& row) -> StorageResult<std::string> {
            if (row.is_null(0))
                return std::string("NULL");
            auto text = row.text(0);
            if (text)
                return text;
            auto number = row.integer<std::int64_t>(0);
            if (!number)
                return std::unexpected(number.error());
            return std::to_string(*number);
        });
    });
    EXPECT_TRUE(value.has_value()) << query;
    if (!value || !*value)
        return "<none>";
    return **value;
}

std::int64_t FeatureStore::count(const std::string& query) {
    // The query must yield a number: stoll throws on the word NULL, which is what a SUM over no
    // rows gives.
    return std::stoll(scalar(query));
}

void FeatureStore::add_account(const std::string& id, const std::string& address,
                               const std::string& provider) {
    sql("INSERT INTO accounts(id, service, provider, external_identity, name, address, color, "
        "connection_state)"
        " VALUES (" +
        quoted(id) + ", 'email', " + quoted(provider) + ", " + quoted(id) + ", 'Conta', " + quoted(address) +
        ", 'blue', 'connected')");
}

void FeatureStore::add_conversation(const std::string& account, const std::string& key,
                                    std::optional<std::string> external_id) {
    // A key such as thread:18c gets the external id 18c unless the caller passes one; other keys
    // then store NULL.
    if (!external_id && key.starts_with("thread:"))
        external_id = key.substr(7);
    // OR IGNORE lets several messages share a conversation: a row that already exists stays as it
    // was, its external id included.
    sql("INSERT OR IGNORE INTO conversations(account_id, id, external_id, kind, title, participants_json)"
        " VALUES (" +
        quoted(account) + ", " + quoted(key) + ", " + quoted(external_id) + ", 'email', 'Conversa', '[]')");
}

void FeatureStore::add_message(const MessageRow& m) {
    add_conversation(m.account, m.conversation);
    sql("INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, subject, sender_name, sender_address, rfc_message_id, sender_auth, "
        "list_id,"
        " list_name, list_unsubscribe, list_one_click) VALUES (" +
        quoted(m.account) + ", " + quoted(m.conversation) + ", " + quoted(m.id) + ", " +
        (m.author_self ? "1" : "0") + ", " + quoted(m.sent_at) + ", 'corpo', " + quoted(m.to_json) + ", " +
        quoted(m.cc_json) + ", '[]', " + quoted(m.scope) + ", " + quoted(m.subject) + ", " +
        quoted(m.sender_name) + ", " + quoted(m.sender_address) + ", " + quoted(m.rfc_message_id) + ", " +
        quoted(m.sender_auth) + ", " + quoted(m.list_id) + ", " + quoted(m.list_name) + ", " +
        quoted(m.list_unsubscribe) + ", " + (m.list_one_click ? "1" : "0") + ")");
}

void FeatureStore::add_send(const SendRow& s) {
    add_conversation(s.account, s.conversation);
    sql("INSERT INTO send_operations(id, account_id, conversation_id, body, reply_mode, to_json, cc_json, "
        "bcc_json,"
        " subject, state, created_at, updated_at, message_id, remote_reference) VALUES (" +
        quoted(s.id) + ", " + quoted(s.account) + ", " + quoted(s.conversation) + ", 'corpo', 'reply', " +
        quoted(s.to_json) + ", " + quoted(s.cc_json) + ", " + quoted(s.bcc_json) + ", " + quoted(s.subject) +
        ", " + quoted(s.state) + ", " + quoted(s.created_at) + ", " + quoted(s.updated_at) + ", " +
        quoted(s.message_id) + ", " + quoted(s.remote_reference) + ")");
}

} // namespace corvella::storage::testing
