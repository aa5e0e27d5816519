/*
 * Holds a store's mail search and its coverage counts to answers worked out another way. The first
 * tests turn a typed query into an FTS5 expression and compare the snippet built in C++ with
 * FTS5's own. The later ones write messages to a store, call search_mail and compare whole hits in
 * order. Small mailboxes have their answers written out; the larger generated ones are also asked
 * through a plain SQL statement that sorts the matches by date, reads at most 500 messages and
 * keeps the first hit of a thread. Coverage is checked against a count of the rows after a run of
 * writes, in which later steps build on the rows earlier ones left.
 */
#include "fixture.h"
#include "storage/search.h"
#include "storage/search_snippet.h"
#include "support/store_fixture.h"

#include <array>
#include <fmt/core.h>
#include <functional>
#include <random>
#include <set>

namespace corvella::storage::testing {
namespace {

// The expression is what the index is asked, so this pins how typed text is cut into words:
// punctuation, quotes and "@" separate and are dropped, letters and digits of any script are kept
// with their case and accents, and words past the eighth are left out. Text without a word gives
// an empty expression.
TEST(MatchExpression, WordsBecomeQuotedPrefixTerms) {
    struct Case {
        std::string query;
        std::string expression;
    };
    // The last query is written as two adjacent literals because a hex escape takes as many hex
    // digits as follow it: in "\xFFcd" the c and d would be read as part of the escape instead of
    // as letters.
    const Case cases[] = {
        {"", ""},
        {" ,.;!? -- @ '\" ", ""},
        {"Olá, mundo! 2024", R"("Olá"* "mundo"* "2024"*)"},
        {"e-mail", R"("e"* "mail"*)"},
        {"ana@example.com", R"("ana"* "example"* "com"*)"},
        {"d'água \"citação\"", R"("d"* "água"* "citação"*)"},
        {"um dois três quatro cinco seis sete oito nove dez",
         R"("um"* "dois"* "três"* "quatro"* "cinco"* "seis"* "sete"* "oito"*)"},
        {"日本語 ١٢٣", R"("日本語"* "١٢٣"*)"},
        {"ab\xFF"
         "cd",
         R"("ab"* "cd"*)"}, // a stray byte separates and never reaches FTS5
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::match_expression(c.query), c.expression) << c.query;
}

// The snippet made from a row's text against FTS5's own snippet() on the same row and question, over
// rows that reach each of its turns: windows at either end of a column and between, sentences begun
// by a full stop or a colon, a word two terms (or one term twice) match, accents and case, a match in
// each column, empty and NULL columns, and a match as a column's last word before punctuation.
TEST(SearchSnippet, MakesWhatFts5Makes) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Takes over closing the connection. Being declared first, it is destroyed after the tokenizer
    // made further down, and both statements are finalized by hand before that, since
    // sqlite3_close refuses a connection that still has a statement open.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    // The first two columns are stored but not indexed, so a match can come from the subject,
    // people, body or files columns alone. With remove_diacritics, "reuniao" meets "Reunião"; the
    // prefix option keeps two and three character prefixes in an index of their own, as for "fat".
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE VIRTUAL TABLE t USING fts5(account_id UNINDEXED, message_id UNINDEXED,"
                           " subject, people, body, files, tokenize = 'unicode61 remove_diacritics 2',"
                           " prefix = '2 3')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    struct Text {
        const char* subject;
        const char* people;
        const char* body;
        const char* files;
    };
    std::vector<Text> texts = {
        {"Fatura de março", "Ana Souza ana.souza0@gmail.com", "Segue a fatura.", "fatura-março.pdf"},
        {"Re: contrato", "João joão@empresa.com.br",
         "Bom dia. Segue em anexo o contrato revisado com as cláusulas novas, conforme combinamos na reunião "
         "de "
         "ontem: a fatura do mês vem junto. Qualquer dúvida, estou à disposição para falar sobre o pagamento "
         "e o faturamento do trimestre. Abraços, e até a próxima reunião!",
         nullptr},
        {nullptr, "", "  ... fatura fatura FATURA faturas Fatúra, pagamento; e pagamentos:  fim  ", ""},
        {"Reunião", "Maria", "A REUNIÃO de equipe: reuniões às terças. Reuniao marcada", "ata.docx"},
        {"", "",
         "um dois três quatro cinco seis sete oito nove dez onze doze treze catorze quinze dezesseis "
         "dezessete dezoito dezenove vinte vinte-e-um fatura",
         nullptr},
    };
    // Longer bodies from a fixed draw, with sentences of every length.
    const std::array words = {"a",    "fatura", "de", "pagamento", "com",     "como", "reunião", "gmail",
                              "fato", "e",      "o",  "boleto",    "faturas", "que",  "para",    "comercial"};
    // The standard fixes the output of std::mt19937 for a given seed, and the picks below use its
    // raw words, so the same forty bodies are made on each run.
    std::mt19937 random(7);
    std::vector<std::string> bodies;
    // Growing the vector would move its strings, and a short string keeps its characters inside
    // itself, so the c_str() pointers already stored in texts would dangle. The reserved 40 must
    // stay at least the row count of the loop below.
    bodies.reserve(40); // the rows point into it
    for (int row = 0; row < 40; ++row) {
        std::string body;
        // Gives 5 to 124 words, so some bodies fit whole in the 16-token window and most need a
        // part chosen.
        const unsigned count = 5 + random() % 120;
        for (unsigned w = 0; w < count; ++w) {
            body += words[random() % words.size()];
            // Three draws in twelve end a sentence or clause (". ", ": " or ".\n") and the other
            // nine give a plain space, so a break comes after about four words on average. That
            // puts many possible sentence starts within reach of a window.
            const unsigned end = random() % 12;
            body += end == 0 ? ". " : end == 1 ? ": " : end == 2 ? ".\n" : " ";
        }
        bodies.push_back(std::move(body));
        // The pointer is taken from the string already in bodies, not from the local body, which
        // has been moved from and ends with this turn of the loop.
        texts.push_back({"Assunto", "Pessoa pessoa@gmail.com", bodies.back().c_str(), "anexo.pdf"});
    }
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(raw, "INSERT INTO t VALUES ('a', 'm', ?1, ?2, ?3, ?4)", -1, &insert, nullptr),
        SQLITE_OK);
    for (const auto& text : texts) {
        // A statement that has been stepped must be reset before it takes new bindings; on the
        // first turn this does nothing.
        sqlite3_reset(insert);
        const char* columns[] = {text.subject, text.people, text.body, text.files};
        // Parameters count from 1 while the array counts from 0. NULL is bound explicitly because
        // a reset keeps the old bindings: without it, a row whose files are null would be stored
        // with the file name of the row before. SQLITE_TRANSIENT makes SQLite take its own copy of
        // the text.
        for (int i = 0; i < 4; ++i)
            if (columns[i] != nullptr)
                sqlite3_bind_text(insert, i + 1, columns[i], -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(insert, i + 1);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    }
    sqlite3_finalize(insert);

    // Built on the same connection as the table, so the query words and the column texts are cut
    // by the tokenizer code FTS5 itself has there.
    const search::IndexTokenizer tokenizer(raw);
    const char* queries[] = {"fatura",
                             "fat",
                             "fatura fatura",
                             "fat fatura",
                             "FATURA pagam",
                             "reuniao",
                             "reunião equipe",
                             "ana.souza0@gmail.com",
                             "gmail com",
                             "f",
                             "março",
                             "contrato fatura reunião",
                             "pdf",
                             "de e o a",
                             "fatura pagamento boleto com como",
                             "vinte"};
    sqlite3_stmt* select = nullptr;
    // Column -1 lets FTS5 choose which column the snippet comes from. The marks, the ellipsis and
    // the 16 tokens must equal the options given to search::snippet below, or the two could differ
    // for that reason alone. The snippet is result column 1, and the six table columns follow from
    // 2 in table order.
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT rowid, snippet(t, -1, char(2), char(3), '…', 16), account_id,"
                                 " message_id, subject, people, body, files FROM t WHERE t MATCH ?1",
                                 -1, &select, nullptr),
              SQLITE_OK);
    int compared = 0;
    for (const char* query : queries) {
        std::vector<std::string> terms;
        for (auto word : search::query_words(query)) {
            auto tokens = tokenizer.query_tokens(word);
            ASSERT_TRUE(tokens && tokens->size() == 1) << word;
            terms.push_back(tokens->front());
        }
        sqlite3_reset(select);
        const std::string expression = search::match_expression(query);
        sqlite3_bind_text(select, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(select) == SQLITE_ROW) {
            // A NULL column comes back as a null pointer and leaves its string empty, so
            // search::snippet sees NULL and empty text alike and must still match what FTS5 made
            // from the real NULL. The texts are copied because the pointers from
            // sqlite3_column_text last only until the next step.
            std::array<std::string, search::kIndexColumns> columns;
            for (int i = 0; i < 6; ++i)
                if (auto* value = sqlite3_column_text(select, 2 + i))
                    columns[static_cast<std::size_t>(i)] = reinterpret_cast<const char*>(value);
            const std::string expected = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
            EXPECT_EQ(search::snippet(tokenizer, columns, terms, {"\x02", "\x03", "…", 16}), expected)
                << query << " on row " << sqlite3_column_int64(select, 0);
            ++compared;
        }
    }
    sqlite3_finalize(select);
    // Rows are compared only when the MATCH returns them, so a query that found nothing would pass
    // unnoticed. The floor of 200 comparisons, out of 16 queries over 45 rows, shows that the loop
    // did its work.
    EXPECT_GT(compared, 200);
}

// Shortens the tests' calls: search() records a failed call as a test failure and carries on with
// no hits, and ids() reduces hits to "account/thread/message", such as "a/t1/new", so that one
// comparison covers which messages were found and their order.
class SearchTest : public MailStoreTest {
protected:
    std::vector<SearchHit> search(const std::string& query, std::optional<std::string_view> account = {},
                                  std::size_t limit = 30) {
        auto hits = store().search_mail(query, account, limit);
        EXPECT_TRUE(hits.has_value()) << (hits ? "" : hits.error().message());
        return hits.value_or(std::vector<SearchHit>{});
    }
    // The middle part is the thread id the hit reports, which is the conversation's external id: a
    // conversation stored as "thread:busy" with external id "busy" shows as "a/busy/...".
    static std::vector<std::string> ids(const std::vector<SearchHit>& hits) {
        std::vector<std::string> out;
        for (const auto& hit : hits)
            out.push_back(hit.account_id + "/" + hit.thread_id + "/" + hit.message_id);
        return out;
    }
};

// A thread is represented by its newest matching message, not by its newest message: t1's latest
// mail does not hold the word, so the hit is "new" with that message's own date. Threads are then
// ordered by those dates, which puts t1 before t2.
TEST_F(SearchTest, OneHitPerThreadNewestFirst) {
    add_message({.thread = "t1",
                 .id = "old",
                 .uid = 1,
                 .sent_at = "2025-01-01T00:00:00Z",
                 .subject = "Relatório",
                 .body = "Segue a fatura de dezembro"});
    add_message({.thread = "t1",
                 .id = "new",
                 .scope = "CONTEXT",
                 .sent_at = "2025-01-03T00:00:00Z",
                 .subject = "Relatório",
                 .sender_name = "",
                 .body = "Segue a fatura de janeiro"});
    add_message({.thread = "t1", .id = "newest-no-match", .sent_at = "2025-01-04T00:00:00Z", .body = "nada"});
    add_message({.thread = "t2",
                 .id = "ctx",
                 .scope = "CONTEXT",
                 .sent_at = "2025-01-02T00:00:00Z",
                 .subject = "",
                 .body = "fatura paga"});
    // A NULL subject must reach the caller as an empty string, which hits[1] expects below.
    sql("UPDATE messages SET subject = NULL WHERE id = 'ctx'");

    auto hits = search("fatura");
    ASSERT_EQ(hits.size(), 2u);
    // The message itself has scope CONTEXT, yet the hit is marked as in the inbox, because another
    // message of its conversation is in INBOX. Its sender name is empty, so the address is shown
    // as the sender. The snippet literal is split after \x02 because the "fa" of "fatura" are hex
    // digits and would otherwise join the escape.
    EXPECT_EQ(hits[0], (SearchHit{"a", "t1", "new", "2025-01-03T00:00:00Z", "Relatório", "ana@example.com",
                                  "Segue a \x02"
                                  "fatura\x03 de janeiro",
                                  true, "ana@example.com"}));
    // No message of t2 is in INBOX, so the flag is false; being out of the inbox marks a hit but
    // does not hide it.
    EXPECT_EQ(hits[1], (SearchHit{"a", "t2", "ctx", "2025-01-02T00:00:00Z", "", "Ana",
                                  "\x02"
                                  "fatura\x03 paga",
                                  false, "ana@example.com"}));
    // The limit counts threads after ordering, so a limit of one leaves the thread with the newest
    // match.
    EXPECT_EQ(ids(search("fatura", std::nullopt, 1)), std::vector<std::string>{"a/t1/new"});
}

// The index folds case and accents on both sides, so "acao" and "AÇÃO" find the same two messages.
// The terms are joined by AND: "fatu março" finds m3 but not m1, which has "março" and no word
// beginning with "fatu".
TEST_F(SearchTest, AccentsAndCaseAreIgnoredAndEveryTermMustMatch) {
    add_message({.thread = "t1", .id = "m1", .sent_at = "2025-01-01T00:00:00Z", .body = "Ação de março"});
    add_message({.thread = "t2", .id = "m2", .sent_at = "2025-01-02T00:00:00Z", .body = "acao judicial"});
    add_message({.thread = "t3", .id = "m3", .sent_at = "2025-01-03T00:00:00Z", .body = "FATURA DE MARCO"});

    EXPECT_EQ(ids(search("acao")), (std::vector<std::string>{"a/t2/m2", "a/t1/m1"}));
    EXPECT_EQ(ids(search("AÇÃO")), (std::vector<std::string>{"a/t2/m2", "a/t1/m1"}));
    EXPECT_EQ(ids(search("fatu março")), std::vector<std::string>{"a/t3/m3"}); // prefix, both terms
    // None of the three bodies holds "ana", "bia" or "example", so these matches come from the
    // names and addresses of the people on the messages.
    EXPECT_EQ(ids(search("Ana bia@example")), (std::vector<std::string>{"a/t3/m3", "a/t2/m2", "a/t1/m1"}));
    EXPECT_TRUE(search("ação inexistente").empty());
    // A query without words succeeds with no hits; an error would be recorded as a failure by
    // search().
    EXPECT_TRUE(search(" -- !? ").empty());
}

// The first query finds the message although "nove" and "dez" are not in it, since they come ninth
// and tenth and are dropped. In the second, "nove" comes first of exactly eight words, so it
// counts and nothing matches.
TEST_F(SearchTest, OnlyTheFirstEightWordsAreSearched) {
    add_message({.id = "m1", .body = "um dois três quatro cinco seis sete oito"});
    EXPECT_EQ(ids(search("um dois três quatro cinco seis sete oito nove dez")),
              std::vector<std::string>{"a/t1/m1"});
    EXPECT_TRUE(search("nove um dois três quatro cinco seis sete").empty());
}

// The cap applies to matching messages before they are gathered into threads, so one busy thread
// can use it up. With 500 newer matches in "busy", the message in "old" is the 501st and is never
// reached, though only one thread is returned and the limit is 30.
TEST_F(SearchTest, ThreadsBeyondTheNewest500MatchesAreNotReturned) {
    add_message({.thread = "old", .id = "old", .sent_at = "2024-01-01T00:00:00Z", .body = "fatura"});
    add_conversation("a", "thread:busy", "busy");
    // Message i is dated i seconds after midnight, so the dates rise with i and do not tie: b500
    // falls at 00:08:20 and is the newest.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
        " INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
        " to_json, cc_json, attachments_json, scope, remote_uid)"
        " SELECT 'a', 'thread:busy', 'b' || i, 'b' || i, 0, printf('2025-01-01T00:%02d:%02dZ', i / 60, i % "
        "60),"
        " 'fatura', '[]', '[]', '[]', 'INBOX', i FROM n");
    EXPECT_EQ(ids(search("fatura")), std::vector<std::string>{"a/busy/b500"});

    // With one busy match gone there are 499 left, so "old" becomes the 500th message read and its
    // thread appears.
    sql("DELETE FROM messages WHERE id = 'b500'");
    EXPECT_EQ(ids(search("fatura")), (std::vector<std::string>{"a/busy/b499", "a/old/old"}));
}

// A thread is known by account and thread id together, so t1 in a and t1 in b are two hits. The
// two other matches are left out although they hold the word: a2 because its conversation has no
// external id to report, a3 because it has no scope.
TEST_F(SearchTest, AccountsAndConversationsWithoutThreadId) {
    add_account("b");
    add_message(
        {.account = "a", .thread = "t1", .id = "a1", .sent_at = "2025-01-01T00:00:00Z", .body = "boleto"});
    add_message(
        {.account = "b", .thread = "t1", .id = "b1", .sent_at = "2025-01-02T00:00:00Z", .body = "boleto"});
    add_conversation("a", "thread:anon", std::nullopt);
    add_message(
        {.account = "a", .thread = "anon", .id = "a2", .sent_at = "2025-01-03T00:00:00Z", .body = "boleto"});
    add_message({.account = "a", .thread = "t3", .id = "a3", .scope = std::nullopt, .body = "boleto"});

    EXPECT_EQ(ids(search("boleto")), (std::vector<std::string>{"b/t1/b1", "a/t1/a1"}));
    EXPECT_EQ(ids(search("boleto", "a")), std::vector<std::string>{"a/t1/a1"});
    // An account the store does not know gives an empty answer, not an error.
    EXPECT_TRUE(search("boleto", "nobody").empty());
}

// The search as one statement that sorts every match by date, as it was first written: slow for
// a common word, plainly right, and the answer every faster plan must give.
constexpr const char* kReferenceSql =
    "WITH top AS MATERIALIZED ("
    "  SELECT s.rowid AS entry, m.sent_at AS at FROM mail_search AS s"
    "  JOIN messages AS m ON m.account_id = s.account_id AND m.id = s.message_id"
    "  JOIN conversations AS c ON c.account_id = m.account_id AND c.id = m.conversation_id"
    "  WHERE mail_search MATCH ?1 AND (?2 IS NULL OR s.account_id = ?2)"
    "  AND c.external_id IS NOT NULL AND m.scope IS NOT NULL ORDER BY m.sent_at DESC LIMIT 500)"
    " SELECT s.account_id, c.external_id, m.id, m.sent_at, coalesce(m.subject, ''),"
    " coalesce(nullif(m.sender_name, ''), m.sender_address, ''),"
    " snippet(mail_search, -1, char(2), char(3), '…', 16),"
    " EXISTS (SELECT 1 FROM messages AS i WHERE i.account_id = m.account_id"
    "   AND i.conversation_id = m.conversation_id AND i.scope = 'INBOX'), coalesce(m.sender_address, '')"
    " FROM mail_search AS s JOIN top ON top.entry = s.rowid"
    " JOIN messages AS m ON m.rowid = s.rowid"
    " JOIN conversations AS c ON c.account_id = m.account_id AND c.id = m.conversation_id"
    " WHERE mail_search MATCH ?1 ORDER BY top.at DESC";

TEST_F(SearchTest, AnswersWhatSortingEveryMatchAnswersOnALargerStore) {
    // 6,000 messages in threads of four, stored out of date order, over two accounts; words from
    // every message to one in sixty, so both the lookup of few matches and the walk by date over
    // many are taken; addresses whose "com" and "br" begin thousands of words.
    add_account("b");
    // Message i belongs to conversation i % 1500, and its account is worked out from that same
    // number, so message and conversation agree on the account. The minute is i * 7919 % 6000;
    // 7919 shares no factor with 6000, so the 6,000 dates are all different. That matters because
    // the reference statement orders by date alone and would leave ties open. For example, message
    // 1 is at minute 1919 and message 2 at minute 3838.
    sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1499)"
        " INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
        " SELECT CASE WHEN i % 5 = 0 THEN 'b' ELSE 'a' END, 'thread:' || i,"
        "   CASE WHEN i % 97 = 0 THEN NULL ELSE 'x' || i END, 'email', 't', '[]' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999)"
        " INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
        " to_json, cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address)"
        " SELECT CASE WHEN (i % 1500) % 5 = 0 THEN 'b' ELSE 'a' END, 'thread:' || (i % 1500), 'm' || i,"
        "   'm' || i, 0, strftime('%Y-%m-%dT%H:%M:%SZ', '2024-01-01', '+' || ((i * 7919) % 6000) || ' "
        "minutes'),"
        "   'corpo ' || CASE WHEN i % 3 = 0 THEN 'fatura ' ELSE '' END"
        "   || CASE WHEN i % 7 = 0 THEN 'reunião ' ELSE '' END || CASE WHEN i % 60 = 0 THEN 'boleto ' ELSE "
        "'' END"
        "   || 'palavra' || (i % 500) || ' comercial compra ' || 'brasil' || (i % 50),"
        "   '[{\"name\":\"Bia\",\"address\":\"bia' || (i % 30) || '@loja.com.br\"}]', '[]', '[]',"
        "   CASE i % 11 WHEN 0 THEN NULL WHEN 1 THEN 'CONTEXT' ELSE 'INBOX' END, i,"
        "   CASE WHEN i % 13 = 0 THEN NULL ELSE 'Assunto ' || (i % 20) END,"
        "   CASE WHEN i % 4 = 0 THEN '' ELSE 'Pessoa ' || (i % 40) END,"
        "   'pessoa' || (i % 40) || '@empresa' || (i % 3) || '.com.br' FROM n");
    // Answers through the plain statement, then gathers threads here. Rows arrive newest first, so
    // the first row of an (account, thread) pair is that thread's newest match; emplace reports
    // later rows of the pair as already present and they are skipped.
    auto reference = [&](const std::string& query, std::optional<std::string_view> account,
                         std::size_t limit) {
        return value_of(store().transaction([&](Connection& db) -> StorageResult<std::vector<SearchHit>> {
            auto statement = db.prepare(kReferenceSql);
            if (!statement)
                return std::unexpected(statement.error());
            // Without an account the second parameter is NULL, which the statement's "?2 IS NULL
            // OR" reads as all accounts.
            statement->bind(search::match_expression(query), account);
            std::vector<SearchHit> hits;
            std::set<std::pair<std::string, std::string>> threads;
            while (hits.size() < limit) {
                auto has_row = statement->step();
                if (!has_row || !*has_row)
                    break;
                const Row row = statement->row();
                SearchHit hit{row.text(0).value(), row.text(1).value(),          row.text(2).value(),
                              row.text(3).value(), row.text(4).value(),          row.text(5).value(),
                              row.text(6).value(), row.integer<bool>(7).value(), row.text(8).value()};
                if (threads.emplace(hit.account_id, hit.thread_id).second)
                    hits.push_back(std::move(hit));
            }
            return hits;
        }));
    };
    struct Case {
        std::string query;
        std::optional<std::string_view> account;
        std::size_t limit;
    };
    // The cases vary how many messages match and how the limit falls. "corpo" is in all 6,000
    // messages, far beyond the 500 read. "boleto" is on multiples of 60, which puts its 100
    // messages in 25 conversations, all of account b. "palavra42" as a prefix also takes in
    // palavra420 to palavra429. A limit of 1000 lies above the 500 messages read, so there the cap
    // decides and not the limit.
    const Case cases[] = {
        {"fatura", {}, 30},   {"fatura", "b", 30},        {"fat", {}, 30},
        {"fatura", {}, 1000}, {"corpo", {}, 30},          {"corpo", {}, 1000},
        {"reuniao", {}, 30},  {"reunião fatura", {}, 30}, {"boleto", {}, 30},
        {"boleto", {}, 1000}, {"boleto", "b", 5},         {"pessoa17@empresa2.com.br", {}, 30},
        {"com br", {}, 30},   {"bia3@loja", "a", 30},     {"palavra42 brasil", {}, 30},
        {"c", {}, 30},        {"inexistente", {}, 30},    {"fatura", {}, 1},
    };
    for (const auto& c : cases) {
        auto expected = reference(c.query, c.account, c.limit);
        EXPECT_EQ(search(c.query, c.account, c.limit), expected) << c.query << " limit " << c.limit;
        // Two empty answers would compare equal and prove nothing, so each query but "inexistente"
        // must find something in the reference.
        EXPECT_FALSE(expected.empty() && c.query != "inexistente") << c.query;
    }
}

TEST_F(SearchTest, WordsNewToTheIndexAreFoundAndTheChosenRowsAreNotKept) {
    add_message(
        {.thread = "t1", .id = "m1", .sent_at = "2025-01-01T00:00:00Z", .body = "fatura do pagamento"});
    EXPECT_EQ(ids(search("fatura pagamento")), std::vector<std::string>{"a/t1/m1"});

    // A word the index did not hold at the first search, beginning with a searched prefix.
    add_message(
        {.thread = "t2", .id = "m2", .sent_at = "2025-01-02T00:00:00Z", .body = "faturamentos e pagamentos"});
    // "fatura" and "pagamento" now have to reach "faturamentos" and "pagamentos" too, words that
    // were not in the index when the same query was asked just before. Anything remembered from
    // that first search about which indexed words begin with a prefix must not hide them.
    EXPECT_EQ(ids(search("fatura pagamento")), (std::vector<std::string>{"a/t2/m2", "a/t1/m1"}));
    // The new body still matches "fatura" but has lost "pagamentos", so m2 has to leave the answer
    // as soon as the row changes.
    sql("UPDATE messages SET body = 'faturamentos' WHERE id = 'm2'");
    EXPECT_EQ(ids(search("fatura pagamento")), std::vector<std::string>{"a/t1/m1"});

    // The snippets' index, made for a word the index reads as several tokens (its vowel signs are
    // letters to the search, separators to the index) beside one asked as whole words, holds the
    // chosen rows only while the search runs, and in memory: nothing of it is in the store file.
    add_message({.thread = "t3", .id = "m3", .sent_at = "2025-01-03T00:00:00Z", .body = "aula de हिन्दी"});
    const auto hits = search("aula हिन्दी");
    EXPECT_EQ(ids(hits), std::vector<std::string>{"a/t3/m3"});
    EXPECT_FALSE(hits.empty() || hits.front().snippet.empty());
    // FTS5 keeps one docsize row for each row indexed, so a count of zero shows the temporary
    // snippet index was emptied after the search.
    EXPECT_EQ(count("SELECT count(*) FROM temp.mail_search_shown_docsize"), 0);
    // The value 2 is SQLite's MEMORY setting, under which temporary tables are not written to a
    // file.
    EXPECT_EQ(scalar("PRAGMA temp_store"), "2");
    EXPECT_EQ(count("SELECT count(*) FROM main.sqlite_schema WHERE name LIKE 'mail_search_shown%'"
                    " OR name = 'mail_search_terms'"),
              0);
}

// Coverage of an account is the number of messages with a scope, the number of conversations they
// lie in, and the oldest date among those in INBOX. Here m1 to m4 count, over t1 and t2. The
// oldest date is that of m2, because the older m3 and m4 are outside the inbox, m5 has no scope
// and m6 belongs to b.
TEST_F(SearchTest, CoverageCountsScopedMailOnly) {
    add_account("b");
    EXPECT_EQ(store().mail_coverage("a"), (MailCoverage{0, 0, std::nullopt}));

    add_message({.thread = "t1", .id = "m1", .sent_at = "2025-01-05T00:00:00Z"});
    add_message({.thread = "t1", .id = "m2", .sent_at = "2025-01-03T00:00:00Z"});
    add_message({.thread = "t1", .id = "m3", .scope = "CONTEXT", .sent_at = "2024-01-01T00:00:00Z"});
    add_message({.thread = "t2", .id = "m4", .scope = "INDEX:all", .sent_at = "2023-01-01T00:00:00Z"});
    add_message({.thread = "t3", .id = "m5", .scope = std::nullopt, .sent_at = "2022-01-01T00:00:00Z"});
    add_message({.account = "b", .thread = "t4", .id = "m6", .sent_at = "2021-01-01T00:00:00Z"});
    EXPECT_EQ(store().mail_coverage("a"), (MailCoverage{4, 2, "2025-01-03T00:00:00Z"}));

    // Leaves m3 in t1 and m4 in t2: two messages and two conversations still count, while the date
    // is absent because no inbox mail remains.
    sql("DELETE FROM messages WHERE scope = 'INBOX' AND account_id = 'a'");
    EXPECT_EQ(store().mail_coverage("a"), (MailCoverage{2, 2, std::nullopt}));
}

} // namespace
} // namespace corvella::storage::testing

namespace corvella::storage::testing {
namespace {

// The coverage after each kind of write equals a count of the rows: the counts a write leaves are
// worked out from what the writes of the store's own connection changed, so every kind of row
// change is followed here, one after another on one store, and a write of another connection
// (which the temporary notes cannot see) is counted from the rows.
TEST_F(SearchTest, CoverageFollowsEveryKindOfWrite) {
    add_account("b");
    // Counts straight from the messages table, apart from whatever the store keeps for its own
    // answer. MIN over no rows is NULL, which scalar() hands back as the text "NULL", so that text
    // is turned into an absent date.
    auto counted = [&] {
        const std::string where = " FROM messages WHERE account_id = 'a' AND scope IS NOT NULL";
        const std::string since =
            scalar("SELECT MIN(sent_at) FROM messages WHERE account_id = 'a' AND scope = 'INBOX'");
        return MailCoverage{
            static_cast<std::uint32_t>(count("SELECT count(*)" + where)),
            static_cast<std::uint32_t>(count("SELECT count(DISTINCT conversation_id)" + where)),
            since == "NULL" ? std::nullopt : std::optional<std::string>(since)};
    };
    // Asked once while the account is empty, so the writes that follow must move an answer the
    // store has already given.
    EXPECT_EQ(value_of(store().mail_coverage("a")), counted());
    const std::string replace =
        "INSERT OR REPLACE INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at,"
        " body, to_json, cc_json, attachments_json, scope, subject) VALUES ('a', 'thread:t3', 'm4', 'm4', 0,"
        " '2025-01-01T00:00:00Z', 'b', '[]', '[]', '[]', 'INBOX', 's')";
    // m2 is already stored when this runs, so the insert turns into an update of its scope and
    // date: a message leaves the inbox through a statement that is written as an INSERT.
    const std::string upsert =
        "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body,"
        " to_json, cc_json, attachments_json, scope, subject) VALUES ('a', 'thread:t1', 'm2', 'm2', 0,"
        " '2025-02-01T00:00:00Z', 'b', '[]', '[]', '[]', 'CONTEXT', 's') ON CONFLICT (account_id, id)"
        " DO UPDATE SET scope = excluded.scope, sent_at = excluded.sent_at";
    struct Step {
        const char* what;
        std::function<void()> write;
    };
    // The order matters: later steps change rows that earlier ones wrote, so a step moved or
    // removed changes what those after it test.
    const Step steps[] = {
        {"a first message",
         [&] {
             add_message({.thread = "t1", .id = "m1", .sent_at = "2025-01-05T00:00:00Z"});
         }},
        {"a second in its conversation",
         [&] {
             add_message({.thread = "t1", .id = "m2", .sent_at = "2025-01-03T00:00:00Z"});
         }},
        {"one without a scope",
         [&] {
             // Mail without a scope is not counted, so this write must leave the coverage as it
             // was.
             add_message({.thread = "t2", .id = "m3", .scope = std::nullopt});
         }},
        {"its scope set",
         [&] {
             sql("UPDATE messages SET scope = 'INBOX' WHERE id = 'm3'");
         }},
        {"a scope changed",
         [&] {
             sql("UPDATE messages SET scope = 'CONTEXT' WHERE id = 'm1'");
         }},
        {"moved to a new conversation",
         [&] {
             add_conversation("a", "thread:t3", "t3");
             // m3 was the one message of t2, so the move empties one conversation and begins
             // another: the number of conversations stays the same though both ends changed.
             sql("UPDATE messages SET conversation_id = 'thread:t3' WHERE id = 'm3'");
         }},
        {"another account's mail",
         [&] {
             add_message({.account = "b", .thread = "t9", .id = "m9"});
         }},
        {"a message of another account moved in",
         [&] {
             // Changes the account of a stored row, so the message has to join a's counts without
             // any insert for a.
             sql("UPDATE messages SET account_id = 'a', conversation_id = 'thread:t1' WHERE id = 'm9'");
         }},
        {"an upsert onto a stored key",
         [&] {
             sql(upsert);
         }},
        {"a replace onto a stored key",
         [&] {
             sql(replace);
         }},
        {"a scope cleared",
         [&] {
             sql("UPDATE messages SET scope = NULL WHERE id = 'm2'");
         }},
        {"several rows in one statement",
         [&] {
             // By now m2 has no scope, while m1 and m9 still have theirs, so one statement covers
             // rows that leave the counts and a row for which nothing changes.
             sql("UPDATE messages SET scope = NULL WHERE conversation_id = 'thread:t1'");
         }},
        {"scopes set again together",
         [&] {
             sql("UPDATE messages SET scope = 'INBOX' WHERE account_id = 'a' AND scope IS NULL");
         }},
        {"one deleted",
         [&] {
             sql("DELETE FROM messages WHERE id = 'm1'");
         }},
        {"a conversation's last deleted",
         [&] {
             sql("DELETE FROM messages WHERE conversation_id = 'thread:t3'");
         }},
        {"a write rolled back",
         [&] {
             // The delete succeeds and then the returned error makes the transaction roll back, so
             // m2 is still stored. Counts adjusted during the transaction must be undone along
             // with the row.
             auto failed = store().transaction([](Connection& db) -> StorageResult<void> {
                 if (auto done = db.exec("DELETE FROM messages WHERE id = 'm2'"); !done)
                     return done;
                 return std::unexpected(StorageError::sqlite("undone"));
             });
             EXPECT_FALSE(failed);
         }},
        {"a write of another connection",
         [&] {
             // Opens the same database file a second time, finding its path through SQLite's list
             // of attached databases. The write is then made outside the first store's connection,
             // which must still notice that m2 lost its scope.
             auto other = open_store(scalar("SELECT file FROM pragma_database_list WHERE name = 'main'"));
             auto done = other.transaction(
                 [](Connection& db) { return db.exec("UPDATE messages SET scope = NULL WHERE id = 'm2'"); });
             EXPECT_TRUE(done) << done.error().message();
         }},
        {"the account's mail deleted",
         [&] {
             sql("DELETE FROM messages WHERE account_id = 'a'");
         }},
    };
    for (const auto& step : steps) {
        step.write();
        EXPECT_EQ(value_of(store().mail_coverage("a")), counted()) << step.what;
    }
}

} // namespace
} // namespace corvella::storage::testing

namespace corvella::storage::testing {
namespace {

// A store large enough for the search to try its windows of the newest rows first (tens of
// thousands of short messages), answered as the plain statement answers: every match joined to its
// message and conversation, newest first, the first 500 read, one hit per thread. Most mail is
// stored in date order, as a sync stores it; some old mail arrives late and some new mail was stored
// early, so the newest rowids are not all the newest mail and a window must know where it ends.
class SearchWindows : public MailStoreTest {
protected:
    static constexpr int kMessages = 34'000;

    void SetUp() override {
        add_account("b");
        // A fixed seed keeps the mailbox the same from run to run, so a mismatch can be
        // reproduced.
        std::mt19937 random(20261228);
        auto filled = store().transaction([&](Connection& db) -> StorageResult<void> {
            // Many messages draw the same thread, so a conversation is offered again and again; ON
            // CONFLICT DO NOTHING keeps the first one.
            auto conversation = db.prepare(
                "INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
                " VALUES (?1, ?2, ?3, 'email', 'T', '[]') ON CONFLICT DO NOTHING");
            auto message = db.prepare(
                "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at,"
                " body, to_json, cc_json, attachments_json, scope, subject, sender_name, sender_address)"
                " VALUES (?1, ?2, ?3, ?3, 0, ?4, ?5, '[]', '[]', '[]', ?6, 'S', 'Ana', 'ana@example.com')");
            if (!conversation || !message)
                return std::unexpected(conversation ? message.error() : conversation.error());
            for (int i = 0; i < kMessages; ++i) {
                // Minutes since the start: in order, but one in 50 is old mail arriving late and
                // one in 300 of the first tenth is new mail stored early.
                int minute = i;
                // Late mail gets a minute anywhere from 0 to i, so a high rowid may carry an old
                // date. The branch below does the opposite: a low rowid gets a minute from 34,000
                // up, later than the mail stored in order. Late mail can share its minute with
                // another message, which is why plain() needs further sort keys after the date.
                if (random() % 50 == 0)
                    minute = static_cast<int>(random() % static_cast<unsigned>(i + 1));
                else if (i < kMessages / 10 && random() % 300 == 0)
                    minute = kMessages + static_cast<int>(random() % 1000);
                const std::string account = random() % 7 == 0 ? "b" : "a";
                // A message joins one of the 40 threads numbered up to i, with 0 as the floor, so
                // a thread's messages lie close together in storage. The account is drawn
                // separately, so the same thread number can exist in both accounts as two
                // conversations.
                const int thread = i - static_cast<int>(random() % 40);
                const std::string key = fmt::format("thread:{}", std::max(thread, 0));
                conversation->reset();
                conversation->bind(account, key, fmt::format("t{}", std::max(thread, 0)));
                if (auto done = conversation->run(); !done)
                    return std::unexpected(done.error());
                // Dense, common, uncommon and rare words, and one a prefix of another.
                std::string body = "texto";
                // Each word is drawn independently, so messages may hold several or none. "fatura"
                // as a prefix also takes in "faturamento", which makes it match about 42% of the
                // mail (1 - 0.6 * 0.97), while "raro" is in about 68 of the 34,000 messages.
                for (auto [word, per_mille] :
                     {std::pair{"fatura", 400u}, std::pair{"pagamento", 60u}, std::pair{"boleto", 12u},
                      std::pair{"raro", 2u}, std::pair{"faturamento", 30u}, std::pair{"pago", 80u}})
                    if (random() % 1000 < per_mille)
                        body += std::string(" ") + word;
                std::optional<std::string> scope = "INBOX";
                // About one message in twenty has no scope: it is in the index and matches, yet
                // must not be answered or use up one of the 500 places.
                if (random() % 20 == 0)
                    scope = std::nullopt;
                message->reset();
                // The minute is appended as eight digits with leading zeros, so comparing the
                // dates as text orders them by number: 00000042 comes before 00034999. Without the
                // padding, "9" would sort after "10".
                message->bind(account, key, fmt::format("m{}", i),
                              fmt::format("2024-01-01T00:00:00Z+{:08}", minute), body, scope);
                if (auto done = message->run(); !done)
                    return std::unexpected(done.error());
            }
            return {};
        });
        // A fatal failure in SetUp keeps the test body from running, so a half-written mailbox is
        // not searched.
        ASSERT_TRUE(filled) << filled.error().message();
    }

    // Gives the expected answer in two stages: the first statement orders the matches and picks
    // the messages, carrying each rowid in the snippet field, and after the threads are gathered a
    // second statement makes the snippet for the chosen hits only. That avoids calling snippet()
    // for up to 500 rows when 30 are wanted.
    std::vector<SearchHit> plain(const std::string& query, std::optional<std::string> account,
                                 std::size_t limit) {
        auto rows = store().transaction([&](Connection& db) {
            // Date ties are broken by account, conversation and rowid, all descending. Tied
            // messages are common here, and the search must settle them the same way for the hits
            // to compare equal, both in their order and in which rows fall inside the 500.
            return db.query_rows(
                "SELECT m.account_id, c.external_id, m.id, m.sent_at, coalesce(m.subject, ''),"
                " coalesce(nullif(m.sender_name, ''), m.sender_address, ''), CAST(m.rowid AS TEXT),"
                " EXISTS (SELECT 1 FROM messages i WHERE i.account_id = m.account_id"
                "   AND i.conversation_id = m.conversation_id AND i.scope = 'INBOX'), "
                "coalesce(m.sender_address, '')"
                " FROM mail_search JOIN messages m ON m.account_id = mail_search.account_id"
                "   AND m.id = mail_search.message_id"
                " JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id"
                " WHERE mail_search MATCH ?1 AND (?2 IS NULL OR m.account_id = ?2)"
                "   AND c.external_id IS NOT NULL AND m.scope IS NOT NULL"
                " ORDER BY m.sent_at DESC, m.account_id DESC, m.conversation_id DESC, m.rowid DESC LIMIT 500",
                [](const Row& row) -> StorageResult<SearchHit> {
                    SearchHit hit;
                    for (auto [column, field] :
                         {std::pair{0, &hit.account_id}, std::pair{1, &hit.thread_id},
                          std::pair{2, &hit.message_id}, std::pair{3, &hit.at}, std::pair{4, &hit.subject},
                          std::pair{5, &hit.sender}, std::pair{6, &hit.snippet},
                          std::pair{8, &hit.sender_address}}) {
                        // The rowid stands in the snippet's place until the hits are chosen.
                        auto text = row.text(column);
                        if (!text)
                            return std::unexpected(text.error());
                        *field = std::move(*text);
                    }
                    auto inbox = row.integer<bool>(7);
                    if (!inbox)
                        return std::unexpected(inbox.error());
                    hit.in_inbox = *inbox;
                    return hit;
                },
                search::match_expression(query), account);
        });
        EXPECT_TRUE(rows) << rows.error().message();
        std::vector<SearchHit> hits;
        std::set<std::pair<std::string, std::string>> threads;
        // The limit is tested first, so once enough hits are held no further thread is entered. Of
        // a thread's rows the first is kept, and that is its newest match.
        for (auto& hit : rows ? *rows : std::vector<SearchHit>{})
            if (hits.size() < limit && threads.emplace(hit.account_id, hit.thread_id).second)
                hits.push_back(std::move(hit));
        // The snippet of each chosen hit, as the statement's own snippet() makes it.
        for (auto& hit : hits) {
            auto snippet = store().transaction([&](Connection& db) {
                // The MATCH is repeated because snippet() marks the terms of the query it runs in;
                // the rowid then narrows it to the one chosen message. The index row has the rowid
                // of its message, which lets m.rowid from the first statement be used here.
                return db.query_row(
                    "SELECT snippet(mail_search, -1, char(2), char(3), '…', 16) FROM mail_search"
                    " WHERE mail_search MATCH ?1 AND rowid = ?2",
                    [](const Row& row) { return row.text(0); }, search::match_expression(query),
                    std::stoll(hit.snippet));
            });
            // Both levels are checked: the outer one says whether the statement ran, the inner one
            // whether the row was found.
            EXPECT_TRUE(snippet && *snippet) << query;
            hit.snippet = snippet && *snippet ? **snippet : "";
        }
        return hits;
    }
};

TEST_F(SearchWindows, AnswersAsThePlainStatement) {
    // A limit of 600 is above the 500 messages read, so it cannot be reached, and 500 could be
    // reached only if no two of those messages shared a thread. The rare words with a limit of 100
    // have fewer matches than asked for, so the search has to go through the whole mailbox to know
    // it has them all.
    const struct {
        const char* query;
        std::optional<std::string> account;
        std::size_t limit;
    } cases[] = {
        {"fatura", {}, 30},
        {"fatura", "b", 30},
        {"fat", {}, 30},
        {"pagamento", {}, 30},
        {"pagamento", "b", 30},
        {"boleto", {}, 30},
        {"boleto", "b", 30},
        {"raro", {}, 30},
        {"raro", "a", 100},
        {"fatura pagamento", {}, 30},
        {"pag fatura", {}, 30},
        {"boleto pago", {}, 30},
        {"fatura", {}, 1},
        {"fatura", {}, 600},
        {"pagamento", {}, 500},
        {"texto", "a", 30},
        {"inexistente", {}, 30},
        {"raro boleto", {}, 30},
        // A rare word beside a kept prefix that some of its rows lack, or all of them.
        {"raro pa", {}, 30},
        {"pa raro", "b", 30},
        {"fa raro", {}, 100},
        {"raro zz", {}, 30},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> account;
        if (c.account)
            account = *c.account;
        auto hits = store().search_mail(c.query, account, c.limit);
        ASSERT_TRUE(hits) << hits.error().message();
        EXPECT_EQ(*hits, plain(c.query, c.account, c.limit)) << c.query << " " << c.account.value_or("*");
    }
}

// Full addresses, as users type them to find one correspondent's mail: senders from one message in
// three to one in ten thousand, so each way of finding the newest matches is taken (the first
// window, the second, the lookup of few matches checked for the short prefixes, the walk by date);
// an address that begins another ("ana.souza" in "ana.souza2", "gmail.com" in "gmail.com.br"),
// upper case, the display name beside the address and in its place, and several addresses in the
// recipients, as objects and as plain text, besides addresses quoted in a body.
class SearchAddresses : public SearchWindows {
protected:
    // Replaces the base class's SetUp without calling it, so the store holds this mail alone;
    // kMessages and plain() are what is used from the base.
    void SetUp() override {
        add_account("b");
        std::mt19937 random(20261229);
        auto filled = store().transaction([&](Connection& db) -> StorageResult<void> {
            auto conversation = db.prepare(
                "INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
                " VALUES (?1, ?2, ?3, 'email', 'T', '[]') ON CONFLICT DO NOTHING");
            auto message = db.prepare(
                "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at,"
                " body, to_json, cc_json, attachments_json, scope, subject, sender_name, sender_address)"
                " VALUES (?1, ?2, ?3, ?3, 0, ?4, ?5, ?6, ?7, '[]', ?8, 'S', ?9, ?10)");
            if (!conversation || !message)
                return std::unexpected(conversation ? message.error() : conversation.error());
            // The first member is a share in ten thousand: 3300 means about a third of the mail,
            // and 1 means three or four messages out of 34,000.
            struct Sender {
                unsigned per_10k;
                const char* name;
                const char* address;
            };
            // Drawn in this order, the rest of the mail from senders seen a handful of times.
            const Sender senders[] = {
                {3300, "Ana Souza", "ana.souza@gmail.com"},
                {330, "Ana Souza", "ana.souza2@gmail.com"},
                {110, "", "ANA.SOUZA@GMAIL.COM.BR"},
                {33, "Banco", "avisos@banco.com.br"},
                {12, "ana.souza@gmail.com", "outra@exemplo.org"},
                {3, "Bruno Lima", "bruno@loja.com.br"},
                {1, "Raro", "raro.remetente@exemplo.org"},
            };
            for (int i = 0; i < kMessages; ++i) {
                int minute = i;
                if (random() % 50 == 0)
                    minute = static_cast<int>(random() % static_cast<unsigned>(i + 1));
                const std::string account = random() % 7 == 0 ? "b" : "a";
                const int thread = std::max(i - static_cast<int>(random() % 40), 0);
                const std::string key = fmt::format("thread:{}", thread);
                conversation->reset();
                conversation->bind(account, key, fmt::format("t{}", thread));
                if (auto done = conversation->run(); !done)
                    return std::unexpected(done.error());
                // The default sender, kept unless the draw below falls to one in the table. The
                // table's shares add up to 3,789, so about 62% of the mail keeps it.
                std::string name = fmt::format("Pessoa {}", random() % 900);
                std::string address = fmt::format("pessoa{}@empresa{}.com.br", random() % 900, random() % 4);
                auto drawn = static_cast<unsigned>(random() % 10'000);
                // Walks the table taking each share off the draw until it falls inside one. A draw
                // of 3,400 is past the first 3,300, leaves 100, and lands within the next 330, so
                // the sender is ana.souza2. A draw of 3,789 or more runs off the end.
                for (const auto& sender : senders) {
                    if (drawn < sender.per_10k) {
                        name = sender.name;
                        address = sender.address;
                        break;
                    }
                    drawn -= sender.per_10k;
                }
                // Recipients: the owner, sometimes beside others, one of them a frequent sender.
                std::string to = R"([{"name":"Eu","address":"eu@corvella.com.br"})";
                // Puts ana.souza2 among the recipients of about one message in 25, so a search for
                // that address has to find mail sent to it as well as mail sent from it. That
                // entry has no name member.
                if (random() % 25 == 0)
                    to +=
                        R"(,{"name":"Carla","address":"carla@empresa.com.br"},{"address":"ana.souza2@gmail.com"})";
                to += ']';
                // About 850 messages copy Bruno in here, against some ten he sent, so a search for
                // his address finds mostly copies. The entries are plain strings instead of
                // objects, and his is in mixed case.
                const std::string cc = random() % 40 == 0 ? R"(["dora@x.com","Bruno@Loja.com.br"])" : "[]";
                std::string body = "texto";
                if (random() % 60 == 0)
                    body += " Em 1 de março, Ana Souza <ana.souza@gmail.com> escreveu: > texto";
                // The rare address stands in some 68 bodies but is the sender of only three or
                // four messages, so most of its matches come from the text.
                if (random() % 500 == 0)
                    body += " escreva para raro.remetente@exemplo.org";
                message->reset();
                // An empty name is stored as NULL, so for the upper-case address the hit must show
                // the address as its sender.
                message->bind(account, key, fmt::format("m{}", i),
                              fmt::format("2024-01-01T00:00:00Z+{:08}", minute), body, to, cc,
                              random() % 20 == 0 ? std::optional<std::string>{} : "INBOX",
                              name.empty() ? std::optional<std::string>{} : name, address);
                if (auto done = message->run(); !done)
                    return std::unexpected(done.error());
            }
            return {};
        });
        ASSERT_TRUE(filled) << filled.error().message();
    }
};

TEST_F(SearchAddresses, AnswerAsThePlainStatement) {
    const struct {
        const char* query;
        std::optional<std::string> account;
        std::size_t limit;
    } cases[] = {
        {"ana.souza@gmail.com", {}, 30},
        {"ana.souza@gmail.com", "b", 30},
        {"ana.souza@gmail.com", {}, 600},
        {"ANA.Souza@Gmail.COM", {}, 30},
        {"ana.souza2@gmail.com", {}, 30},
        {"ana.souza2@gmail.com", "b", 100},
        {"ana.souza@gmail.com.br", {}, 30},
        {"ana.souza@gmail.com.br", "b", 30},
        {"avisos@banco.com.br", {}, 30},
        {"outra@exemplo.org", {}, 30},
        {"bruno@loja.com.br", {}, 30},
        {"bruno@loja.com.br", "a", 1},
        {"raro.remetente@exemplo.org", {}, 30},
        {"carla@empresa.com.br", {}, 30},
        {"dora@x.com", {}, 30},
        {"Ana Souza <ana.souza@gmail.com>", {}, 30},
        {"Bruno Lima", {}, 30},
        {"souza@gmail", {}, 30},
        {"ana.sou@gmail.co", {}, 30},
        {"pessoa17@empresa2.com.br", {}, 30},
        // Short prefixes that most rows of the other words lack (the owner's "com" and "br" are in
        // every message), in few rows of them and in many.
        {"raro.remetente pe", {}, 30},
        {"ana.souza@gmail.org", {}, 30},
        {"souza@gmail.org", "b", 30},
        {"ninguem@gmail.com", {}, 30},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> account;
        if (c.account)
            account = *c.account;
        auto hits = store().search_mail(c.query, account, c.limit);
        ASSERT_TRUE(hits) << hits.error().message();
        EXPECT_EQ(*hits, plain(c.query, c.account, c.limit)) << c.query << " " << c.account.value_or("*");
        // Emptiness is checked against the one query meant to find nothing, so a search and a
        // plain statement that both came back empty cannot pass for agreement. The string_view
        // makes this a comparison of text; two const char pointers would be compared by address.
        EXPECT_EQ(hits->empty(), std::string_view(c.query) == "ninguem@gmail.com") << c.query;
    }
}

} // namespace
} // namespace corvella::storage::testing
