/*
 * Builds throwaway databases for the storage tests and turns a schema into text that can be
 * compared. database_at_step opens, configures and migrates a connection; copy_of_database starts
 * from one at step 0 and fills it through SQLite's backup API. describe_schema walks
 * sqlite_schema, passes ordinary tables to describe_table and reduces the other objects to
 * normalised SQL. golden_schema takes the same path over a schema file, so both results can be
 * compared entry by entry.
 */
#include "support.h"

#include "storage/functions.h"
#include "storage/migrations.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace corvella::storage::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer, and
    // pattern holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "corvella-storage-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::chrono::system_clock::time_point pinned_time() {
    return std::chrono::sys_days{std::chrono::year{2025} / 1 / 15} + std::chrono::hours{9} +
           std::chrono::minutes{30};
}

Clock pinned_clock(std::chrono::system_clock::time_point at) {
    return [at] {
        return at;
    };
}

ConnectionHandle database_at_step(const std::string& path, std::uint32_t step) {
    auto connection = open_connection(path, kReadWriteFlags);
    EXPECT_TRUE(connection.has_value());
    // Foreign key enforcement is a per-connection setting that SQLite ignores inside a
    // transaction, so it is switched on before the migrations run.
    exec(connection->get(), "PRAGMA foreign_keys = ON");
    EXPECT_TRUE(functions::register_concat_ws(connection->get()).has_value());
    auto migrated = migrations::run(Connection(connection->get()), step);
    EXPECT_TRUE(migrated.has_value()) << (migrated ? "" : migrated.error().message());
    return std::move(*connection);
}

ConnectionHandle copy_of_database(sqlite3* db) {
    // The backup replaces the contents of main. What this call contributes is connection state
    // that a backup does not carry: the foreign key setting and the registered function.
    auto connection = database_at_step(":memory:", 0);
    sqlite3_backup* backup = sqlite3_backup_init(connection.get(), "main", db, "main");
    EXPECT_NE(backup, nullptr) << sqlite3_errmsg(connection.get());
    if (backup != nullptr) {
        // A page count of -1 copies everything in one step, so success is SQLITE_DONE rather than
        // SQLITE_OK. EXPECT does not return on failure, so the backup is still finished and
        // released.
        EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
        EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK) << sqlite3_errmsg(connection.get());
    }
    return connection;
}

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(code, SQLITE_OK) << (message ? message : "") << "\n" << sql;
    // SQLite allocated the message, so SQLite frees it; null, as after a successful run, is
    // accepted.
    sqlite3_free(message);
}

std::string scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
        return "<error>";
    }
    // Stands when the first step reports SQLITE_DONE, meaning the query gave no row.
    std::string value = "<none>";
    int code = sqlite3_step(stmt);
    if (code == SQLITE_ROW) {
        auto* text = sqlite3_column_text(stmt, 0);
        // The text belongs to the statement, so it is copied before sqlite3_finalize.
        value = text ? reinterpret_cast<const char*>(text) : "NULL";
    } else if (code != SQLITE_DONE) {
        value = std::string("<error: ") + sqlite3_errmsg(db) + ">";
    }
    sqlite3_finalize(stmt);
    return value;
}

std::int64_t count(sqlite3* db, const std::string& sql) {
    return std::stoll(scalar(db, sql));
}

namespace {

// Blanks and letter case outside quoted text carry no meaning in SQL.
std::string normalise_sql(const std::string& sql) {
    std::string out;
    // Holds the open quote character, or 0 outside a literal. A doubled quote closes and reopens
    // at once, so 'it''s' stays whole. Double quotes are dropped: CHECK ("A" IN ('X y')) becomes
    // check(ain('X y')).
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'') {
            quote = c;
            out += c;
        } else if (c == '"' || std::isspace(static_cast<unsigned char>(c))) {
            continue;
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::vector<std::string> checks_of(const std::string& normalised) {
    std::vector<std::string> checks;
    std::size_t at = 0;
    while ((at = normalised.find("check(", at)) != std::string::npos) {
        // Points at the opening parenthesis, so depth becomes 1 on the first pass. In
        // check(ain(1,2)) it runs 1, 2, 1, 0 and yields (ain(1,2)).
        std::size_t start = at + 5;
        int depth = 0;
        std::size_t end = start;
        for (; end < normalised.size(); ++end) {
            if (normalised[end] == '(')
                ++depth;
            else if (normalised[end] == ')' && --depth == 0)
                break;
        }
        checks.push_back(normalised.substr(start, end - start + 1));
        at = end;
    }
    // Sorted so that the order in which clauses were declared does not show up as a difference.
    std::ranges::sort(checks);
    return checks;
}

std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
        return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            auto* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return result;
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

std::string describe_table(sqlite3* db, const std::string& name, const std::string& sql) {
    std::ostringstream out;
    for (const auto& column :
         rows(db, "SELECT name, upper(type), \"notnull\", dflt_value, pk FROM pragma_table_xinfo(" +
                      quoted(name) + ")")) {
        const char* type = nullptr;
        const char* collation = nullptr;
        int not_null = 0, primary = 0, autoincrement = 0;
        sqlite3_table_column_metadata(db, "main", name.c_str(), column[0].c_str(), &type, &collation,
                                      &not_null, &primary, &autoincrement);
        out << "column " << column[0] << " " << column[1] << " notnull=" << column[2]
            << " default=" << column[3] << " pk=" << column[4] << " collate=" << (collation ? collation : "?")
            << " autoinc=" << autoincrement << "\n";
    }
    // Ids follow declaration order, so they are left out and the lines sorted. A key over two
    // columns gives two lines.
    std::vector<std::string> keys;
    for (const auto& fk : rows(db, "SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete FROM "
                                   "pragma_foreign_key_list(" +
                                       quoted(name) + ") ORDER BY id, seq"))
        keys.push_back("foreign " + fk[2] + " " + fk[3] + "->" + fk[4] + " update=" + fk[5] +
                       " delete=" + fk[6]);
    std::ranges::sort(keys);
    std::vector<std::string> indexes;
    for (const auto& index :
         rows(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(" + quoted(name) + ")")) {
        // Origin "c" marks an index made by CREATE INDEX; a UNIQUE constraint shows as "(u)" and a
        // primary key as "(pk)".
        std::string line = "index ";
        // Automatic indexes are named by constraint position; only what they cover matters.
        line += index[2] == "c" ? index[0] : "(" + index[2] + ")";
        line += " unique=" + index[1] + " partial=" + index[3] + " on";
        // key = 1 drops the extra columns, such as the rowid, that an index stores without
        // searching by them. Column order is significant and is kept.
        for (const auto& key : rows(db, "SELECT name, coll, \"desc\" FROM pragma_index_xinfo(" +
                                            quoted(index[0]) + ") WHERE key = 1 ORDER BY seqno"))
            line += " " + key[0] + "/" + key[1] + (key[2] == "1" ? "/desc" : "");
        indexes.push_back(line);
    }
    std::ranges::sort(indexes);
    for (const auto& line : keys)
        out << line << "\n";
    for (const auto& line : indexes)
        out << line << "\n";
    for (const auto& check : checks_of(normalise_sql(sql)))
        out << "check " << check << "\n";
    return out.str();
}

} // namespace

SchemaDescription describe_schema(sqlite3* db) {
    SchemaDescription schema;
    for (const auto& object : rows(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name")) {
        const auto& [type, name, sql] = std::tie(object[0], object[1], object[2]);
        if (type == "index")
            continue; // described with their table
        // Blanks are gone after this, which is why the test below looks for "createvirtualtable"
        // as one word.
        std::string normalised = normalise_sql(sql);
        if (type == "table" && normalised.starts_with("createvirtualtable"))
            schema[name] = "virtual " + normalised;
        else if (type == "table")
            schema[name] = "table\n" + describe_table(db, name, sql);
        else
            schema[name] = type + " " + normalised;
    }
    return schema;
}

SchemaDescription golden_schema() {
    std::ifstream file(CORVELLA_GOLDEN_SCHEMA);
    std::stringstream text;
    text << file.rdbuf();
    // No migrations run on this connection, so the description reflects the file's statements
    // alone.
    auto connection = open_connection(":memory:", kReadWriteFlags);
    EXPECT_TRUE(connection.has_value());
    exec(connection->get(), text.str());
    return describe_schema(connection->get());
}

std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // An empty file returns an empty string, so it stays distinct from one that cannot be opened.
    if (!file)
        return "<missing>";
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace corvella::storage::testing
