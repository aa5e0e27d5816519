/*
 * Gives each test its own migrated database file and fills it by running literal SQL on the
 * store's own connection. The migration runs once into a template file, and the fixture's
 * constructor copies that file into a new temporary folder before opening it. Everything the
 * helpers write or read goes through sql and scalar. Adding a message or a send first makes sure
 * its conversation exists, but the account row is left to the test. The process time zone is also
 * set here, before the first test runs.
 */
#include "support.h"

#include "support/store_fixture.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

namespace {

// Every test reads times in UTC, whatever the machine's zone.
class UtcEnvironment : public ::testing::Environment {
public:
    // The last argument of setenv overwrites a TZ that is already set, and tzset makes the C
    // library read the new value.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};
// The initializer of this namespace-scope constant is what registers the environment, early enough
// for RUN_ALL_TESTS to find it. GoogleTest takes ownership of the object, so nothing here deletes
// it.
const auto* const utc_environment = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

} // namespace

std::chrono::system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    // sys_days counts days from 1970-01-01 with no time zone involved, and the time parts are
    // added as plain durations. So utc(1970, 1, 2, 1, 0, 0) is 25 hours after the epoch, and an
    // hour of 24 gives midnight of the next day.
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// A database file migrated to the current version once per run; each test starts from a copy, so the
// migration ladder does not run (and sync to disk) for every test.
static const fs::path& migrated_template() {
    // The file path is built from dir, so dir must stay declared first. The destructor runs at
    // program exit, and the error_code overload keeps a failed removal from throwing there.
    struct Template {
        fs::path dir = make_temp_dir("corvella-features");
        fs::path file = dir / "template.sqlite3";
        ~Template() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static const Template made;
    // Initialized after the folder exists and just once, however many tests ask. The bool only
    // gives the static something to hold; the work is the side effect of the lambda.
    static const bool migrated = [] {
        // Dropping the store closes the connection, so the copies are complete files.
        open_store(made.file);
        return true;
    }();
    (void)migrated;
    return made.file;
}

FeatureStore::FeatureStore() {
    dir_ = make_temp_dir("corvella-features");
    // The copy has to come before the open, so that the store finds a file already at the current
    // version. This overload throws on failure, which ends the fixture's construction.
    fs::copy_file(migrated_template(), dir_ / "corvella.sqlite3");
    storage_.emplace(open_store(dir_ / "corvella.sqlite3"));
}

FeatureStore::~FeatureStore() {
    // The store must close before its folder is deleted. Left to the members' own destruction, it
    // would close only after this body had removed the files.
    storage_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// A failed ASSERT returns from this helper only. The calling test goes on, already marked as
// failed.
void FeatureStore::sql(const std::string& statements) {
    auto done = storage_->with_connection([&](Connection& db) { return db.exec(statements.c_str()); });
    ASSERT_TRUE(done.has_value()) << done.error().message() << "\n" << statements;
}

std::string FeatureStore::scalar(const std::string& query) {
    auto value = storage_->with_connection([&](Connection& db) { return db.query_row(query, scalar_text); });
    EXPECT_TRUE(value.has_value()) << query;
    if (!value || !*value)
        return "<none>";
    return **value;
}

std::int64_t FeatureStore::count(const std::string& query) {
    return std::stoll(scalar(query));
}

// The id is also stored as the external identity, so accounts with different ids differ in both
// columns.
void FeatureStore::add_account(const std::string& id, const std::string& address,
                               const std::string& provider) {
    sql("INSERT INTO accounts(id, service, provider, external_identity, name, address, color, "
        "connection_state)"
        " VALUES (" +
        sql_literal(id) + ", 'email', " + sql_literal(provider) + ", " + sql_literal(id) + ", 'Conta', " +
        sql_literal(address) + ", 'blue', 'connected')");
}

void FeatureStore::add_conversation(const std::string& account, const std::string& key,
                                    std::optional<std::string> external_id) {
    // Skips the seven characters of "thread:", so "thread:t1" gets the external id "t1", while a
    // key such as "chat:1" keeps none. A value passed by the caller wins.
    if (!external_id && key.starts_with("thread:"))
        external_id = key.substr(7);
    // A conversation that is already there keeps its first external id, because a repeated insert
    // is ignored.
    sql("INSERT OR IGNORE INTO conversations(account_id, id, external_id, kind, title, participants_json)"
        " VALUES (" +
        sql_literal(account) + ", " + sql_literal(key) + ", " + sql_literal(external_id) +
        ", 'email', 'Conversa', '[]')");
}

void FeatureStore::add_message(const MessageRow& m) {
    // Comes first so that the message has a conversation to belong to; a conversation added
    // earlier by the test is left as it was.
    add_conversation(m.account, m.conversation);
    sql("INSERT INTO messages(account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,"
        " attachments_json, scope, subject, sender_name, sender_address, rfc_message_id, sender_auth, "
        "list_id,"
        " list_name, list_unsubscribe, list_one_click) VALUES (" +
        sql_literal(m.account) + ", " + sql_literal(m.conversation) + ", " + sql_literal(m.id) + ", " +
        (m.author_self ? "1" : "0") + ", " + sql_literal(m.sent_at) + ", 'corpo', " + sql_literal(m.to_json) +
        ", " + sql_literal(m.cc_json) + ", '[]', " + sql_literal(m.scope) + ", " + sql_literal(m.subject) +
        ", " + sql_literal(m.sender_name) + ", " + sql_literal(m.sender_address) + ", " +
        sql_literal(m.rfc_message_id) + ", " + sql_literal(m.sender_auth) + ", " + sql_literal(m.list_id) +
        ", " + sql_literal(m.list_name) + ", " + sql_literal(m.list_unsubscribe) + ", " +
        (m.list_one_click ? "1" : "0") + ")");
}

// The row goes straight into the table in whatever state the test names, so no send has to run to
// reach that state.
void FeatureStore::add_send(const SendRow& s) {
    add_conversation(s.account, s.conversation);
    sql("INSERT INTO send_operations(id, account_id, conversation_id, body, reply_mode, to_json, cc_json, "
        "bcc_json,"
        " subject, state, created_at, updated_at, message_id, remote_reference) VALUES (" +
        sql_literal(s.id) + ", " + sql_literal(s.account) + ", " + sql_literal(s.conversation) +
        ", 'corpo', 'reply', " + sql_literal(s.to_json) + ", " + sql_literal(s.cc_json) + ", " +
        sql_literal(s.bcc_json) + ", " + sql_literal(s.subject) + ", " + sql_literal(s.state) + ", " +
        sql_literal(s.created_at) + ", " + sql_literal(s.updated_at) + ", " + sql_literal(s.message_id) +
        ", " + sql_literal(s.remote_reference) + ")");
}

} // namespace corvella::storage::testing
