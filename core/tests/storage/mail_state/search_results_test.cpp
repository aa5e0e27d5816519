// The mail search's answers on a mailbox whose words share prefixes as real mail does, held against
// answers recorded in search_results.golden. The recorded answers are the ones the plain search gave
// before it was made faster: any later way of answering must give every hit, field and snippet byte
// for byte, in the same order.
//
// To record the answers again (only when the search is meant to answer differently), run the test
// with CORVELLA_WRITE_SEARCH_GOLDEN naming the file to write:
//   CORVELLA_WRITE_SEARCH_GOLDEN=$PWD/core/tests/storage/mail_state/search_results.golden
//   build/default/core/tests/storage/mail_state/mailstate_tests --gtest_filter='SearchResults*'

#include "fixture.h"
#include "storage/mail.h"
#include "storage/search.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fmt/core.h>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace corvella::storage::testing {
namespace {

// Filler most frequent first; many words begin others ("fa" in "favor", "fat" in "fato", "com" in
// "comercial" and "como", "pag" in "pagar") so a query word's prefix gathers several index terms.
constexpr std::array kFiller = {
    "de",          "a",         "o",          "que",   "e",        "the",        "do",     "da",
    "em",          "com",       "para",       "não",   "uma",      "os",         "como",   "mas",
    "favor",       "fazer",     "segue",      "anexo", "obrigado", "comercial",  "compra", "comprar",
    "comprovante", "começo",    "comunicado", "conta", "contrato", "contato",    "fato",   "fatos",
    "fácil",       "falta",     "família",    "fase",  "pagar",    "pago",       "brasil", "breve",
    "brinde",      "relatório", "orçamento",  "ação",  "atenção",  "informação", "março",  "água",
    "meeting",     "report",    "invoice",    "gmail", "projeto",  "proposta",   "prazo",  "reunir",
    "boletins",    "d",         "mail",       "2024",  "20",       "e-mail",
};

// Words placed in a share of the messages (per mille), beside their inflected forms.
struct Pinned {
    const char* word;
    unsigned per_mille;
};
constexpr std::array kPinned = {
    Pinned{"fatura", 120},   Pinned{"faturas", 40},    Pinned{"faturamento", 25}, Pinned{"faturado", 10},
    Pinned{"pagamento", 90}, Pinned{"pagamentos", 30}, Pinned{"reunião", 40},     Pinned{"reuniões", 15},
    Pinned{"boleto", 12},    Pinned{"boletos", 6},     Pinned{"boletim", 8},      Pinned{"fatal", 3},
    Pinned{"d'água", 5},
};

constexpr std::array kFirstNames = {"Ana", "João", "Maria", "Pedro", "Júlia", "Carlos", "Emily", "James"};
constexpr std::array kLastNames = {"Souza", "Silva", "Oliveira", "Santos", "Araújo", "Smith"};
constexpr std::array kDomains = {"gmail.com",    "gmail.com",  "empresa.com.br", "hotmail.com",
                                 "banco.com.br", "uol.com.br", "example.org",    "loja.com.br"};
constexpr std::array kSignatures = {"Enviado do meu celular", "contato@empresa.com.br", "www.gmail.com",
                                    "financeiro@gmail.com", "https://www.loja.com.br/ajuda"};
constexpr std::array kSubjects = {"Relatório mensal",  "Fatura de março",    "Re: contrato",
                                  "Reunião de equipe", "Pagamento pendente", "Weekly report",
                                  "Boleto vencido",    "Comprovante"};
constexpr std::array kFiles = {"fatura-março.pdf", "relatório final.docx", "boleto_2024.pdf",
                               "comprovante.png"};

constexpr int kMessages = 3000;
constexpr int kConversations = 900;

// A fixed generator whose raw outputs are the same everywhere (std::mt19937 is fully specified;
// the standard distributions are not, so picks are made from the raw words).
struct Picker {
    std::mt19937 random{20251219};
    unsigned below(unsigned n) { return static_cast<unsigned>(random() % n); }
    // Skewed towards the start of a list: the smaller of two picks.
    unsigned skewed(unsigned n) { return std::min(below(n), below(n)); }
};

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::string address_of(unsigned person) {
    std::string address = fmt::format("{}.{}{}@{}", kFirstNames[person % kFirstNames.size()],
                                      kLastNames[(person / 8) % kLastNames.size()], person,
                                      kDomains[(person / 3) % kDomains.size()]);
    // Lower case for the ASCII letters; "joão" and "araújo" keep their accents as people type them.
    for (char& c : address)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return address;
}

std::string name_of(unsigned person) {
    return fmt::format("{} {}", kFirstNames[person % kFirstNames.size()],
                       kLastNames[(person / 8) % kLastNames.size()]);
}

class SearchResults : public MailStoreTest {
protected:
    void SetUp() override {
        add_account("b");
        fill();
    }

    // noted: the messages are written as a batch writer writes them, noted while the deferral mark is
    // held and indexed together by one statement before the transaction commits. per_commit: how
    // many messages each transaction writes, as a sync's passes commit them; each commit adds a
    // segment to the full-text index.
    void fill(bool noted = false, int per_commit = kMessages) {
        Picker pick;
        auto made = store().transaction([&](Connection& db) -> StorageResult<void> {
            auto conversation = db.prepare(
                "INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
                " VALUES (?1, ?2, ?3, 'email', 'Título', '[]')");
            if (!conversation)
                return std::unexpected(conversation.error());
            // Every fifth conversation is in account b, under the thread id of a conversation of
            // account a: the same thread id in two accounts is two threads. One in 53 has no thread
            // id; one in 7 holds no inbox message.
            for (int c = 0; c < kConversations; ++c) {
                const bool in_b = c % 5 == 0;
                std::optional<std::string> external;
                if (c % 53 != 7)
                    external = fmt::format("t{}", in_b ? c + 1 : c);
                conversation->reset();
                conversation->bind(in_b ? "b" : "a", fmt::format("thread:{}", c), external);
                if (auto done = conversation->run(); !done)
                    return std::unexpected(done.error());
            }
            return {};
        });
        ASSERT_TRUE(made.has_value()) << made.error().message();
        for (int first = 0; first < kMessages; first += per_commit)
            fill_messages(pick, noted, first, std::min(kMessages, first + per_commit));
    }

    void fill_messages(Picker& pick, bool noted, int first, int end) {
        auto filled = store().transaction([&](Connection& db) -> StorageResult<void> {
            if (noted)
                if (auto held = db.exec("INSERT INTO mail_search_deferral VALUES (1)"); !held)
                    return held;
            auto message = db.prepare(
                "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at,"
                " body, to_json, cc_json, attachments_json, scope, remote_uid, subject, sender_name,"
                " sender_address) VALUES (?1, ?2, ?3, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
            if (!message)
                return std::unexpected(message.error());
            for (int i = first; i < end; ++i) {
                const unsigned c = pick.below(kConversations);
                const bool in_b = c % 5 == 0;
                // Dates are a permutation of the minutes, so no two messages tie and the rows are
                // stored out of date order.
                const int minute = (i * 7919) % kMessages;
                const std::string sent_at =
                    fmt::format("2024-{:02}-{:02}T{:02}:{:02}:00Z", 1 + minute / 300, 1 + (minute % 300) / 12,
                                (minute % 12) * 2, (i * 31) % 60);
                std::optional<std::string> scope = "INBOX";
                if (i % 13 == 0)
                    scope = std::nullopt;
                else if (i % 4 == 1 || c % 7 == 3)
                    scope = "CONTEXT";

                std::string body;
                const unsigned words = 15 + pick.below(60);
                for (unsigned w = 0; w < words; ++w) {
                    if (!body.empty())
                        body += w % 11 == 0 ? ".\n" : " ";
                    body += kFiller[pick.skewed(kFiller.size())];
                }
                for (const auto& pinned : kPinned) {
                    if (pick.below(1000) >= pinned.per_mille)
                        continue;
                    auto at = body.find(' ', pick.below(static_cast<unsigned>(body.size())));
                    if (at == std::string::npos)
                        at = body.size();
                    body.insert(at, std::string(" ") + pinned.word);
                }
                if (pick.below(2) == 0)
                    body += fmt::format("\n--\n{}", kSignatures[pick.below(kSignatures.size())]);

                const unsigned sender = pick.skewed(400);
                std::string to = fmt::format(R"([{{"name":"Eu","address":"eu@corvella.com.br"}})");
                if (pick.below(3) == 0) {
                    const unsigned other = pick.below(400);
                    to += fmt::format(R"(,{{"name":{},"address":{}}})", json_text(name_of(other)),
                                      json_text(address_of(other)));
                }
                to += ']';
                std::string cc =
                    pick.below(6) == 0 ? fmt::format("[{}]", json_text(address_of(pick.below(400)))) : "[]";
                std::string files = "[]";
                if (pick.below(8) == 0)
                    files = fmt::format(R"([{{"name":{},"size":10}}])",
                                        json_text(kFiles[pick.below(kFiles.size())]));
                std::optional<std::string> subject = kSubjects[pick.below(kSubjects.size())];
                if (i % 17 == 0)
                    subject = std::nullopt;
                const std::string name = i % 9 == 0 ? "" : name_of(sender);

                message->reset();
                message->bind(in_b ? "b" : "a", fmt::format("thread:{}", c), fmt::format("m{}", i), sent_at,
                              body, to, cc, files, scope, i, subject, name, address_of(sender));
                if (auto done = message->run(); !done)
                    return std::unexpected(done.error());
            }
            return noted ? mail::index_noted_mail(db) : StorageResult<void>{};
        });
        ASSERT_TRUE(filled.has_value()) << filled.error().message();
    }
};

struct Case {
    std::string query;
    std::optional<std::string> account;
    std::size_t limit;
};

// The kinds of question people ask: common words alone and together, inflected and accented forms,
// short prefixes, rare words, whole addresses and domains, file names, words that match nothing, and
// the limits on either side of the 500 rows read.
const Case kCases[] = {
    {"fatura", {}, 30},
    {"fatura pagamento", {}, 30},
    {"fatura pagamento", "b", 30},
    {"FATURA Pagamentos", {}, 30},
    {"faturamento", {}, 30},
    {"fat", {}, 30},
    {"fa", {}, 30},
    {"f", {}, 30},
    {"pag", {}, 30},
    {"reunião", {}, 30},
    {"reuniao", {}, 30},
    {"REUNIÕES boleto", {}, 30},
    {"boleto", {}, 100},
    {"boletim", "b", 5},
    {"bolet", {}, 30},
    {"ana.souza0@gmail.com", {}, 30},
    {"joão.souza1@gmail.com", {}, 30},
    {"james.souza7@empresa.com.br", "a", 30},
    {"ana.souza0@gmail.com fatura", {}, 30},
    {"souza1", {}, 30},
    {"gmail.com", {}, 30},
    {"gmai", {}, 30},
    {"com br", "b", 1000},
    {"fatura", {}, 1},
    {"fatura", "b", 100},
    {"relatório final", {}, 30},
    {"ação março", {}, 30},
    {"d'água", {}, 30},
    {"e-mail 2024", {}, 30},
    {"fatura de a o que e do da inexistente", {}, 30},
    {"fatura pagamento boleto reunião comprovante", {}, 30},
    {"souza1 gmail", {}, 30},
    {"reuniõ fatura", {}, 30},
    {"boletos faturamento", "a", 30},
    {"fatura xyzw", {}, 30},
    {"inexistente", {}, 30},
    {"fatura inexistente", {}, 30},
};

// One hit a line, its fields apart by tabs, with tabs, line breaks and backslashes written out so
// the file reads as text. The snippet is held as its 64-bit FNV-1a digest, which keeps the file
// small and still tells any changed byte.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string digest(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return fmt::format("{:016x}", hash);
}

std::string header(const Case& c) {
    return fmt::format("## {} | {} | {}", c.query, c.account.value_or("*"), c.limit);
}

std::vector<std::string> answer_lines(const std::vector<SearchHit>& hits) {
    std::vector<std::string> lines;
    for (const auto& hit : hits)
        lines.push_back(fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}", hit.account_id, hit.thread_id,
                                    hit.message_id, hit.at, escaped(hit.subject), escaped(hit.sender),
                                    hit.in_inbox ? 1 : 0, digest(hit.snippet)));
    return lines;
}

std::map<std::string, std::vector<std::string>> read_golden(const std::string& path) {
    std::map<std::string, std::vector<std::string>> answers;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string>* current = nullptr;
    while (std::getline(in, line)) {
        if (line.starts_with("## "))
            current = &answers[line];
        else if (current && !line.empty())
            current->push_back(line);
    }
    return answers;
}

// Every case's answer lines under its header.
std::map<std::string, std::vector<std::string>> answers(Storage& store) {
    std::map<std::string, std::vector<std::string>> found;
    for (const auto& c : kCases) {
        std::optional<std::string_view> account;
        if (c.account)
            account = *c.account;
        auto hits = store.search_mail(c.query, account, c.limit);
        EXPECT_TRUE(hits.has_value()) << c.query << ": " << hits.error().message();
        if (hits)
            found[header(c)] = answer_lines(*hits);
    }
    return found;
}

TEST_F(SearchResults, EveryQueryAnswersAsRecorded) {
    auto found = answers(store());
    ASSERT_FALSE(HasFailure());

    if (const char* target = std::getenv("CORVELLA_WRITE_SEARCH_GOLDEN")) {
        std::ofstream out(target, std::ios::binary);
        for (const auto& c : kCases) {
            out << header(c) << '\n';
            for (const auto& line : found[header(c)])
                out << line << '\n';
            out << '\n';
        }
        ASSERT_TRUE(out.good()) << target;
        GTEST_SKIP() << "recorded the answers in " << target;
    }

    const auto recorded = read_golden(CORVELLA_SEARCH_GOLDEN);
    ASSERT_EQ(recorded.size(), std::size(kCases)) << "cannot read " << CORVELLA_SEARCH_GOLDEN;
    for (const auto& c : kCases) {
        auto expected = recorded.find(header(c));
        ASSERT_NE(expected, recorded.end()) << header(c);
        EXPECT_EQ(found[header(c)], expected->second) << header(c);
    }
    // The table exercises what it claims: most questions find something, some find more threads than
    // the limit, and the ones meant to find nothing find nothing.
    EXPECT_TRUE(found[header(kCases[0])].size() == 30);
    EXPECT_TRUE(found["## inexistente | * | 30"].empty());
    EXPECT_TRUE(found["## fatura inexistente | * | 30"].empty());
    EXPECT_TRUE(found["## fatura xyzw | * | 30"].empty());
    std::size_t answered = 0;
    for (const auto& [query, lines] : found)
        answered += lines.empty() ? 0 : 1;
    EXPECT_GE(answered, std::size(kCases) - 4);
}

TEST_F(SearchResults, MailIndexedByOneStatementPerBatchAnswersTheSame) {
    const auto one_by_one = answers(store());
    ASSERT_FALSE(HasFailure());
    // The same store written again as a batch writer writes it: the rows get the same rowids back.
    auto emptied = store().transaction(
        [](Connection& db) { return db.exec("DELETE FROM messages; DELETE FROM conversations;"); });
    ASSERT_TRUE(emptied) << emptied.error().message();
    fill(true);
    EXPECT_EQ(answers(store()), one_by_one);
    auto checked = store().transaction([](Connection& db) {
        return db.exec("INSERT INTO mail_search(mail_search) VALUES ('integrity-check')");
    });
    EXPECT_TRUE(checked) << checked.error().message();
}

// The same mailbox written a hundred messages a commit, as a sync's passes write it, leaves the index
// in many segments, and answers every query as recorded, whether or not it is merged afterwards.
TEST_F(SearchResults, MailWrittenInSyncSizedCommitsAnswersTheSame) {
    const auto at_once = answers(store());
    ASSERT_FALSE(HasFailure());
    auto emptied = store().transaction(
        [](Connection& db) { return db.exec("DELETE FROM messages; DELETE FROM conversations;"); });
    ASSERT_TRUE(emptied) << emptied.error().message();
    fill(true, 100);
    const std::string segments = "SELECT count(DISTINCT segid) FROM mail_search_idx";
    EXPECT_GE(count(segments), 4);
    EXPECT_EQ(answers(store()), at_once);
    for (auto step = search::MergeStep::begin;; step = search::MergeStep::carry_on) {
        auto merged = search::merge_index(store(), 64, step);
        ASSERT_TRUE(merged) << merged.error().message();
        if (!*merged)
            break;
    }
    EXPECT_EQ(count(segments), 1);
    EXPECT_EQ(answers(store()), at_once);
}

// The index merged step by step, with rows written again between the steps as a sync batch writes
// them while a merge is under way, answers every query as before; a second merge takes up what was
// written during the first and leaves one segment.
TEST_F(SearchResults, IndexMergedInStepsAnswersTheSame) {
    const auto unmerged = answers(store());
    ASSERT_FALSE(HasFailure());
    const std::string segments = "SELECT count(DISTINCT segid) FROM mail_search_idx";
    ASSERT_GT(count(segments), 1);
    auto worth = search::index_worth_merging(store());
    ASSERT_TRUE(worth) << worth.error().message();
    EXPECT_TRUE(*worth);

    // One page a step, so a merge runs over many steps and resumes where each one stopped.
    auto merge = [&](const char* written_meanwhile) {
        int steps = 0;
        for (auto step = search::MergeStep::begin;; step = search::MergeStep::carry_on) {
            auto merged = search::merge_index(store(), 1, step);
            EXPECT_TRUE(merged) << merged.error().message();
            if (!merged || !*merged)
                break;
            if (++steps == 5 && written_meanwhile)
                sql(written_meanwhile);
            if (steps == 100'000) {
                ADD_FAILURE() << "the merge never ends";
                break;
            }
        }
        return steps;
    };
    EXPECT_GT(merge("UPDATE messages SET body = body WHERE rowid % 40 = 0"), 5);
    EXPECT_EQ(answers(store()), unmerged);
    EXPECT_GT(merge(nullptr), 0) << "what was written during the first merge";
    EXPECT_EQ(count(segments), 1);
    EXPECT_EQ(answers(store()), unmerged);
    sql("INSERT INTO mail_search(mail_search) VALUES ('integrity-check')");

    // Nothing left: a further step of either kind, or one of no pages, writes nothing.
    for (auto [pages, step] :
         {std::pair{64, search::MergeStep::begin}, std::pair{64, search::MergeStep::carry_on},
          std::pair{0, search::MergeStep::begin}}) {
        auto again = search::merge_index(store(), pages, step);
        ASSERT_TRUE(again) << again.error().message();
        EXPECT_FALSE(*again) << pages;
    }
    EXPECT_EQ(count(segments), 1);
}

// A merge writes the whole index again, so it is begun only once the segments beside the largest
// have grown to a quarter of it, or have grown many: not for one new message, nor for one segment
// alone.
TEST_F(SearchResults, MergeBegunOnlyOnceTheSmallSegmentsHaveGrown) {
    auto worth = [&] {
        auto answer = search::index_worth_merging(store());
        EXPECT_TRUE(answer) << answer.error().message();
        return answer && *answer;
    };
    for (auto step = search::MergeStep::begin;; step = search::MergeStep::carry_on) {
        auto merged = search::merge_index(store(), 64, step);
        ASSERT_TRUE(merged) << merged.error().message();
        if (!*merged)
            break;
    }
    const std::string segments = "SELECT count(DISTINCT segid) FROM mail_search_idx";
    ASSERT_EQ(count(segments), 1);
    EXPECT_FALSE(worth()) << "one segment";

    sql("INSERT INTO messages (account_id, conversation_id, id, external_id, author_self, sent_at, body, "
        "to_json,"
        " cc_json, attachments_json, scope, subject) VALUES ('a', 'thread:1', 'new', 'new', 0,"
        " '2025-01-01T10:00:00Z', 'fatura nova', '[]', '[]', '[]', 'INBOX', 'Nova')");
    EXPECT_EQ(count(segments), 2);
    EXPECT_FALSE(worth()) << "one new message beside the merged index";

    // Small writes, each its own commit and so its own segment (FTS5's own merges held off so the
    // segments stay): a few beside the merged index are left to the automerge, sixteen are merged.
    sql("INSERT INTO mail_search(mail_search, rank) VALUES ('automerge', 0);"
        "INSERT INTO mail_search(mail_search, rank) VALUES ('crisismerge', 64)");
    for (int i = 0; count(segments) < 15; ++i)
        sql(fmt::format("UPDATE messages SET body = body WHERE rowid = {}", 1 + i));
    EXPECT_FALSE(worth()) << "fifteen segments, the small ones tiny";
    sql("UPDATE messages SET body = body WHERE rowid = 100");
    EXPECT_EQ(count(segments), 16);
    EXPECT_TRUE(worth()) << "sixteen segments";
    sql("INSERT INTO mail_search(mail_search, rank) VALUES ('automerge', 4);"
        "INSERT INTO mail_search(mail_search, rank) VALUES ('crisismerge', 16)");

    // Half the mail written again: its segments hold about half the pages of the merged one.
    sql("UPDATE messages SET body = body WHERE rowid % 2 = 0");
    EXPECT_TRUE(worth()) << "half the mail written again";
}

} // namespace
} // namespace corvella::storage::testing
